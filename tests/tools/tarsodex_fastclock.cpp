// The e-invoicing program on a fast clock, for the end-to-end tests: the same program, with
// monotonic time (its timer and its pauses) running a hundred times as fast as real time.

#include "program.h"
#include "runtime/clock.h"
#include "support/test_clock.h"

#include <memory>

int main(int argc, char** argv) {
    rt::setClock(std::make_shared<testsupport::TestClock>(100));
    return tarsodex::run(argc, argv);
}
