#include "runtime/numtext.h"

#include "runtime/error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt {

double roundHalfAway(double value, int decimals) {
    if (value == 0) return 0;
    const double scale = std::pow(10.0, decimals);
    double x = value * scale * 10;
    x += value < 0 ? -5 : 5;
    x /= 10;
    x *= 1.0000000000000002;
    if (!std::isfinite(x)) return value;  // too large to hold a fraction at these decimals
    x = std::trunc(x);
    double r = x / scale;
    return r == 0 ? 0.0 : r;  // no negative zero
}

namespace {

// The rounded number written with `decimals` decimals, no padding.
std::string plain(double number, int decimals) {
    if (!std::isfinite(number)) return std::string();
    double r = roundHalfAway(number, decimals);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, r);
    std::string s = buf;
    if (s.size() > 1 && s[0] == '-') {  // "-0.00" after rounding to zero
        bool allZero = true;
        for (char c : s.substr(1))
            if (c != '0' && c != '.') {
                allZero = false;
                break;
            }
        if (allZero) s.erase(0, 1);
    }
    return s;
}

}  // namespace

std::string str(double number, int width, int decimals) {
    if (width < 1) width = 1;
    if (decimals < 0) decimals = 0;
    std::string s = plain(number, decimals);
    if (s.empty() || static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

std::string transform(double number, std::string_view picture) {
    if (picture.substr(0, 3) == "@E ") picture.remove_prefix(3);
    std::size_t before = 0, after = 0;
    bool point = false;
    for (char c : picture) {
        if (c == '9')
            (point ? after : before)++;
        else if (c == '.' && !point)
            point = true;
        else
            throw RuntimeError("unsupported picture: " + std::string(picture));
    }
    std::string digits = plain(number, static_cast<int>(after));
    std::string whole = digits.substr(0, point ? digits.find('.') : digits.npos);
    if (before == 0 && (whole == "0" || whole == "-0")) whole.pop_back();  // ".50" fits ".99"
    if (digits.empty() || whole.size() > before) {
        std::string stars(picture);
        for (char& c : stars)
            if (c == '9') c = '*';
        return stars;
    }
    std::string out(before - whole.size(), ' ');
    out += whole;
    if (point) out += digits.substr(digits.find('.'));
    return out;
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
    if (!digits) return 0;
    return std::strtod(num.c_str(), nullptr);
}

}  // namespace rt
