/*
 * Makes repeatable bytes from a seed and masks the time stamps that end log lines.
 */
#include "support/samples.h"

#include <random>
#include <regex>

namespace testsupport {

std::string randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(byte(gen));
    return out;
}

std::string normalised(const std::string& logLine) {
    // dateTime is replaced first: the time pattern also matches the end of a dated line and would
    // leave its date standing.
    static const std::regex dateTime(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d$)"), time(R"(\d\d:\d\d:\d\d$)");
    return std::regex_replace(std::regex_replace(logLine, dateTime, "<date> <time>"), time, "<time>");
}

}  // namespace testsupport
