#pragma once

// The system's logs: plain-text files under the program's "Errores" folder, one CR LF-ended
// line per entry. The folder is never created: without it the entries are lost and nothing
// else changes.

#include <string>
#include <string_view>

namespace frame {

inline constexpr std::string_view kCycleLog = "Errores\\eTarsodex.txt";  // the cycle's progress
inline constexpr std::string_view kMailLog = "Errores\\eTarsoMFE.txt";   // the mail sender
inline constexpr std::string_view kBoardLog = "Errores\\eTablero.txt";   // the production board

// Appends one entry to a log named relative to the program folder, the Windows way.
void appendLog(std::string_view file, std::string_view line);
// "dd/mm/yyyy hh:mm:ss" of now, as the dated log lines end.
std::string logStamp();
// Empties a log (creates it empty when the folder exists).
void emptyLog(std::string_view file);

}  // namespace frame
