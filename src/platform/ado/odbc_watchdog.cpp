/*
 * Puts a time limit on server queries. arm() files a deadline under a new ticket, one background
 * thread sleeps until the earliest deadline, and when it passes the thread sends KILL QUERY for
 * that server session over a second connection. disarm() takes the ticket back and tells whether
 * the limit was hit; a watch that fired stays in the map until then. The watches, the sleep time
 * and the stop flag are shared under one mutex.
 */
#include "platform/ado/odbc_watchdog.h"

#include "platform/ado/error.h"
#include "platform/ado/odbc.h"

#include <exception>

namespace ado::odbc {

namespace {

// Asks the server to end the query of a session, over a connection of its own whose every wait
// is short. Failures are left to the statement's own error.
void killQuery(const std::string& killString, long long serverThread) {
    Secrets none;
    try {
        SQLHDBC dbc = connect(killString, kWaitMarginSeconds, none);
        try {
            scalar(dbc, "KILL QUERY " + std::to_string(serverThread), none);
        } catch (const Error&) {}
        disconnect(dbc);
    } catch (const std::exception&) {}
}

}  // namespace

Watchdog& Watchdog::instance() {
    static Watchdog watchdog;
    return watchdog;
}

std::uint64_t Watchdog::arm(std::chrono::seconds after, std::shared_ptr<const std::string> killString,
                            long long serverThread) {
    std::lock_guard lock(mutex_);
    // The thread starts with the first watch. It blocks on the mutex until this call returns, so
    // its first search already finds the new entry.
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    const std::uint64_t ticket = ++lastTicket_;
    const auto deadline = std::chrono::steady_clock::now() + after;
    watches_.emplace(ticket, Watch{deadline, std::move(killString), serverThread});
    // The thread looks again when it wakes; it needs waking only to look earlier.
    if (deadline < sleepUntil_) wake_.notify_all();
    return ticket;
}

bool Watchdog::disarm(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    auto found = watches_.find(ticket);
    if (found == watches_.end()) return false;
    const bool fired = found->second.fired;
    watches_.erase(found);
    return fired;
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto due = watches_.end();
        for (auto it = watches_.begin(); it != watches_.end(); ++it)
            if (!it->second.fired && (due == watches_.end() || it->second.deadline < due->second.deadline)) due = it;
        if (due == watches_.end()) {
            sleepUntil_ = std::chrono::steady_clock::time_point::max();
            wake_.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < due->second.deadline) {
            sleepUntil_ = due->second.deadline;
            wake_.wait_until(lock, sleepUntil_);
            continue;
        }
        due->second.fired = true;
        // Copies are taken because disarm() may erase the watch while the lock is released for the
        // slow network call. Watches armed in that time need no wake-up: the loop searches the map
        // again once it holds the lock.
        const auto killString = due->second.killString;
        const long long serverThread = due->second.serverThread;
        lock.unlock();
        killQuery(*killString, serverThread);
        lock.lock();
    }
}

}  // namespace ado::odbc
