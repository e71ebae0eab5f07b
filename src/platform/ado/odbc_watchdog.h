#pragma once

// The command time-out of statements (used by odbc.cpp only).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ado::odbc {

// The one watchdog of the process: a thread that sleeps until the earliest armed deadline and
// asks the server to end that statement's query. Arming and disarming cost no thread.
class Watchdog {
public:
    static Watchdog& instance();

    std::uint64_t arm(std::chrono::seconds after, std::shared_ptr<const std::string> killString,
                      long long serverThread);
    // Ends a watch; true when its time ran out.
    bool disarm(std::uint64_t ticket);

    ~Watchdog();

private:
    struct Watch {
        std::chrono::steady_clock::time_point deadline;
        std::shared_ptr<const std::string> killString;
        long long serverThread = 0;
        bool fired = false;
    };

    Watchdog() = default;

    void watch();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint64_t, Watch> watches_;
    std::uint64_t lastTicket_ = 0;
    std::chrono::steady_clock::time_point sleepUntil_ = std::chrono::steady_clock::time_point::min();
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ado::odbc
