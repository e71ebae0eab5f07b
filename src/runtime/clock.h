#pragma once

// Time comes from one injectable clock so that "today", the log times, the timers and the
// 30-second pauses can be tested without waiting: the GUI kit's timers and waits measure their
// time on its monotonic clock, and sleep between looks for as long as realTimeFor() says.

#include "runtime/date.h"

#include <chrono>
#include <memory>
#include <string>

namespace rt {

struct LocalTime {
    Date date;
    int hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;  // wall clock, local time
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    // How long to sleep, in real time, before a span of this clock's monotonic time may have
    // passed: the span itself for the system clock, less for a clock that runs fast.
    virtual std::chrono::steady_clock::duration realTimeFor(std::chrono::steady_clock::duration span) const {
        return span;
    }
};

Clock& clock();
// Replaces the clock (tests); nullptr restores the system clock.
void setClock(std::shared_ptr<Clock> c);

Date today();
std::string timeText();  // "hh:mm:ss", 24 hours

}  // namespace rt
