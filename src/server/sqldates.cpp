/*
 * Converts between host dates, calendar days and ISO texts by way of Unix day numbers. The whole
 * part of a host date is the day and the fraction the time of day, so 1.5 is noon on 31 December
 * 1899. Formatting floors the day before the calendar step; parsing checks the text field by field
 * and returns nothing at the first mismatch.
 */
#include "sqldates.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace server {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. 1 March 2000 has era 5 and doe 0: 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The last term matters only on an era's final day: doe 146096 gives 145999 / 365 = 399, where
    // 146000 would give year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

const long long kEpochOffset = daysFromCivil(1899, 12, 30); // host day 0 in Unix days

bool readInt(std::string_view s, std::size_t pos, std::size_t len, int& out)
{
    if (pos + len > s.size()) {
        return false;
    }
    // Checked first because from_chars would accept a minus sign or stop early at a non-digit.
    for (std::size_t i = pos; i < pos + len; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return true;
}

int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

} // namespace

double HostDate(int year, int month, int day)
{
    return static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kEpochOffset);
}

void CalendarDay(double hostDate, int& year, int& month, int& day)
{
    civilFromDays(static_cast<long long>(std::floor(hostDate)) + kEpochOffset, year, month, day);
}

std::string IsoDate(double hostDate)
{
    int y = 0, m = 0, d = 0;
    CalendarDay(hostDate, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string IsoDateTime(double hostDate)
{
    double day = std::floor(hostDate);
    long long seconds = std::llround((hostDate - day) * 86400.0);
    // Rounding can reach a full day: 0.999999 gives 86400 seconds, shown as 00:00:00 of the next
    // day instead of 24:00:00.
    if (seconds >= 86400) {
        day += 1;
        seconds -= 86400;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return IsoDate(day) + buf;
}

std::optional<double> HostDateFromIso(std::string_view s)
{
    int y = 0, m = 0, d = 0;
    // The month range is tested before daysInMonth, which uses the month as an array index.
    if (s.size() < 10 || !readInt(s, 0, 4, y) || s[4] != '-' || !readInt(s, 5, 2, m) ||
        s[7] != '-' || !readInt(s, 8, 2, d) || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) {
        return std::nullopt;
    }
    double result = HostDate(y, m, d);
    if (s.size() == 10) {
        return result;
    }
    int hh = 0, mm = 0, ss = 0;
    if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || !readInt(s, 11, 2, hh) || s[13] != ':' ||
        !readInt(s, 14, 2, mm) || s[16] != ':' || !readInt(s, 17, 2, ss) || hh > 23 || mm > 59 ||
        ss > 59) {
        return std::nullopt;
    }
    double fraction = 0;
    if (s.size() > 19) {
        if (s[19] != '.') {
            return std::nullopt;
        }
        // Starts at the dot, so '.250' reads as 0.25 seconds.
        std::from_chars(s.data() + 19, s.data() + s.size(), fraction);
    }
    return result + (hh * 3600 + mm * 60 + ss + fraction) / 86400.0;
}

} // namespace server
