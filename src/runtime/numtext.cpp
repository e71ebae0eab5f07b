#include "runtime/numtext.h"

#include "runtime/error.h"
#include "runtime/limits.h"
#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt {

Decimal::Decimal(double value) {
    // Empty digits_ stand for zero, and a negative zero loses its sign here too.
    if (!std::isfinite(value) || value == 0) return;
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view s(buf, static_cast<std::size_t>(written.ptr - buf));  // "-d.ddde+XX", shortest
    if (s.front() == '-') {
        negative_ = true;
        s.remove_prefix(1);
    }
    // 2.675 comes as "2.675e+00": digits_ becomes "2675" and exponent_ 0 - 4 + 1 = -3.
    const std::size_t e = s.find('e');
    for (char c : s.substr(0, e))
        if (c != '.') digits_ += c;
    std::string_view power = s.substr(e + 1);
    // std::from_chars accepts a minus sign but no plus sign.
    if (power.front() == '+') power.remove_prefix(1);
    int exp10 = 0;
    std::from_chars(power.data(), power.data() + power.size(), exp10);
    exponent_ = exp10 - static_cast<int>(digits_.size()) + 1;
    while (!digits_.empty() && digits_.back() == '0') {
        digits_.pop_back();
        ++exponent_;
    }
}

Decimal Decimal::shortened(int decimals, bool roundHalf) const {
    // The digits whose place lies below 10^-decimals go; the first of them decides a rounding.
    const long long size = static_cast<long long>(digits_.size());
    // For 2.675 to 2 decimals, drop is -2 + 3 = 1 and kept is 3: "267" stays, the dropped 5 rounds
    // it to "268", and exponent_ is -2.
    const long long drop = -static_cast<long long>(decimals) - exponent_;
    if (isZero() || drop <= 0) return *this;
    const long long kept = size - drop;
    Decimal r;
    r.negative_ = negative_;
    r.exponent_ = -decimals;
    if (kept > 0) r.digits_ = digits_.substr(0, static_cast<std::size_t>(kept));
    // With kept at 0 no digit stays, yet the first one can still round up: 0.5 to 0 decimals gives
    // 1. Below 0 the value is too small for that.
    if (roundHalf && kept >= 0 && digits_[static_cast<std::size_t>(kept)] >= '5') {
        // The carry runs left over nines: 9.99 to 1 decimal goes from "99" to "00" to "100", and
        // stripping the zeros leaves 1 times 10 to the 1.
        std::size_t i = r.digits_.size();
        while (i > 0 && r.digits_[i - 1] == '9') r.digits_[--i] = '0';
        if (i == 0)
            r.digits_.insert(r.digits_.begin(), '1');
        else
            ++r.digits_[i - 1];
    }
    while (!r.digits_.empty() && r.digits_.back() == '0') {
        r.digits_.pop_back();
        ++r.exponent_;
    }
    // A value cut to nothing becomes plain zero, so -0.001 to 2 decimals keeps no minus sign.
    if (r.digits_.empty()) r = Decimal();
    return r;
}

Decimal Decimal::rounded(int decimals) const { return shortened(decimals, true); }

Decimal Decimal::cut(int decimals) const { return shortened(decimals, false); }

int Decimal::wholeDigits() const {
    // 1200 is held as "12" with exponent_ 2, so top is 3 and the whole part has 4 digits.
    const int top = exponent_ + static_cast<int>(digits_.size()) - 1;  // the place of the first digit
    return isZero() || top < 0 ? 1 : top + 1;
}

int Decimal::decimalDigit(int place) const {
    // For 2.675, place 1 gives 4 - 1 + 1 - 3 = 1, the index of the 6.
    const long long i = static_cast<long long>(digits_.size()) - 1 + place + exponent_;
    return i >= 0 && i < static_cast<long long>(digits_.size()) ? digits_[static_cast<std::size_t>(i)] - '0' : 0;
}

double Decimal::toDouble() const {
    if (isZero()) return 0;
    std::string text = digits_ + "e" + std::to_string(exponent_);
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range && exponent_ > 0) value = HUGE_VAL;  // else it underflowed to 0
    return negative_ ? -value : value;
}

