#pragma once

// The table areas: open work tables under an alias (the table name), one of them selected as
// the current work table. The current table is the field source of the program-wide
// variables, so that expressions read its record's fields before variables.

#include "runtime/worktable/table.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace wt {

class Areas {
public:
    Areas();
    ~Areas();
    Areas(const Areas&) = delete;
    Areas& operator=(const Areas&) = delete;

    // Opens the table in a new area under the alias (compared without regard to case) and
    // selects it. RuntimeError when the alias is taken or the table cannot be opened.
    Table& open(std::string_view alias, const std::string& dbfPath, const std::string& memoPath = {});
    // Closes the table of that alias; nothing when none is open under it.
    void close(std::string_view alias);
    void closeAll();

    // Makes the alias's table the current one; RuntimeError "alias does not exist: NAME".
    Table& select(std::string_view alias);
    Table* find(std::string_view alias);
    // The current work table; nullptr when none is selected or it was closed.
    Table* current();
    // Upper case; "" when there is no current table.
    const std::string& currentAlias() const { return current_; }

private:
    void hook();

    std::map<std::string, std::unique_ptr<Table>> tables_;
    std::string current_;
};

// The areas of the program (one thread uses them).
Areas& areas();

}  // namespace wt
