#pragma once

// The digest behind the tax authority's document codes (CUFE, CUDE, CUDS) and the software
// security code.

#include <string>
#include <string_view>

namespace documents {

// SHA-384 of the bytes as given (Windows-1252 text), as 96 lower-case hexadecimal characters.
std::string sha384Hex(std::string_view w1252Bytes);

}  // namespace documents
