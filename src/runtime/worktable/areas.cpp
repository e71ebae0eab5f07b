/*
 * Holds the open work tables by upper-case alias and keeps the variable store's field source on
 * the current one. Whatever changes current_ calls hook() afterwards, so names resolve against the
 * newly selected table, or against no table at all.
 */
#include "runtime/worktable/areas.h"

#include "runtime/text.h"

namespace wt {

Areas& areas() {
    static Areas a;
    return a;
}

// The variable store is made first, so that it outlives the areas that point into it.
Areas::Areas() { rt::vars(); }

Areas::~Areas() { closeAll(); }

// current() looks the alias up in tables_, so a new table must be in the map before this runs.
void Areas::hook() { rt::vars().setFieldSource(current()); }

Table& Areas::open(std::string_view alias, const std::string& dbfPath, const std::string& memoPath) {
    std::string key = rt::upper(alias);
    if (tables_.count(key)) throw rt::RuntimeError("alias already in use: " + key);
    // Opened before the map or the selection changes: when it throws, the current table stays
    // selected.
    std::unique_ptr<Table> table = Table::open(dbfPath, memoPath);
    Table& t = *table;
    tables_.emplace(key, std::move(table));
    current_ = std::move(key);
    hook();
    return t;
}

void Areas::close(std::string_view alias) {
    auto it = tables_.find(rt::upper(alias));
    if (it == tables_.end()) return;
    if (it->first == current_) current_.clear();
    // The field source is moved off the table before erase destroys it; the other order would
    // leave the variable store with a dangling pointer.
    hook();
    tables_.erase(it);
}

void Areas::closeAll() {
    current_.clear();
    hook();
    tables_.clear();
}

Table& Areas::select(std::string_view alias) {
    std::string key = rt::upper(alias);
    auto it = tables_.find(key);
    if (it == tables_.end()) throw rt::RuntimeError("alias does not exist: " + key);
    current_ = std::move(key);
    hook();
    return *it->second;
}

Table* Areas::find(std::string_view alias) {
    auto it = tables_.find(rt::upper(alias));
    return it == tables_.end() ? nullptr : it->second.get();
}

Table* Areas::current() { return current_.empty() ? nullptr : find(current_); }

}  // namespace wt
