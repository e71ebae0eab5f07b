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

// Transform(number, picture) with the dBASE pictures: an optional function part ("@" and its
// letters up to a blank) and a template of digit positions "9" or "#", at most one "." and
// grouping commas before it (a comma with no digit to its left is a blank). The text is as long
// as the template: the number rounded to the decimal positions, right-aligned in the positions
// before the point, the minus sign just before the first digit. Overflow turns every digit
// position into "*" and keeps the rest. Functions: E exchanges comma and point in the text, Z
// writes a zero as blanks, B aligns the text left, ( puts a negative number's "(" at the first
// position and ")" after the last, R keeps any other character of the template as it stands.
// Any other picture (and one without a template): RuntimeError "unsupported picture: ...".
std::string transform(double number, std::string_view picture);

// Transform(text, picture): template positions "X", "9", "#", "A" and "N" take the text's next
// character, "!" takes it in upper case; any other character of the template stands as it is
// and takes the place of the text's character, or with the function R is put in between. The
// function ! writes the text's characters in upper case; without a template the text is
// written whole. Other functions: RuntimeError "unsupported picture: ...".
std::string transformText(std::string_view text, std::string_view picture);

// A number in at most ten significant digits, as C's "%.10g" writes it: "2.5", "0.3333333333",
// "1e+15"; the form a value is described in.
std::string shortNumber(double n);
// A number as plain text: a whole number below 1e15 in all its digits without a point
// ("123456789012"), any other as shortNumber.
std::string plainNumber(double n);

// A number as an int for a call that takes one: pulled into lo..hi and cut toward zero; the
// fallback for a number that is not finite.
int clampedInt(double n, double lo, double hi, int fallback = 0);

// The number at the start of a text: an optional minus sign, digits and an optional decimal
// point, read up to the first other character (leading blanks skipped); no digits give 0.
double numberAtStart(std::string_view text);

}  // namespace rt