std::string Decimal::fixed(int decimals) const {
    const long long size = static_cast<long long>(digits_.size());
    auto digitAt = [&](long long place) {  // the digit of 10^place
        // Places outside the held digits read as '0', which fills both the whole part of 1200 and
        // the decimals of 2.5 written as "2.50".
        const long long i = size - 1 - (place - exponent_);
        return i >= 0 && i < size ? digits_[static_cast<std::size_t>(i)] : '0';
    };
    std::string out;
    for (long long place = wholeDigits() - 1; place >= 0; --place) out += digitAt(place);
    if (decimals > 0) {
        out += '.';
        for (long long place = -1; place >= -static_cast<long long>(decimals); --place) out += digitAt(place);
    }
    // The written text decides the sign: -0.004 with 2 decimals shows only zeros and gets none.
    if (negative_ && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

double roundHalfAway(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double r = Decimal(value).rounded(decimals).toDouble();
    return std::isfinite(r) ? r : value;  // rounded up beyond the largest double
}

namespace {

// The rounded number written with `decimals` decimals, no padding; "" for a value that is not
// finite.
std::string plain(double number, int decimals) {
    if (!std::isfinite(number)) return std::string();
    decimals = std::max(decimals, 0);
    // The bound keeps the cast within long long, and a negative zero comes out as "0".
    if (std::fabs(number) < 1e15 && number == std::trunc(number)) {
        // A whole number (most figures of a line are 0) is its integer digits: nothing to round.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(number)).ptr;
        std::string out(digits, end);
        if (decimals > 0) out.append(1, '.').append(static_cast<std::size_t>(decimals), '0');
        return out;
    }
    return Decimal(number).rounded(decimals).fixed(decimals);
}

}  // namespace

std::string str(double number, int width, int decimals) {
    if (width < 1) width = 1;
    // Padding and asterisks both take width bytes, so the check precedes them.
    requireTextSize(static_cast<std::size_t>(width));
    // More decimals than the width cannot fit: the result is asterisks either way.
    decimals = std::clamp(decimals, 0, width);
    std::string s = plain(number, decimals);
    // An empty text marks a number that is not finite, which also becomes asterisks.
    if (s.empty() || static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

namespace {

// A picture's function letters (upper case) and its template.
struct Picture {
    std::string functions;
    std::string_view layout;
};

Picture splitPicture(std::string_view picture) {
    if (picture.empty() || picture.front() != '@') return {std::string(), picture};
    const std::size_t blank = picture.find(' ');
    Picture p{upper(picture.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1)), {}};
    if (blank != std::string_view::npos) p.layout = picture.substr(blank + 1);
    return p;
}

[[noreturn]] void unsupported(std::string_view picture) {
    throw RuntimeError("unsupported picture: " + std::string(picture));
}

}  // namespace

std::string transform(double number, std::string_view picture) {
    const Picture p = splitPicture(picture);
    bool european = false, zeroBlank = false, left = false, brackets = false, literals = false;
    for (char f : p.functions) {
        switch (f) {
        case 'E': european = true; break;
        case 'Z': zeroBlank = true; break;
        case 'B': left = true; break;
        case '(': brackets = true; break;
        case 'R': literals = true; break;
        default: unsupported(picture);
        }
    }
    // What each position of the template is: a digit before or after the point, the point, a
    // grouping comma or a literal character.
    enum Slot : char { Whole, Fraction, Point, Group, Literal };
    const std::string_view layout = p.layout;
    std::string kinds;
    std::size_t before = 0, after = 0;
    bool point = false;
    for (char c : layout) {
        if (c == '9' || c == '#') {
            kinds += point ? Fraction : Whole;
            ++(point ? after : before);
        } else if (c == '.' && !point) {
            kinds += Point;
            point = true;
        } else if (c == ',' && !point) {
            kinds += Group;
        } else if (literals) {
            kinds += Literal;
        } else {
            unsupported(picture);
        }
    }
    if (layout.empty()) unsupported(picture);
    const char pointChar = european ? ',' : '.', groupChar = european ? '.' : ',';
    const auto overflow = [&] {
        std::string stars(layout);
        for (std::size_t i = 0; i < stars.size(); ++i)
            if (kinds[i] == Whole || kinds[i] == Fraction)
                stars[i] = '*';
            else if (kinds[i] == Point)
                stars[i] = pointChar;
            else if (kinds[i] == Group)
                stars[i] = groupChar;
        return stars;
    };
    if (!std::isfinite(number)) return overflow();

    const Decimal value = Decimal(number).rounded(static_cast<int>(after));
    const bool negative = value.isNegative() && !value.isZero();
    std::string digits = value.fixed(static_cast<int>(after));
    if (negative) digits.erase(0, 1);
    std::string whole = digits.substr(0, digits.find('.'));
    const std::string fraction = after > 0 ? digits.substr(digits.find('.') + 1) : std::string();
    if (before == 0 && whole == "0") whole.clear();  // ".50" fits ".99"
    if (whole.size() > before) return overflow();

    std::string out(layout.size(), ' ');
    std::size_t nextWhole = before - whole.size(), nextFraction = 0, wholeSeen = 0;
    std::size_t first = out.size();  // the position of the first digit written
    bool digitLeft = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        switch (kinds[i]) {
        case Whole:
            if (wholeSeen++ >= nextWhole) {
                out[i] = whole[wholeSeen - 1 - nextWhole];
                if (!digitLeft) first = i;
                digitLeft = true;
            }
            break;
        case Fraction: out[i] = fraction[nextFraction++]; break;
        case Point: out[i] = pointChar; break;
        case Group:
            if (digitLeft) out[i] = groupChar;
            break;
        default: out[i] = layout[i]; break;
        }
    }
    if (first == out.size()) first = out.find_first_not_of(' ');
    if (negative && brackets) {
        if (out.front() != ' ' || first == 0) return overflow();
        out.front() = '(';
        out += ')';
    } else if (negative) {
        // The sign takes the free digit or comma position just before the first digit.
        if (first == 0 || first == std::string::npos || out[first - 1] != ' ' ||
            (kinds[first - 1] != Whole && kinds[first - 1] != Group))
            return overflow();
        out[first - 1] = '-';
    }
    if (zeroBlank && value.isZero()) return std::string(out.size(), ' ');
    if (left) {
        const std::size_t lead = std::min(out.find_first_not_of(' '), out.size());
        out = out.substr(lead) + std::string(lead, ' ');
    }
    return out;
}

std::string transformText(std::string_view text, std::string_view picture) {
    const Picture p = splitPicture(picture);
    bool upperAll = false, literals = false;
    for (char f : p.functions) {
        if (f == '!')
            upperAll = true;
        else if (f == 'R')
            literals = true;
        else
            unsupported(picture);
    }
    if (p.layout.empty()) return upperAll ? upper(text) : std::string(text);
    std::string out;
    out.reserve(p.layout.size());
    std::size_t next = 0;
    for (char c : p.layout) {
        if (c == 'X' || c == '9' || c == '#' || c == 'A' || c == 'N' || c == '!') {
            const char from = next < text.size() ? text[next] : ' ';
            ++next;
            out += c == '!' || upperAll ? upperChar(from) : from;
        } else {
            out += c;
            if (!literals) ++next;
        }
    }
    return out;
}

std::string shortNumber(double n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", n);
    return buf;
}

std::string plainNumber(double n) {
    if (!std::isfinite(n) || n != std::trunc(n) || std::fabs(n) >= 1e15) return shortNumber(n);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
}

int clampedInt(double n, double lo, double hi, int fallback) {
    // Clamping comes before the cast, since casting a double outside the range of int is
    // undefined.
    return std::isfinite(n) ? static_cast<int>(std::clamp(n, lo, hi)) : fallback;
}

double numberAtStart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string num;
    if (i < text.size() && text[i] == '-') num += text[i++];
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            num += c;
            digits = true;
        } else if (c == '.' && !point) {
            num += c;
            point = true;
        } else
            break;
    }
    // A lone "-" or "." holds no number, while ".5" gives 0.5 and "-12.5kg" gives -12.5.
    if (!digits) return 0;
    return std::strtod(num.c_str(), nullptr);
}

}  // namespace rt
