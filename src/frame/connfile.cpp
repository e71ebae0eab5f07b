#include "frame/connfile.h"

#include "platform/os/cipher.h"
#include "platform/os/os.h"
#include "runtime/text.h"

#include <algorithm>

namespace frame {

namespace {

std::string connectionFile() { return os::programPath("ip.txt"); }

}  // namespace

std::string readConnectionText(std::string_view key) {
    const auto stored = os::readWholeFile(connectionFile());
    if (!stored.ok()) return {};
    return os::decipher(stored.value(), key);
}

std::string connectionFileProblem(std::string_view key) {
    if (!os::fileExists(connectionFile())) return "the connection file ip.txt is missing";
    if (key.empty()) return "no key (ZCLAVEIP) is set for the connection file ip.txt";
    // A text deciphered under the wrong key, or from a file that lost or gained a byte, has
    // control characters within its lines (there only CR LF may end a line).
    const std::string text = readConnectionText(key);
    const bool readable = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n';
    });
    const bool lineEnds = rt::replaceAll(text, "\r\n", "").find_first_of("\r\n") == std::string::npos;
    if (text.empty() || !readable || !lineEnds || connectionLine(text, 1).empty())
        return "the connection file ip.txt does not decipher under the key ZCLAVEIP (damaged, or enciphered under "
               "another key)";
    return {};
}

std::string connectionLine(std::string_view text, std::size_t n) {
    auto lines = rt::splitLines(text, 60);
    if (n == 0 || n > lines.size()) return {};
    return rt::trim(lines[n - 1]);
}

}  // namespace frame
