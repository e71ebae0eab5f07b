#include "frame/log.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/secrets.h"
#include "runtime/text.h"
#include "runtime/vars.h"

#include <string>

namespace frame {
namespace {

std::string oneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

}  // namespace

void appendLog(std::string_view file, std::string_view line) { appendLog(file, {line}); }

void appendLog(std::string_view file, std::initializer_list<std::string_view> lines) {
    std::string entry;
    for (std::string_view line : lines) entry += oneLine(line) + "\r\n";
    os::appendToFile(os::programPath(file), entry);  // a log that cannot be written is ignored
}

std::string logStamp() { return rt::formatDate(rt::today()) + " " + rt::timeText(); }

void emptyLog(std::string_view file) {
    os::writeWholeFile(os::programPath(file), "");
    os::deleteFile(os::programPath(diagnosticsFile(file)));
}

std::string diagnosticsFile(std::string_view log) {
    std::string_view stem = log;
    if (stem.size() >= 4 && rt::equalsNoCase(stem.substr(stem.size() - 4), ".txt")) stem.remove_suffix(4);
    return std::string(stem) + "_diagnostico.txt";
}

void logFailure(std::string_view log, std::string_view line, std::string_view reason) {
    appendLog(log, line);
    logReason(log, line, reason);
}

void logReason(std::string_view log, std::string_view line, std::string_view reason) {
    appendLog(diagnosticsFile(log), logStamp() + " | " + std::string(line) + " | " + rt::withoutSecrets(reason));
}

}  // namespace frame
