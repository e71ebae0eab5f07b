/*
 * Keeps a stack of bindings for each upper-case name and, for each open scope, the names bound in
 * it. The last binding of a stack is the visible one. Each binding pushed is also recorded in the
 * innermost scope's list, and popScope relies on that to take off exactly what the scope added.
 */
#include "runtime/vars.h"

#include "runtime/text.h"

namespace rt {

VarStore& vars() {
    static VarStore store;
    return store;
}

std::string VarStore::key(std::string_view name) { return upper(name); }

std::optional<Value> VarStore::lookup(const std::string& key) const {
    if (fields_) {
        Value field;
        if (fields_->readField(key, field)) return field;
    }
    // Reached when there is no field source or its record has no such field, so a field hides a
    // variable of the same name.
    auto it = vars_.find(key);
    if (it == vars_.end() || it->second.empty()) return std::nullopt;
    return it->second.back().value;
}

Value VarStore::read(std::string_view name) const {
    const std::string k = key(name);
    std::optional<Value> v = lookup(k);
    if (!v) throw RuntimeError("variable does not exist: " + k);
    return std::move(*v);
}

Value VarStore::readOr(std::string_view name, Value fallback) const {
    std::optional<Value> v = lookup(key(name));
    return v ? std::move(*v) : std::move(fallback);
}

const Value& VarStore::variable(std::string_view name) const {
    const Value* v = find(name);
    if (!v) throw RuntimeError("variable does not exist: " + key(name));
    return *v;
}

// The pointer goes into the name's vector of bindings: a later declare of that name may move it,
// and the end of the owning scope removes it.
const Value* VarStore::find(std::string_view name) const {
    auto it = vars_.find(key(name));
    if (it == vars_.end() || it->second.empty()) return nullptr;
    return &it->second.back().value;
}

Value* VarStore::findMutable(std::string_view name) {
    auto it = vars_.find(key(name));
    if (it == vars_.end() || it->second.empty()) return nullptr;
    return &it->second.back().value;
}

void VarStore::assign(std::string_view name, Value value) {
    std::string k = key(name);
    auto& bindings = vars_[k];
    if (!bindings.empty()) {
        bindings.back().value = std::move(value);
        return;
    }
    // The index of the innermost scope; with only the program's scope open it is 0.
    bindings.push_back({std::move(value), scopes_.size() - 1});
    scopes_.back().push_back(std::move(k));
}

void VarStore::declare(std::string_view name, Value value) {
    std::string k = key(name);
    auto& bindings = vars_[k];
    if (!bindings.empty() && bindings.back().scope == scopes_.size() - 1) {
        bindings.back().value = std::move(value);  // declared twice in one routine: one variable
        return;
    }
    bindings.push_back({std::move(value), scopes_.size() - 1});
    scopes_.back().push_back(std::move(k));
}

void VarStore::pushScope() { scopes_.emplace_back(); }

void VarStore::popScope() {
    // Scope 0 stays, so scopes_.back() exists and size() - 1 cannot wrap.
    if (scopes_.size() <= 1) return;
    for (const std::string& k : scopes_.back()) {
        auto it = vars_.find(k);
        if (it == vars_.end() || it->second.empty()) continue;
        // The ending scope is the innermost, so its binding lies on top; removing it uncovers the
        // outer one. A name holding 1 outside and declared as 5 here reads 1 again.
        it->second.pop_back();
        if (it->second.empty()) vars_.erase(it);
    }
    scopes_.pop_back();
}

}  // namespace rt
