#pragma once

// Run-time expressions: layout lines, list-valued settings, document-variable defaults and
// mail templates. A text is parsed once into a small tree (cached by text) and the tree is
// evaluated against the variable store and the routine registry. Every fault, of any input,
// is a RuntimeError with a short message naming what was wrong.

#include "runtime/value.h"

#include <string_view>

namespace rt {

Value evaluate(std::string_view text);

// The same language without calls of registered routines ("routine not allowed: NAME"), for
// texts stored outside the program such as the mail templates of a numbering series: they may
// read variables, except those that hold a secret (runtime/secrets.h), but cannot act.
Value evaluateRestricted(std::string_view text);

// The language's text comparison "=": the left text equals every text it begins with (an
// empty right text equals everything).
bool textEquals(std::string_view left, std::string_view right);

// Character-by-character order of the Spanish collation; negative, zero or positive.
int collate(std::string_view a, std::string_view b);

}  // namespace rt
