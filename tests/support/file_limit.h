#pragma once

// A full disk for one piece of code: it runs in a child process whose files may grow to a few
// bytes only (RLIMIT_FSIZE), so that a write beyond them fails as on a full disk.

#include <cstdint>
#include <functional>

namespace testsupport {

// Runs the body in a child process with the file-size limit (the signal of a write beyond the
// limit ignored, so the write just fails); the body's result as the child's exit code, or -1
// when the child did not end by itself. The body must not use the test framework.
int inChildWithFileLimit(std::uintmax_t bytes, const std::function<int()>& body);

// Sets the limit and ignores its signal in this process; for a child before it runs a program.
void limitFileSize(std::uintmax_t bytes);

}  // namespace testsupport
