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
    std::string out(text);
    for (const std::string& value : values)
        if (!value.empty()) out = replaceAll(out, value, std::string(value.size(), '*'));
    return out;
}

}  // namespace rt
