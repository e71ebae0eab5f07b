#pragma once

// The connection file "ip.txt" in the program folder: three enciphered lines, the database
// host, the database password and the company code. Lines count at most 60 characters: a
// longer line is broken and its rest counts as the next line, so the later values shift.

#include <string>
#include <string_view>

namespace frame {

// The deciphered text of "ip.txt" (its name in any letter case) under the key (the setting
// ZCLAVEIP); the empty text for a missing file or an empty key. One trailing 0x1A of the file is
// dropped before deciphering.
std::string readConnectionText(std::string_view key);

// Why the connection file gives no usable text, for the start-up's message: "" when it does, else
// that the file is missing, that no key is set, or that its text is not one the key deciphers
// (a damaged file, or one enciphered under another key, gives control characters).
std::string connectionFileProblem(std::string_view key);

// Line n (from 1) of a connection text, trimmed; "" when the text has no such line.
std::string connectionLine(std::string_view text, std::size_t n);

}  // namespace frame
