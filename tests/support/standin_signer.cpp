#include "support/standin_signer.h"

#include "support/tempdir.h"
#include "support/wait.h"

#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

fs::path signerFolder(const fs::path& installation) { return installation / "FacturaElectronica"; }

// One recorded line: a JSON array of texts whose characters are the arguments' bytes.
std::vector<std::string> parseCall(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    auto fail = [&] { throw std::runtime_error("not a call of the stand-in: " + line); };
    auto skipBlanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    if (line.empty() || line[i++] != '[') fail();
    skipBlanks();
    if (i < line.size() && line[i] == ']') return args;
    while (true) {
        skipBlanks();
        if (i >= line.size() || line[i++] != '"') fail();
        std::string arg;
        while (i < line.size() && line[i] != '"') {
            char c = line[i++];
            if (c != '\\') {
                arg += c;
                continue;
            }
            if (i >= line.size()) fail();
            switch (const char e = line[i++]) {
            case 'n': arg += '\n'; break;
            case 'r': arg += '\r'; break;
            case 't': arg += '\t'; break;
            case 'b': arg += '\b'; break;
            case 'f': arg += '\f'; break;
            case 'u':
                if (i + 4 > line.size()) fail();
                arg += static_cast<char>(std::stoi(line.substr(i, 4), nullptr, 16));
                i += 4;
                break;
            default: arg += e;
            }
        }
        if (i++ >= line.size()) fail();
        args.push_back(std::move(arg));
        skipBlanks();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == ']') return args;
        fail();
    }
}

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

SignerCalls readStandInSignerCalls(const fs::path& installation) {
    SignerCalls calls;
    const std::string record = readFile(standInSignerCalls(installation));
    std::size_t start = 0;
    for (std::size_t end = record.find('\n'); end != std::string::npos; end = record.find('\n', start)) {
        calls.push_back(parseCall(record.substr(start, end - start)));
        start = end + 1;
    }
    return calls;
}

SignerCalls waitForStandInSignerCalls(const fs::path& installation, std::size_t count,
                                      std::chrono::milliseconds timeout) {
    waitUntil([&] { return readStandInSignerCalls(installation).size() >= count; }, timeout);
    return readStandInSignerCalls(installation);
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
