#pragma once

// Waiting in the tests for something another process or the message loop makes happen.

#include <chrono>
#include <functional>

namespace testsupport {

// Looks at the condition every few milliseconds of real time until it holds or the timeout has
// passed; whether it held. The condition is looked at once more at the end.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace testsupport
