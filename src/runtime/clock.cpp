#include "runtime/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace rt {
namespace {

class SystemClock : public Clock {
public:
    LocalTime now() const override {
        std::time_t t = std::time(nullptr);
        std::tm tm;
        {
            // std::localtime keeps its result in one place for every thread.
            static std::mutex guard;
            std::lock_guard<std::mutex> lock(guard);
            tm = *std::localtime(&t);
        }
        LocalTime lt;
        lt.date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        lt.hour = tm.tm_hour;
        lt.minute = tm.tm_min;
        lt.second = tm.tm_sec;
        return lt;
    }
    std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
};

std::shared_ptr<Clock>& current() {
    static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
    return c;
}

}  // namespace

Clock& clock() { return *current(); }

// A reference obtained from clock() must not be kept across this call, because the replaced clock
// may be destroyed here.
void setClock(std::shared_ptr<Clock> c) { current() = c ? std::move(c) : std::make_shared<SystemClock>(); }

Date today() { return clock().now().date; }

std::string timeText() {
    LocalTime t = clock().now();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

}  // namespace rt
