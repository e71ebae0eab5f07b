/*
 * Puts a substitute signer program into an installation folder, steers it through a mode file and
 * reads back what it recorded. The two sides share nothing but files in one subfolder: recordLines
 * cuts a record into lines, and parseTexts with readString turns a JSON line into byte strings.
 * standInCallLine goes the other way and builds the line expected for given arguments. Every read
 * starts again from the file, so waiting for calls is reading repeatedly until there are enough.
 */
#include "support/standin_signer.h"

#include "support/tempdir.h"
#include "support/wait.h"

#include <cstdio>
#include <map>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

namespace {

fs::path signerFolder(const fs::path& installation) { return installation / "FacturaElectronica"; }

// A JSON text at line[i] (its opening quote), its characters as bytes; i ends past its closing quote.
std::string readString(const std::string& line, std::size_t& i) {
    // Malformed input always ends in an exception that carries the whole line, so a broken record
    // shows up in the test's failure text.
    auto fail = [&] { throw std::runtime_error("not a record of the stand-in: " + line); };
    if (i >= line.size() || line[i++] != '"') fail();
    std::string text;
    while (i < line.size() && line[i] != '"') {
        char c = line[i++];
        if (c != '\\') {
            text += c;
            continue;
        }
        if (i >= line.size()) fail();
        switch (const char e = line[i++]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'u':
            if (i + 4 > line.size()) fail();
            text += static_cast<char>(std::stoi(line.substr(i, 4), nullptr, 16));
            i += 4;
            break;
        default: text += e;
        }
    }
    // Reaching the end of the line here means the closing quote is missing; otherwise this steps
    // past it.
    if (i++ >= line.size()) fail();
    return text;
}

// One recorded line: a JSON array of texts, or (pairs true) a JSON object of texts, read as its
// texts in order (names and values alternating).
std::vector<std::string> parseTexts(const std::string& line, bool pairs) {
    const char open = pairs ? '{' : '[', close = pairs ? '}' : ']';
    std::vector<std::string> texts;
    std::size_t i = 0;
    auto fail = [&] { throw std::runtime_error("not a record of the stand-in: " + line); };
    auto skipBlanks = [&] {
        while (i < line.size() && line[i] == ' ') ++i;
    };
    if (line.empty() || line[i++] != open) fail();
    skipBlanks();
    // Without this check an empty array, a call with no arguments, would fail in readString for
    // want of a quote.
    if (i < line.size() && line[i] == close) return texts;
    while (true) {
        skipBlanks();
        texts.push_back(readString(line, i));
        skipBlanks();
        // An odd count means a name was just read, so a colon and its value must follow. {"0":
        // "/dev/null"} gives the texts 0 and /dev/null; the closing brace is accepted only after
        // the second.
        if (pairs && texts.size() % 2 == 1) {
            if (i >= line.size() || line[i++] != ':') fail();
            continue;
        }
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i < line.size() && line[i] == close) return texts;
        fail();
    }
}

std::vector<std::string> recordLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::error_code ec;
    // No file counts as no records, so a test may start waiting before the first call.
    if (!fs::exists(file, ec)) return lines;
    const std::string record = readFile(file);
    std::size_t start = 0;
    // Only text ended by a line feed counts as a line. A last piece without one, such as a record
    // still being written, is left out until a later read.
    for (std::size_t end = record.find('\n'); end != std::string::npos; end = record.find('\n', start)) {
        lines.push_back(record.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace

fs::path installStandInSigner(const fs::path& installation) {
    const fs::path program = signerFolder(installation) / "Velmoriq.exe";
    fs::create_directories(signerFolder(installation));
    // copy_file without options throws when the target exists, so this works once for each
    // installation folder.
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
    for (const std::string& line : recordLines(standInSignerCalls(installation)))
        calls.push_back(parseTexts(line, false));
    return calls;
}

std::vector<int> readStandInSignerPids(const fs::path& installation) {
    std::vector<int> pids;
    for (const std::string& line : recordLines(signerFolder(installation) / "velmoriq-pids"))
        pids.push_back(std::stoi(line));
    return pids;
}

std::vector<std::map<std::string, std::string>> readStandInSignerDescriptors(const fs::path& installation) {
    std::vector<std::map<std::string, std::string>> calls;
    for (const std::string& line : recordLines(signerFolder(installation) / "velmoriq-descriptors.jsonl")) {
        const std::vector<std::string> texts = parseTexts(line, true);
        std::map<std::string, std::string> held;
        // Names sit at even places and values after them; if a name comes twice, the later value
        // stays.
        for (std::size_t i = 0; i + 1 < texts.size(); i += 2) held[texts[i]] = texts[i + 1];
        calls.push_back(std::move(held));
    }
    return calls;
}

SignerCalls waitForStandInSignerCalls(const fs::path& installation, std::size_t count,
                                      std::chrono::milliseconds timeout) {
    // The result is dropped on purpose of the return value: after a timeout the caller gets fewer
    // than count calls and has to check the size.
    waitUntil([&] { return readStandInSignerCalls(installation).size() >= count; }, timeout);
    return readStandInSignerCalls(installation);
}

std::string standInCallLine(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        // Taken as unsigned, the byte 0xE9 is 233 and meets the >= 0x80 test; as a signed char it
        // would be negative and slip through unescaped.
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
