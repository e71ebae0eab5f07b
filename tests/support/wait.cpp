/*
 * Polls every 20 ms on the real steady clock, so a TestClock's rate does not alter the timeout.
 */
#include "support/wait.h"

#include <thread>

namespace testsupport {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // With a zero timeout the loop is skipped and this is the only look.
    return condition();
}

}  // namespace testsupport
