#pragma once

// The one clock of the tests (and of the fast-clock build of the program). Wall time is the
// system's unless a test fixes it; monotonic time, which the timers and the pauses measure,
// runs `rate` times as fast as real time (0: it stands still) plus what advance() adds.

#include "runtime/clock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace testsupport {

class TestClock : public rt::Clock {
public:
    explicit TestClock(double rate = 1);

    // Fixes the wall time ("today", the log times) at that moment.
    void setWall(const rt::LocalTime& wall);
    void advance(std::chrono::steady_clock::duration span);

    rt::LocalTime now() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    // The span shortened by the rate; a clock that stands still is looked at every 10 ms.
    std::chrono::steady_clock::duration realTimeFor(std::chrono::steady_clock::duration span) const override;

private:
    const double rate_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::optional<rt::LocalTime> wall_;
    std::chrono::steady_clock::duration advanced_{};
};

// Makes a TestClock rt::clock() for as long as it lives; the system clock again afterwards.
class ScopedTestClock {
public:
    explicit ScopedTestClock(double rate = 1);
    ~ScopedTestClock();
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;

    TestClock* operator->() const { return clock_.get(); }

private:
    std::shared_ptr<TestClock> clock_;
};

}  // namespace testsupport
