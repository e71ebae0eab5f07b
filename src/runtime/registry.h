#pragma once

// The public-routine registry: every routine of the system is reachable under its upper-case
// name, so that layout and template expressions can call it. Arguments are positional;
// arguments left out are the empty value. A routine can write an argument back (by reference):
// when the caller passed a variable there, the variable takes the new value.

#include "runtime/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt {

class Args {
public:
    Args() = default;
    explicit Args(std::vector<Value> values) : values_(std::move(values)), written_(values_.size(), false) {}

    std::size_t size() const { return values_.size(); }
    // The argument at position i (from 0); the empty value when it was left out.
    const Value& operator[](std::size_t i) const;
    // Writes an argument back to the caller (by-reference argument).
    void setOut(std::size_t i, Value v);
    bool written(std::size_t i) const { return i < written_.size() && written_[i]; }

private:
    std::vector<Value> values_;
    std::vector<bool> written_;
};

using Routine = std::function<Value(Args&)>;

class Registry {
public:
    void add(std::string_view name, Routine routine);
    bool has(std::string_view name) const;
    // Unknown name: RuntimeError "unknown function: NAME".
    Value call(std::string_view name, Args& args) const;
    const Routine* find(std::string_view name) const;

private:
    std::unordered_map<std::string, Routine> routines_;
};

Registry& registry();

// Held by a routine that draws, prints, sends or runs a cycle for as long as it runs. An
// expression that calls the routine meanwhile (a layout element of the PDF it draws, say) fails
// with RuntimeError, so that no layout or template starts it again inside its own run. The
// program's own calls are not refused: the timer's tick during a run reaches RTIMER, whose busy
// flag drops it.
class RunningRoutine {
public:
    explicit RunningRoutine(std::string_view name);
    ~RunningRoutine();
    RunningRoutine(const RunningRoutine&) = delete;
    RunningRoutine& operator=(const RunningRoutine&) = delete;

    static bool running(std::string_view name);

private:
    std::string name_;
};

}  // namespace rt
