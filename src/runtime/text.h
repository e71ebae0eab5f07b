#pragma once

// Windows-1252 text. Inside the system every text is a byte string in that code page;
// conversions to UTF-8 and UTF-16 happen only at the edges (driver, XML, Qt, mail, HTTP).

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The system's own texts are written as UTF-8 literals in the source; W1252 turns one into
// the code page once ("Cerrar Aplicación" becomes 17 bytes). Characters outside the code
// page become '?'.
std::string W1252(std::string_view utf8);

std::string toUtf8(std::string_view w1252);
std::u16string toUtf16(std::string_view w1252);
std::string fromUtf16(std::u16string_view utf16);
inline std::string fromUtf8(std::string_view utf8) { return W1252(utf8); }

// Spanish rules of the code page: accented letters and ñ change case with their base.
char upperChar(char c);
char lowerChar(char c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool isLetter(char c);
bool isDigit(char c);

// Order of two characters in the Spanish collation of the code page; negative, zero, positive.
int collateChar(char a, char b);

std::string trim(std::string_view s);       // blanks at both ends
std::string trimRight(std::string_view s);  // blanks at the end
std::string trimLeft(std::string_view s);   // blanks at the start
// The text on one line: every control character (a line break among them) becomes a blank, so
// that a value cannot break or add a line of a log or a header.
std::string oneLine(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
// Whether what stands anywhere in s, without regard to case.
bool containsNoCase(std::string_view s, std::string_view what);
// Hash and equality of texts without regard to case, for maps of names that are looked up by
// any spelling without making an upper-case copy (heterogeneous lookup by string_view).
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return equalsNoCase(a, b); }
};
// The first occurrence of what in s at or after from (npos when none), in time linear in the
// lengths also for texts built to be hard to search (std::string_view::find is not).
std::size_t findText(std::string_view s, std::string_view what, std::size_t from = 0);
// Every occurrence of what replaced by with, from the left, without overlap.
std::string replaceAll(std::string_view s, std::string_view what, std::string_view with);

// Tabs become blanks up to the next multiple of 4 columns.
std::string expandTabs(std::string_view line);

// Splits text at CR LF into lines of at most width characters: a longer line is broken after
// its last blank within the first width characters (or after exactly width characters when
// it has none) and the rest is taken as the following line. Tabs are expanded first.
std::vector<std::string> splitLines(std::string_view text, std::size_t width);

}  // namespace rt
