/*
 * Derives a test's time from the real clocks. The rate and the start are fixed at construction,
 * while the wall time and the added span can change from any thread under mutex_. ScopedTestClock
 * installs the clock through rt::setClock.
 */
#include "support/test_clock.h"

#include <ctime>

namespace testsupport {

using std::chrono::steady_clock;

TestClock::TestClock(double rate) : rate_(rate) {}

void TestClock::setWall(const rt::LocalTime& wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

void TestClock::advance(steady_clock::duration span) {
    std::lock_guard lock(mutex_);
    advanced_ += span;
}

rt::LocalTime TestClock::now() const {
    {
        std::lock_guard lock(mutex_);
        // A fixed wall time stands still: neither the rate nor advance() moves it.
        if (wall_) return *wall_;
    }
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {rt::Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec};
}

steady_clock::time_point TestClock::monotonic() const {
    const auto real = steady_clock::now() - start_;
    std::lock_guard lock(mutex_);
    // Only real time is scaled: at rate 100, 2 real seconds and an advance of 5 seconds give
    // start_ plus 205 seconds.
    return start_ + std::chrono::duration_cast<steady_clock::duration>(real * rate_) + advanced_;
}

steady_clock::duration TestClock::realTimeFor(steady_clock::duration span) const {
    // Also keeps the division below from a rate of zero.
    if (rate_ <= 0) return std::chrono::milliseconds(10);
    return std::chrono::duration_cast<steady_clock::duration>(span / rate_);
}

ScopedTestClock::ScopedTestClock(double rate) : clock_(std::make_shared<TestClock>(rate)) { rt::setClock(clock_); }

ScopedTestClock::~ScopedTestClock() { rt::setClock(nullptr); }

}  // namespace testsupport
