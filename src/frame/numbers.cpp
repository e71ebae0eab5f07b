#include "frame/numbers.h"

#include "runtime/error.h"
#include "runtime/limits.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace frame {
namespace {

// A whole-number argument of an expression call; left out, it takes the routine's default.
int wholeArg(const rt::Value& v, int byDefault) {
    if (v.isEmpty()) return byDefault;
    const double n = v.asNumber();
    // The bounds lie one beyond the int range because the cast drops the fraction: 2147483647.5
    // still gives 2147483647. Written as a negation, the test also refuses NaN, which fails both
    // comparisons. Casting a double outside the range would be undefined behaviour.
    if (!(n > INT_MIN - 1.0 && n < INT_MAX + 1.0)) throw rt::RuntimeError("argument out of range");
    return static_cast<int>(n);
}

// DOSDEC's cut: rounded to 6 decimals first, so that values just below a cut point in binary
// are cut as their decimal form; 0 when the whole part with its sign needs more than the 16
// positions DOSDEC writes it in.
rt::Decimal cutAfterSix(const rt::Decimal& value, int decimals) {
    const rt::Decimal six = value.rounded(6);
    // Sixteen whole digits pass when positive; with a minus sign they need 17 positions and give
    // 0. The count is taken after rounding, so a carry into a new digit is included.
    if (six.wholeDigits() + (six.isNegative() ? 1 : 0) > 16) return rt::Decimal(0.0);
    return six.cut(decimals);
}

// One stage of ROUNDHALFEVEN: the digit after `decimals` decides between cutting and
// rounding; a 5 rounds only when the digit before it is odd.
rt::Decimal halfEvenStage(const rt::Decimal& value, int decimals) {
    // With two decimals, 2.345 has next 5 and last 4, so it is cut to 2.34; 2.355 has last 5,
    // which is odd, so it rounds to 2.36.
    const rt::Decimal t = cutAfterSix(value, decimals + 1);
    const int next = t.decimalDigit(decimals + 1);
    const int last = t.decimalDigit(decimals);
    const bool up = next > 5 || (next == 5 && last % 2 == 1);
    return up ? value.rounded(decimals) : cutAfterSix(value, decimals);
}

}  // namespace

std::string NTOC(const rt::Value& number, int width, std::string_view pad) {
    const double n = number.isNumber() ? number.asNumber() : 0;
    // The trim removes the blanks that str puts in front, so that pad can take their place: 7 at
    // width 3 becomes "7", two characters are missing, and the result is "007".
    const std::string digits = rt::trim(rt::str(n, width, 0));
    // Comparing as int before subtracting keeps the unsigned difference from wrapping when the
    // digits are as long as the width or longer, or the width is zero or negative.
    const std::size_t missing =
        width > static_cast<int>(digits.size()) ? static_cast<std::size_t>(width) - digits.size() : 0;
    rt::requireTextSize(missing * pad.size() + digits.size());
    std::string out;
    out.reserve(missing * pad.size() + digits.size());
    for (std::size_t i = 0; i < missing; ++i) out += pad;
    return out + digits;
}

std::string NTOCSQL(rt::Date date) {
    return NTOC(date.year(), 4) + "-" + NTOC(date.month(), 2) + "-" + NTOC(date.day(), 2);
}

