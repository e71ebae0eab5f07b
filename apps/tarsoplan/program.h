#pragma once

// The production-board program: registers every routine and runs MAIN. The product's main()
// and the tests' fast-clock build share it.

namespace tarsoplan {

int run();

}  // namespace tarsoplan
