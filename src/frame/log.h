#pragma once

// The system's logs: plain-text files under the program's "Errores" folder, one CR LF-ended
// line per entry. The folder is never created: without it the entries are lost and nothing
// else changes.

#include <initializer_list>
#include <string>
#include <string_view>

namespace frame {

inline constexpr std::string_view kCycleLog = "Errores\\eTarsodex.txt";  // the cycle's progress
inline constexpr std::string_view kMailLog = "Errores\\eTarsoMFE.txt";   // the mail sender
inline constexpr std::string_view kBoardLog = "Errores\\eTablero.txt";   // the production board

// Appends one entry to a log named relative to the program folder, the Windows way. Control
// characters become blanks, so that no value from data breaks the line or writes one of its own.
void appendLog(std::string_view file, std::string_view line);
// One entry of several lines, each as appendLog makes it.
void appendLog(std::string_view file, std::initializer_list<std::string_view> lines);
// "dd/mm/yyyy hh:mm:ss" of now, as the dated log lines end.
std::string logStamp();
// Empties a log (creates it empty when the folder exists) and removes its diagnostics file.
void emptyLog(std::string_view file);

// The diagnostics file beside a log ("Errores\eTarsodex.txt": "Errores\eTarsodex_diagnostico.txt"),
// made at the first failure.
std::string diagnosticsFile(std::string_view log);
// A guarded step failed: its line goes to the log as ever, and one line with the time, that line
// and the reason (the error's own text) to the log's diagnostics file. The values of the
// program's secrets never appear in the reason.
void logFailure(std::string_view log, std::string_view line, std::string_view reason);
// A failure that the step goes on past without a log line of its own: only the diagnostics entry,
// as logFailure writes it, with a line that names what failed.
void logReason(std::string_view log, std::string_view line, std::string_view reason);

}  // namespace frame
