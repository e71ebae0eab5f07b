#pragma once

// Number, date and text helpers that every part of both programs uses: whole numbers and
// dates as text, cutting and half-to-even rounding of amounts, digits and words of a text.
// All of them are public routines that expressions call by name.

#include "runtime/date.h"
#include "runtime/value.h"

#include <string>
#include <string_view>
#include <vector>

namespace frame {

// The whole number (rounded half away from zero) padded on the left to width with pad, which
// is put in front once per missing character even when it is longer than one character. A
// value that is not a number counts as 0; a number that does not fit gives width asterisks.
// A result beyond the text limit raises RuntimeError "text too long" before it is built.
std::string NTOC(const rt::Value& number, int width = 10, std::string_view pad = "0");

// "yyyy-mm-dd"; the empty date gives "0000-00-00".
std::string NTOCSQL(rt::Date date);

// The date in characters 1-4 (year), 6-7 (month) and 9-10 (day); anything after them, such as
// a time, is ignored. A text too short, with other than digits there, or naming an impossible
// day gives the empty date.
rt::Date SQLNTOC(std::string_view text);

// The value's decimal form cut toward zero to decimals (0 to 6), after a pre-rounding to 6
// decimals so that 1.2999999999 cuts to 1.30; then rounded to `rounding` decimals unless that
// is -1. A value whose whole part needs more than 16 positions (sign included) gives 0.
double DOSDEC(double value, int decimals = 2, int rounding = -1);

// Two decimals, half to even in two stages on the decimal form: the fourth decimal decides the
// third, then the third decides the second. The magnitude is rounded and the sign put back.
double ROUNDHALFEVEN(double amount);

// The digits of the trimmed text; count receives the number of other characters. A value
// that is not text gives "" and count 0.
std::string SOLONUMEROS(const rt::Value& text, int& count);

// The words of the trimmed text, split at blanks and commas. A comma stays at the end of the
// word it ends (a comma after a blank is a word of its own), and "**" always stands as a word
// of its own. A value that is not text gives no words. More words than a list may hold, or a
// text grown beyond the text limit, raise RuntimeError.
std::vector<std::string> APALABRAS(const rt::Value& text);
// The first words (at most `most`) that APALABRAS gives, without its limits: the rest of the
// text is left out.
std::vector<std::string> firstWords(const rt::Value& text, std::size_t most);

// Does nothing: expressions call it where a routine call is required but nothing is to happen.
rt::Value NADA();

// This platform has no drive letters: the result is the empty text, and a given letter is
// accepted and changes nothing.
std::string CURDRIVE(const rt::Value& letter = {});

// Registers NTOC, NTOCSQL, SQLNTOC, DOSDEC, ROUNDHALFEVEN, SOLONUMEROS, APALABRAS, NADA and
// CURDRIVE in rt::registry().
void registerNumberRoutines();

}  // namespace frame