rt::Date SQLNTOC(std::string_view text) {
    // Ten characters guarantee that the three fields read below lie inside the text. The
    // separators at positions 4 and 7 are not looked at, so "2024/03/05" is read like
    // "2024-03-05".
    if (text.size() < 10) return {};
    auto field = [&](std::size_t pos, std::size_t len, int& out) {
        out = 0;
        for (char c : text.substr(pos, len)) {
            if (!rt::isDigit(c)) return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int year, month, day;
    if (!field(0, 4, year) || !field(5, 2, month) || !field(8, 2, day)) return {};
    return rt::Date::fromYmd(year, month, day);
}

double DOSDEC(double value, int decimals, int rounding) {
    // Decimals outside 0 to 6 are brought to the nearest end, since nothing is left beyond the
    // sixth decimal after the pre-rounding. With 12.3456, decimals 3 and rounding 1, the cut gives
    // 12.345 and the rounding 12.3.
    const double cut = cutAfterSix(rt::Decimal(value), std::clamp(decimals, 0, 6)).toDouble();
    return rounding == -1 ? cut : rt::roundHalfAway(cut, rounding);
}

double ROUNDHALFEVEN(double amount) {
    // The order of the stages affects the result: 1.2346 first becomes 1.235, then its 5 after an
    // odd 3 rounds up to 1.24, where a single stage at two decimals would give 1.23.
    const double magnitude = halfEvenStage(halfEvenStage(rt::Decimal(std::fabs(amount)), 3), 2).toDouble();
    // The zero test avoids a negative zero: -0.001 gives plain 0.
    return amount < 0 && magnitude != 0 ? -magnitude : magnitude;
}

std::string SOLONUMEROS(const rt::Value& text, int& count) {
    // Reset before the type check so that a value that is not text also leaves 0. Blanks inside
    // the text count as other characters: "A-12 3" gives "123" and a count of 3.
    count = 0;
    if (!text.isText()) return {};
    std::string digits;
    for (char c : rt::trim(text.asText())) {
        if (rt::isDigit(c))
            digits += c;
        else
            ++count;
    }
    return digits;
}

std::vector<std::string> firstWords(const rt::Value& text, std::size_t most) {
    if (!text.isText()) return {};
    const std::string trimmed = rt::trim(text.asText());
    std::vector<std::string> words;
    std::string word;
    const auto end = [&] {
        if (!word.empty() && words.size() < most) words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < trimmed.size() && words.size() < most; ++i) {
        const char c = trimmed[i];
        if (c == '*' && i + 1 < trimmed.size() && trimmed[i + 1] == '*') {  // " ** ": a word of its own
            end();
            word = "**";
            end();
            ++i;
        } else if (c == ' ') {
            end();
        } else if (c == ',') {
            word += c;
            end();
        } else {
            word += c;
        }
    }
    end();
    return words;
}

std::vector<std::string> APALABRAS(const rt::Value& text) {
    if (!text.isText()) return {};
    const std::string trimmed = rt::trim(text.asText());
    std::size_t stars = 0;  // each "**" grows the text by two blanks
    for (std::size_t p = rt::findText(trimmed, "**"); p != std::string::npos; p = rt::findText(trimmed, "**", p + 2))
        ++stars;
    rt::requireTextSize(trimmed.size() + 2 * stars);
    std::vector<std::string> words = firstWords(text, rt::kMaxListItems + 1);
    rt::requireListSize(words.size());
    return words;
}

rt::Value NADA() { return {}; }

std::string CURDRIVE(const rt::Value&) { return {}; }

void registerNumberRoutines() {
    rt::Registry& r = rt::registry();
    r.add("NTOC", [](rt::Args& a) {
        const std::string pad = a[2].isEmpty() ? std::string("0") : a[2].asText();
        return rt::Value(NTOC(a[0], wholeArg(a[1], 10), pad));
    });
    r.add("NTOCSQL", [](rt::Args& a) { return rt::Value(NTOCSQL(a[0].asDate())); });
    r.add("SQLNTOC", [](rt::Args& a) { return rt::Value(SQLNTOC(a[0].asText())); });
    r.add("DOSDEC",
          [](rt::Args& a) { return rt::Value(DOSDEC(a[0].asNumber(), wholeArg(a[1], 2), wholeArg(a[2], -1))); });
    r.add("ROUNDHALFEVEN", [](rt::Args& a) { return rt::Value(ROUNDHALFEVEN(a[0].asNumber())); });
    r.add("SOLONUMEROS", [](rt::Args& a) {
        int count = 0;
        std::string digits = SOLONUMEROS(a[0], count);
        // The count goes back to the expression through its second argument, so the digits have to
        // be computed first.
        a.setOut(1, rt::Value(count));
        return rt::Value(std::move(digits));
    });
    r.add("APALABRAS", [](rt::Args& a) {
        rt::List words;
        for (std::string& w : APALABRAS(a[0])) words.emplace_back(std::move(w));
        return rt::Value::list(std::move(words));
    });
    r.add("NADA", [](rt::Args&) { return NADA(); });
    r.add("CURDRIVE", [](rt::Args& a) { return rt::Value(CURDRIVE(a[0])); });
}

}  // namespace frame
