// Calendar arithmetic of the host date scale, on the proleptic Gregorian calendar.
#include "datetime.h"

#include "errors.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace platform {

namespace {

// Converts between calendar dates, clock times and the host's day count by way of whole days from
// 1970-01-01. Encoding checks the parts first and then shifts the civil day number by
// kEpochOffset. Decoding goes through split, which checks the range, rounds to a millisecond and
// returns day and time separately. DecodeDate, DecodeTime, DayOfWeek and DateOf take their part
// from that one result, so they agree on the day a value near midnight belongs to.
constexpr std::int64_t kMsPerDay = 86'400'000;

// Days from 1970-01-01 to a civil date, and back (the era-based algorithms work for any year).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day is the last day of its year and does not shift
    // the months; January 1970 is counted in 1969.
    y -= m <= 2;
    // Division truncates towards zero, so a negative year is lowered first to land in the era that
    // contains it: -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// This is -25569: subtracting it turns a 1970-based day into a host day, adding it goes back.
constexpr std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);
constexpr double kFirstDay = static_cast<double>(daysFromCivil(1, 1, 1) - kEpochOffset);
constexpr double kLastDay = static_cast<double>(daysFromCivil(9999, 12, 31) - kEpochOffset);

// The month must already be 1 to 12, as it indexes the table; TryEncodeDate tests it before the
// call.
int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Whole day and millisecond of the day, rounded to the nearest millisecond. The time of a
// negative value counts forward from the start of its day, as on the legacy scale
// (-1.25 is 29/12/1899 06:00).
struct DayAndMs
{
    std::int64_t day;
    std::int64_t ms;
};

DayAndMs split(TDateTime value)
{
    // Written as a negation so that NaN, which fails both comparisons, raises too. The lower limit
    // is a day wider because a negative value's time counts forward: -693593.75 is 01/01/0001
    // 18:00.
    if (!(value > kFirstDay - 1 && value < kLastDay + 1)) {
        throw EConvertError("Valor de data e hora fora do intervalo de 01/01/0001 a 31/12/9999: " +
                            std::to_string(value) + ".");
    }
    double whole = std::trunc(value);
    std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    auto day = static_cast<std::int64_t>(whole);
    // Rounding can bring the fraction up to a full day, which is no time of day: 1.9999999999
    // gives 86,399,999.99 ms, rounds to 86,400,000 and becomes day 2 at midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value < 0 ? -1 : 1;
    }
    return {day, ms};
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month)) {
        return false;
    }
    result = static_cast<double>(daysFromCivil(year, month, day) - kEpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result)) {
        throw EConvertError("Data inexistente: dia " + std::to_string(day) + ", mês " +
                            std::to_string(month) + ", ano " + std::to_string(year) + ".");
    }
    return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        throw EConvertError("Hora inexistente: " + std::to_string(hour) + "h " +
                            std::to_string(minute) + "min " + std::to_string(second) + "s " +
                            std::to_string(millisecond) + "ms.");
    }
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / kMsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    civilFromDays(split(value).day + kEpochOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    std::int64_t ms = split(value).ms;
    millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

int DayOfWeek(TDateTime value)
{
    // Day 1 (31/12/1899) was a Sunday.
    const std::int64_t day = split(value).day;
    // The remainder is made non-negative before 1 is added, so days before day 1 work too: day 0
    // gives -1, then 6, then 7, a Saturday.
    return static_cast<int>(((day - 1) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value)
{
    return static_cast<double>(split(value).day);
}

} // namespace platform
