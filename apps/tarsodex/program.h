#pragma once

// The e-invoicing program: registers every routine and runs MAIN with the command line's
// document number. The product's main() and the tests' fast-clock build share it.

namespace tarsodex {

int run(int argc, char** argv);

}  // namespace tarsodex
