#pragma once

// The one operating-system call of the work tables: holding a table file exclusively.
// One implementation file per platform (filelock_posix.cpp here).

#include <cstdio>

namespace wt::detail {

// Takes an exclusive lock on the whole open file without waiting; false when another handle,
// of this process or another, holds it. The lock goes with the file when it is closed.
bool lockExclusive(std::FILE* file);

}  // namespace wt::detail
