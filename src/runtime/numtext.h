#pragma once

// The one rounding rule of the system and the number texts built on it.

#include <string>
#include <string_view>

namespace rt {

// Half away from zero on the decimal value: 2.675 gives 2.68 and 1.005 gives 1.01, although
// their binary values lie just below the half.
double roundHalfAway(double value, int decimals);

// Str(number, width, decimals): rounded, point before the decimals, "-" before the first
// digit, "0" before the point, no grouping, right-aligned in width; width asterisks when it
// does not fit.
std::string str(double number, int width = 10, int decimals = 0);

// Transform(number, picture) for pictures of "9" positions with at most one "." (an "@E "
// function prefix writes the same text). Overflow turns every "9" into "*" and keeps the point.
// Any other picture: RuntimeError "unsupported picture: ...".
std::string transform(double number, std::string_view picture);

// The number at the start of a text: an optional minus sign, digits and an optional decimal
// point, read up to the first other character (leading blanks skipped); no digits give 0.
double numberAtStart(std::string_view text);

}  // namespace rt
