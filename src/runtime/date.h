#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

// A calendar day as a day number (days since 1 January of year 1, counted from 1), or the
// empty date (0).
class Date {
public:
    constexpr Date() = default;
    static Date fromYmd(int year, int month, int day);  // empty date when impossible
    static constexpr Date fromDayNumber(int32_t n) {
        Date d;
        d.day_ = n;
        return d;
    }

    bool isEmpty() const { return day_ == 0; }
    int32_t dayNumber() const { return day_; }
    int year() const;
    int month() const;
    int day() const;

    friend bool operator==(Date a, Date b) { return a.day_ == b.day_; }
    friend auto operator<=>(Date a, Date b) { return a.day_ <=> b.day_; }

private:
    int32_t day_ = 0;
};

// Two-digit years 20..99 mean 1920..1999 and 00..19 mean 2000..2019.
constexpr int kCenturyEpoch = 1920;

// "dd/mm/yyyy" (also with "-" or "." as separator, and two-digit years by the epoch); an
// impossible date gives the empty date.
Date parseDate(std::string_view text);
// "dd/mm/yyyy"; the empty date as blanks with the two slashes.
std::string formatDate(Date d);
// "yyyymmdd" as dBASE stores it; blanks for the empty date.
std::string formatDateCompact(Date d);
Date parseDateCompact(std::string_view yyyymmdd);

}  // namespace rt
