#include "frame/log.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/secrets.h"
#include "runtime/text.h"

#include <string>

namespace frame {
void appendLog(std::string_view file, std::string_view line) { appendLog(file, {line}); }

void appendLog(std::string_view file, std::initializer_list<std::string_view> lines) {
    std::string entry;
    for (std::string_view line : lines) entry += rt::oneLine(line) + "\r\n";
    (void)os::appendToFile(os::programPath(file), entry);  // a log that cannot be written is ignored
}

void cycleLog(std::string_view line) { appendLog(kCycleLog, line); }

std::string logStamp() { return rt::formatDate(rt::today()) + " " + rt::timeText(); }

void emptyLog(std::string_view file) {
    (void)os::writeWholeFile(os::programPath(file), "");  // as the log's own entries
    os::deleteFile(os::programPath(diagnosticsFile(file)));
}

std::string diagnosticsFile(std::string_view log) {
    std::string_view stem = log;
    if (stem.size() >= 4 && rt::equalsNoCase(stem.substr(stem.size() - 4), ".txt")) stem.remove_suffix(4);
    return std::string(stem) + "_diagnostico.txt";
}

void logFailure(std::string_view log, std::string_view line, std::string_view reason) {
    appendLog(log, line);
    noteFailure(log, line, reason);
}

void noteFailure(std::string_view log, std::string_view what, std::string_view reason) {
    appendLog(diagnosticsFile(log), logStamp() + " | " + std::string(what) + " | " + rt::withoutSecrets(reason));
}

}  // namespace frame
