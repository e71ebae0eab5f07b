#include "frame/connfile.h"

#include "platform/os/cipher.h"
#include "platform/os/os.h"
#include "runtime/text.h"

namespace frame {

std::string readConnectionText(std::string_view key) {
    auto stored = os::readWholeFile(os::joinPath(os::programFolder(), "ip.txt"));
    if (!stored) return {};
    return os::decipher(*stored, key);
}

std::string connectionLine(std::string_view text, std::size_t n) {
    auto lines = rt::splitLines(text, 60);
    if (n == 0 || n > lines.size()) return {};
    return rt::trim(lines[n - 1]);
}

}  // namespace frame
