// The production-board program on a fast clock, for the end-to-end tests: the same program, with
// monotonic time (its timer) running a hundred times as fast as real time, so its 10-minute
// interval takes 6 seconds.

#include "program.h"
#include "runtime/clock.h"
#include "support/test_clock.h"

#include <memory>

int main() {
    rt::setClock(std::make_shared<testsupport::TestClock>(100));
    return tarsoplan::run();
}
