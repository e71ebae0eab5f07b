#include "runtime/secrets.h"

#include "runtime/text.h"
#include "runtime/vars.h"

#include <vector>

namespace rt {
namespace {

// clang-format off
constexpr std::string_view kSecretNames[] = {
    "CPASS", "FPASS", "IPTXT", "ZCLAVEIP",   // database password, connection file and its key
    "ZPMEFE", "FPMEFE",                      // mail password
    "FCLAVETECNICA", "FPIN", "FCLAVECERT",   // credentials
    "ORCSCFE",                               // the credentials row
};
// clang-format on

}  // namespace

bool isSecretName(std::string_view name) {
    for (std::string_view secret : kSecretNames)
        if (equalsNoCase(name, secret)) return true;
    return false;
}

std::string withoutSecrets(std::string_view text, std::initializer_list<std::string_view> further) {
    std::vector<std::string> values(further.begin(), further.end());
    for (std::string_view name : kSecretNames)
        if (const Value* v = vars().find(name); v && v->isText()) values.push_back(v->asText());
    // The connection file's lines after the host (its password) are secrets on their own too.
    if (const Value* ipText = vars().find("IPTXT"); ipText && ipText->isText()) {
        const std::vector<std::string> lines = splitLines(ipText->asText(), 60);
        values.insert(values.end(), lines.begin() + (lines.empty() ? 0 : 1), lines.end());
    }
    std::string out(text);
    for (const std::string& value : values)
        if (const std::string piece = trim(value); !piece.empty()) out = replaceAll(out, piece, "***");
    return out;
}

}  // namespace rt
