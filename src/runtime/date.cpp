/*
 * Converts between calendar days, day numbers and their text forms. Both text parsers end in
 * Date::fromYmd, which checks the ranges before daysFromCivil computes the number, so impossible
 * input comes out as the empty date. The accessors go the other way through civilFromDays, and the
 * two formatters are built on them.
 */
#include "runtime/date.h"

#include <cstdio>

namespace rt {
namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days from civil (proleptic Gregorian), shifted so that 0001-01-01 is day 1.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so that a leap day falls at the very end of its year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: April gives (153 * 1 + 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 0001-01-01 the shifted year is 0 and doe is 306, so the result is 306 - 719468 + 719163
    // = 1.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 719163;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468 - 719163;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Leaves pos behind the last digit taken; digits lets parseDate tell a two-digit year from a full
// one.
bool readNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

Date Date::fromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return {};
    // daysInMonth indexes a table by month, so the month must have been checked first.
    if (day > daysInMonth(year, month)) return {};
    return fromDayNumber(
        static_cast<int32_t>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))));
}

int Date::year() const {
    int y, m, d;
    if (isEmpty()) return 0;
    civilFromDays(day_, y, m, d);
    return y;
}
int Date::month() const {
    int y, m, d;
    if (isEmpty()) return 0;
    civilFromDays(day_, y, m, d);
    return m;
}
int Date::day() const {
    int y, m, d;
    if (isEmpty()) return 0;
    civilFromDays(day_, y, m, d);
    return d;
}

Date parseDate(std::string_view text) {
    std::size_t pos = 0;
    int day, month, year, dd, md, yd;
    if (!readNumber(text, pos, 2, day, dd)) return {};
    if (pos >= text.size() || (text[pos] != '/' && text[pos] != '-' && text[pos] != '.')) return {};
    ++pos;
    if (!readNumber(text, pos, 2, month, md)) return {};
    if (pos >= text.size() || (text[pos] != '/' && text[pos] != '-' && text[pos] != '.')) return {};
    ++pos;
    if (!readNumber(text, pos, 4, year, yd)) return {};
    if (yd <= 2) {
        int century = kCenturyEpoch / 100 * 100;
        // With the epoch at 1920, 26 becomes 1926 and stays, while 19 becomes 1919, lies before
        // the epoch and moves to 2019.
        year += century;
        if (year < kCenturyEpoch) year += 100;
    }
    return Date::fromYmd(year, month, day);
}

std::string formatDate(Date d) {
    if (d.isEmpty()) return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return buf;
}

std::string formatDateCompact(Date d) {
    if (d.isEmpty()) return "        ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
}

Date parseDateCompact(std::string_view s) {
    if (s.size() < 8) return {};
    int v[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    std::size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < widths[k]; ++i, ++pos) {
            // Blanks fail here too, so the text formatDateCompact gives for the empty date reads
            // back as the empty date.
            if (s[pos] < '0' || s[pos] > '9') return {};
            v[k] = v[k] * 10 + (s[pos] - '0');
        }
    }
    return Date::fromYmd(v[0], v[1], v[2]);
}

}  // namespace rt
