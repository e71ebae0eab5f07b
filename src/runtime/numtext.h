#pragma once

// The one rounding rule of the system and the number texts built on it. Numbers are doubles;
// every rounding, cut and number text works on a number's shortest decimal form (the fewest
// digits that read back as the same double: 2.675, not the binary 2.67499999999999982...), so
// that amounts behave as they are written, up to the 15 digits a double always holds.

#include <string>
#include <string_view>

namespace rt {

// A finite number's shortest decimal form, with the rounding, cutting and writing done on
// its digits.
class Decimal {
public:
    explicit Decimal(double value);  // a value that is not finite counts as 0

    bool isZero() const { return digits_.empty(); }
    bool isNegative() const { return negative_; }
    // Rounded half away from zero to that many decimals (negative: to tens, hundreds ...).
    Decimal rounded(int decimals) const;
    // Cut toward zero to that many decimals.
    Decimal cut(int decimals) const;
    // Digits of the whole part; 1 for a value below 1.
    int wholeDigits() const;
    // The digit at that place after the point (1 = tenths); 0 past the last digit.
    int decimalDigit(int place) const;
    double toDouble() const;
    // The value with exactly that many decimals (0 or more) as it stands, so rounded or cut
    // first: "-" before a value that is not zero, "0" before the point of one below 1.
    std::string fixed(int decimals) const;

private:
    Decimal() = default;
    Decimal shortened(int decimals, bool roundHalf) const;

    bool negative_ = false;
    std::string digits_;  // significant digits, no leading or trailing zeros; empty for zero
    int exponent_ = 0;    // the value is digits_ times 10 to the exponent_
};

// Half away from zero on the decimal value: 2.675 gives 2.68 and 1.005 gives 1.01, although
// their binary values lie just below the half. Values that are not finite stay as they are.
double roundHalfAway(double value, int decimals);

// Str(number, width, decimals): rounded, point before the decimals, "-" before the first
// digit, "0" before the point, no grouping, right-aligned in width; width asterisks when it
// does not fit. A width beyond the text limit raises RuntimeError "text too long".
std::string str(double number, int width = 10, int decimals = 0);

// Transform(number, picture) for pictures of "9" positions with at most one "." (an "@E "
// function prefix writes the same text). Overflow turns every "9" into "*" and keeps the point.
// Any other picture: RuntimeError "unsupported picture: ...".
std::string transform(double number, std::string_view picture);

// A number as an int for a call that takes one: pulled into lo..hi and cut toward zero; the
// fallback for a number that is not finite.
int clampedInt(double n, double lo, double hi, int fallback = 0);

// The number at the start of a text: an optional minus sign, digits and an optional decimal
// point, read up to the first other character (leading blanks skipped); no digits give 0.
double numberAtStart(std::string_view text);

}  // namespace rt
