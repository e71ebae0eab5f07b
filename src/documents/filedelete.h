#pragma once

#include <string_view>

namespace documents {

// Deletes the ordinary files of the folder (with its trailing separator; "" is the current
// folder) whose names match the mask of "*" and "?" without regard to case. Hidden files and
// folders stay; a file that cannot be deleted stays too. Never fails.
void FILEDELETE(std::string_view mask, std::string_view folder = {});

}  // namespace documents
