#pragma once

// Time comes from one injectable clock so that "today", the log times and the 30-second
// pauses can be tested without waiting.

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
};

Clock& clock();
// Replaces the clock (tests); nullptr restores the system clock.
void setClock(std::shared_ptr<Clock> c);

Date today();
std::string timeText();  // "hh:mm:ss", 24 hours

}  // namespace rt
