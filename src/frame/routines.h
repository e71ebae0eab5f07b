#pragma once

namespace frame {

// Registers every public routine of the program frame under its name.
void registerFrameRoutines();

}  // namespace frame
