#pragma once

// Shell commands of the tests: quoting and running one for its output.

#include <string>

namespace testsupport {

// A shell word of the text, in single quotes.
std::string shellQuote(const std::string& s);

// Runs the command through the shell; its standard output. The status pclose() gave goes to
// *status when asked for.
std::string runCommand(const std::string& command, int* status = nullptr);

}  // namespace testsupport
