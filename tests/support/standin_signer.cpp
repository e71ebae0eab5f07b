#include "support/standin_signer.h"

#include "support/tempdir.h"

#include <cstdio>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

fs::path signerFolder(const fs::path& installation) { return installation / "FacturaElectronica"; }

}  // namespace

fs::path installStandInSigner(const fs::path& installation) {
    const fs::path program = signerFolder(installation) / "Velmoriq.exe";
    fs::create_directories(signerFolder(installation));
    fs::copy_file(fs::path(TARSO_SOURCE_DIR) / "tests" / "tools" / "velmoriq", program);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    return program;
}

void setStandInSignerMode(const fs::path& installation, const std::string& mode) {
    writeFile(signerFolder(installation) / "velmoriq-mode", mode + "\n");
}

fs::path standInSignerCalls(const fs::path& installation) {
    return signerFolder(installation) / "velmoriq-calls.jsonl";
}

std::string standInCallLine(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (unsigned char c : args[i]) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x80) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    return out + "]\n";
}

}  // namespace testsupport
