/*
 * Quotes words for the shell and runs a command line through popen(), collecting its output until
 * end of file.
 */
#include "support/command.h"

#include <array>
#include <cstdio>

namespace testsupport {

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
    // and the word reopened: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string runCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int rc = ::pclose(p);
    // This is the raw wait status, so on Linux an exit code of 1 arrives as 256.
    if (status) *status = rc;
    return out;
}

}  // namespace testsupport
