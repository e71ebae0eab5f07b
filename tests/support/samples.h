#pragma once

// Made-up contents that the tests feed to the code: bytes that do not compress, and log lines
// stripped of what changes from run to run.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// n bytes of every value, the same for the same seed.
std::string randomBytes(std::size_t n, std::uint32_t seed = 1);

// A log line with the date and time at its end in a fixed form ("<date> <time>", a time alone
// "<time>"), so that whole lines compare.
std::string normalised(const std::string& logLine);

}  // namespace testsupport
