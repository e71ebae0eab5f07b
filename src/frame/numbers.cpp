#include "frame/numbers.h"

#include "runtime/error.h"
#include "runtime/numtext.h"
#include "runtime/registry.h"
#include "runtime/text.h"

#include <algorithm>
#include <climits>

namespace frame {
namespace {

// 16 positions before the point and 6 after: the widest number DOSDEC cuts.
constexpr std::string_view kCutPicture = "9999999999999999.999999";

// A whole-number argument of an expression call; left out, it takes the routine's default.
int wholeArg(const rt::Value& v, int byDefault) {
    if (v.isEmpty()) return byDefault;
    const double n = v.asNumber();
    if (!(n > INT_MIN - 1.0 && n < INT_MAX + 1.0)) throw rt::RuntimeError("argument out of range");
    return static_cast<int>(n);
}

// One stage of ROUNDHALFEVEN: the digit after `decimals` decides between cutting and
// rounding; a 5 rounds only when the digit before it is odd.
double halfEvenStage(double value, int decimals) {
    const std::string t = rt::str(DOSDEC(value, decimals + 1), 40, decimals + 1);
    const int next = t[t.size() - 1] - '0';
    const int last = t[t.size() - 2] - '0';
    const bool up = next > 5 || (next == 5 && last % 2 == 1);
    return up ? rt::roundHalfAway(value, decimals) : DOSDEC(value, decimals);
}

}  // namespace

std::string NTOC(const rt::Value& number, int width, std::string_view pad) {
    const double n = number.isNumber() ? number.asNumber() : 0;
    std::string digits = rt::trim(rt::str(n, width, 0));
    std::string out;
    for (int missing = width - static_cast<int>(digits.size()); missing > 0; --missing) out += pad;
    return out + digits;
}

std::string NTOCSQL(rt::Date date) {
    return NTOC(date.year(), 4) + "-" + NTOC(date.month(), 2) + "-" + NTOC(date.day(), 2);
}

rt::Date SQLNTOC(std::string_view text) {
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
    decimals = std::clamp(decimals, 0, 6);
    // The picture rounds to 6 decimals first, so values just below a cut point in binary
    // are cut as their decimal form.
    const std::string t = rt::transform(value, kCutPicture);
    if (t.find('*') != std::string::npos) return 0;
    const std::size_t point = t.find('.');
    double cut = rt::numberAtStart(t.substr(0, decimals > 0 ? point + 1 + decimals : point));
    cut += 0.0;  // "-0" reads as negative zero
    return rounding == -1 ? cut : rt::roundHalfAway(cut, rounding);
}

double ROUNDHALFEVEN(double amount) {
    const double magnitude = halfEvenStage(halfEvenStage(amount < 0 ? -amount : amount, 3), 2);
    return amount < 0 && magnitude != 0 ? -magnitude : magnitude;
}

std::string SOLONUMEROS(const rt::Value& text, int& count) {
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

std::vector<std::string> APALABRAS(const rt::Value& text) {
    if (!text.isText()) return {};
    const std::string s = rt::replaceAll(rt::trim(text.asText()), "**", " ** ");
    std::vector<std::string> words;
    std::string word;
    for (char c : s) {
        if (c != ' ' && c != ',') {
            word += c;
            continue;
        }
        if (c == ',') word += c;
        if (!word.empty()) words.push_back(word);
        word.clear();
    }
    if (!word.empty()) words.push_back(word);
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
