#pragma once

#include <stdexcept>
#include <string>

namespace rt {

// A run-time fault of the system: caught by the guarded step that the routine's caller names.
// The message is short, fixed and testable; it never carries a secret.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace rt
