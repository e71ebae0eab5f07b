#pragma once

// The settings of the e-invoicing program: program-wide variables with a built-in default
// and a fixed type, created at start-up, then overwritten by the settings files.

#include <string>
#include <string_view>

namespace frame {

// Creates every setting with its default (also those read only by layout expressions).
void createSettings();

// Applies one settings file: with an empty folder the first existing of
// <program>MorvantaIni\<company>\<file>, <program>MorvantaIni\<file>, <program><file>; with
// a folder, <folder>\<file> only. Folder and file names are found whatever their letter case,
// and a UTF-8 byte-order mark at the start of the file is passed over. False when no candidate
// exists.
bool INIMORVANTA(std::string_view fileName = "Morvanta.Ini", std::string_view folder = "");

void registerSettingsRoutines();

// The size columns of a line and of the ERP's tables: kSizeColumns of them, each the stem and
// its number in two digits ("TALLA00" to "TALLA56"; the settings list them as "Talla00").
inline constexpr int kSizeColumns = 57;
std::string sizeColumn(int n, std::string_view stem = "TALLA");

}  // namespace frame
