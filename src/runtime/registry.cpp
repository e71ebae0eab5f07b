/*
 * Keeps the table of callable routines, the argument list they share with their caller, and the
 * count of runs in progress. Registration and lookup both fold names with upper, so any spelling
 * reaches the same entry. A call hands the caller's own Args to the routine, which is how
 * written-back values are seen afterwards.
 */
#include "runtime/registry.h"

#include "runtime/text.h"

namespace rt {

const Value& Args::operator[](std::size_t i) const {
    static const Value empty;
    return i < values_.size() ? values_[i] : empty;
}

void Args::setOut(std::size_t i, Value v) {
    // Both vectors grow together; skipped positions become empty and unwritten. Growing can
    // invalidate references obtained earlier from operator[].
    if (i >= values_.size()) {
        values_.resize(i + 1);
        written_.resize(i + 1, false);
    }
    values_[i] = std::move(v);
    written_[i] = true;
}

Registry& registry() {
    static Registry r;
    return r;
}

void Registry::add(std::string_view name, Routine routine) { routines_[upper(name)] = std::move(routine); }

bool Registry::has(std::string_view name) const { return routines_.count(upper(name)) != 0; }

const Routine* Registry::find(std::string_view name) const {
    auto it = routines_.find(upper(name));
    return it == routines_.end() ? nullptr : &it->second;
}

namespace {
// Upper-case names of the routines running, each with the number of its runs in progress.
std::unordered_map<std::string, int>& runs() {
    static std::unordered_map<std::string, int> r;
    return r;
}
}  // namespace

RunningRoutine::RunningRoutine(std::string_view name) : name_(upper(name)) { ++runs()[name_]; }

RunningRoutine::~RunningRoutine() {
    // Erasing at zero lets running() test mere presence.
    if (--runs()[name_] == 0) runs().erase(name_);
}

bool RunningRoutine::running(std::string_view name) { return runs().count(upper(name)) != 0; }

Value Registry::call(std::string_view name, Args& args) const {
    const Routine* r = find(name);
    if (!r) throw RuntimeError("unknown function: " + upper(name));
    return (*r)(args);
}

}  // namespace rt
