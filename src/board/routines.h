#pragma once

namespace board {

// Registers every public routine of the production-board program under its name: MAIN,
// RTIMER, GETURL and CREAPICT.
void registerBoardRoutines();

}  // namespace board
