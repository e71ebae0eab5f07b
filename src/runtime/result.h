#pragma once

// What a call that may fail hands back: its value, or why it failed. The platform's and the
// frame's calls whose caller decides what a failure means (files, mail, HTTP, opening a
// database, the work tables) answer with it; a run-time fault of a guarded step stays an
// exception (rt::RuntimeError). The reason is a short text unless a caller needs the parts
// (mail::Failure).

#include <string>
#include <utility>
#include <variant>

namespace rt {

// The reason of a failure, as rt::fail makes it; a Result of any value type takes it.
template <class E>
struct Failed {
    E reason;
};

template <class E>
Failed<E> fail(E reason) {
    return {std::move(reason)};
}
inline Failed<std::string> fail(const char* reason) { return {reason}; }

template <class T = void, class E = std::string>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    Result(Failed<F> failed) : held_(std::in_place_index<1>, std::move(failed.reason)) {}

    bool ok() const { return held_.index() == 0; }
    // Only when ok().
    T& value() { return std::get<0>(held_); }
    const T& value() const { return std::get<0>(held_); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    // Only when not ok().
    const E& reason() const { return std::get<1>(held_); }

private:
    std::variant<T, E> held_;
};

// A call that gives nothing back but may fail.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class F>
    Result(Failed<F> failed) : reason_(std::move(failed.reason)), ok_(false) {}

    bool ok() const { return ok_; }
    // Empty (E's default) when ok().
    const E& reason() const { return reason_; }

private:
    E reason_{};
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace rt
