/*
 * Checks the conversion between calendar dates, times of day and TDateTime values, whose whole
 * part counts days from 30/12/1899 and whose fraction is the share of the day gone by. Fixed
 * tables pin known numbers, and round trips then compare the encoders with the decoders, so an
 * error made the same way in both directions still fails the tables. Bad input must raise
 * EConvertError, or make TryEncodeDate return false and leave its output alone.
 */
#include "datetime.h"
#include "errors.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

struct CalendarCase
{
    const char* name;
    int year, month, day;
    double expected;
};

} // namespace

TEST(DateTime, EncodesKnownDays)
{
    // Day 61 for 01/03/1900 fixes the calendar: 01/01/1900 is day 2, January's 31 days lead to 33
    // and February's 28 to 61. Counting a 29 February 1900 would give 62.
    const std::vector<CalendarCase> cases = {
        {"scale origin", 1899, 12, 30, 0},
        {"first day", 1899, 12, 31, 1},
        {"1900 is no leap year", 1900, 3, 1, 61},
        {"millennium", 2000, 1, 1, 36526},
        {"leap day", 2024, 2, 29, 45351},
        {"today in the tests", 2026, 12, 18, 46374},
        {"last day of the scale", 9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected) << c.name;
        int y = 0, m = 0, d = 0;
        DecodeDate(c.expected, y, m, d);
        EXPECT_EQ((std::array{y, m, d}), (std::array{c.year, c.month, c.day})) << c.name;
    }
}

TEST(DateTime, RefusesDaysThatDoNotExist)
{
    const std::vector<std::array<int, 3>> cases = {
        {2023, 2, 29}, {1900, 2, 29}, {2026, 4, 31}, {2026, 13, 1},
        {2026, 0, 1},  {2026, 1, 0},  {0, 1, 1},     {10000, 1, 1},
    };
    for (const auto& [y, m, d] : cases) {
        // -1 marks the output as untouched, so a refused date that still stored something would
        // show.
        TDateTime out = -1;
        EXPECT_FALSE(TryEncodeDate(y, m, d, out)) << y << '-' << m << '-' << d;
        EXPECT_EQ(out, -1);
        EXPECT_THROW(EncodeDate(y, m, d), EConvertError);
    }
    TDateTime out = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, out));
}

TEST(DateTime, DecodeReversesEncodeOverTheWholeRange)
{
    for (int day = 0; day <= 2958465; day += 7) {
        int y = 0, m = 0, d = 0;
        // The added three quarters of a day make the decoder drop a time before it gives the date.
        DecodeDate(day + 0.75, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), day) << day;
    }
}

TEST(DateTime, DecodesTimeRoundedToTheMillisecond)
{
    struct Case
    {
        const char* name;
        double value;
        std::array<int, 4> expected;
    };
    const std::vector<Case> cases = {
        {"noon plus floating error", 46374.5 + 1e-11, {12, 0, 0, 0}},
        {"noon minus floating error", 46374.5 - 1e-11, {12, 0, 0, 0}},
        {"one third of a day", 1.0 / 3, {8, 0, 0, 0}},
        {"last millisecond", EncodeTime(23, 59, 59, 999), {23, 59, 59, 999}},
        {"09:05:07.045", EncodeTime(9, 5, 7, 45), {9, 5, 7, 45}},
        {"rounds up to next midnight", 46374.9999999999, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        int h = 0, n = 0, s = 0, z = 0;
        DecodeTime(c.value, h, n, s, z);
        EXPECT_EQ((std::array{h, n, s, z}), c.expected) << c.name;
    }
    // The day follows the rounding of the time.
    int y = 0, m = 0, d = 0;
    // The value lies about 8.6 microseconds before midnight, so its time rounds to 00:00:00.000.
    // If the date stayed on the 18th, the pair would name a moment a whole day too early.
    DecodeDate(46374.9999999999, y, m, d);
    EXPECT_EQ(d, 19);
    EXPECT_EQ(DateOf(46374.9999999999), 46375);
    EXPECT_EQ(DateOf(46374.75), 46374);
}

TEST(DateTime, EncodesEveryMillisecondOfAMinuteExactly)
{
    for (int ms = 0; ms < 60000; ++ms) {
        int h = 0, n = 0, s = 0, z = 0;
        // Next to a day number this large a double moves in steps of about 0.6 microseconds, far
        // below the half millisecond that rounding absorbs.
        DecodeTime(46374 + EncodeTime(13, 59, ms / 1000, ms % 1000), h, n, s, z);
        ASSERT_EQ((std::array{h, n, s * 1000 + z}), (std::array{13, 59, ms}));
    }
}

TEST(DateTime, RefusesTimesOutOfRange)
{
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, RefusesToDecodeValuesOffTheCalendar)
{
    int a = 0, b = 0, c = 0, d = 0;
    // 2958466 is the day after 31/12/9999, and -693595 lies before 01/01/0001, which is day
    // -693593.
    for (double value : {std::nan(""), 1e300, 2958466.0, -693595.0}) {
        EXPECT_THROW(DecodeDate(value, a, b, c), EConvertError) << value;
        EXPECT_THROW(DecodeTime(value, a, b, c, d), EConvertError) << value;
    }
    DecodeDate(-693593, a, b, c); // 01/01/0001
    EXPECT_EQ((std::array{a, b, c}), (std::array{1, 1, 1}));
    DecodeTime(-1.25, a, b, c, d); // a negative day counts its time forward: 29/12/1899 06:00
    EXPECT_EQ(a, 6);
}

TEST(DateTime, DayOfWeekStartsOnSunday)
{
    EXPECT_EQ(DayOfWeek(0), 7);       // 30/12/1899, Saturday
    EXPECT_EQ(DayOfWeek(1), 1);       // Sunday
    // Day 1 is a Sunday, so the weekday is (day - 1) % 7 + 1: 46373 % 7 is 5, which gives 6. The
    // .9 must not carry into Saturday.
    EXPECT_EQ(DayOfWeek(46374.9), 6); // 18/12/2026, Friday
    EXPECT_EQ(DayOfWeek(45351), 5);   // 29/02/2024, Thursday
}

TEST(DateTime, LeapYears)
{
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2026));
}
