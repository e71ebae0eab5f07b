#include "frame/log.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/date.h"

#include <string>

namespace frame {

void appendLog(std::string_view file, std::string_view line) {
    std::string entry(line);
    entry += "\r\n";
    os::appendToFile(os::programPath(file), entry);  // a log that cannot be written is ignored
}

std::string logStamp() { return rt::formatDate(rt::today()) + " " + rt::timeText(); }

void emptyLog(std::string_view file) { os::writeWholeFile(os::programPath(file), ""); }

}  // namespace frame
