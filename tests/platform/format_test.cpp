/*
 * Checks the text forms of dates and numbers: pattern formatting, plain conversion, and reading
 * back what a user types. The default settings write a decimal comma, a point between thousands
 * and day/month/year, and some tests pass other settings or replace the defaults for a while.
 * Tables pair an input with its exact text or value. The Try readers must leave their output alone
 * when they refuse a text, and the throwing ones are also checked for the message they carry.
 */
#include "errors.h"
#include "format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// Used for dates and numbers alike, as a TDateTime fits in the double.
struct FormatCase
{
    const char* name;
    const char* pattern;
    double value;
    const char* expected;
};

const TDateTime kDay = 46374; // Friday, 18/12/2026
// Hour, minute, second and millisecond all differ and are short enough to need leading zeros, so a
// swapped field or a lost zero changes the text.
const TDateTime kMorning = kDay + EncodeTime(9, 5, 7, 45);

} // namespace

TEST(FormatDateTime, Patterns)
{
    // "c" adds the time only when the rounded time is not zero: one millisecond shows 00:00:00,
    // while 0.9999999999 of a day rounds to the next midnight and shows the 19th alone. "m" means
    // minutes when the last field before it was an hour, even with a quoted literal between them,
    // and the month otherwise. "nn" needs no such context. The number of d's selects day, weekday
    // name, short date or long date.
    const std::vector<FormatCase> cases = {
        {"c at midnight is the date only", "c", kDay, "18/12/2026"},
        {"c with a time", "c", kMorning, "18/12/2026 09:05:07"},
        {"c with one millisecond", "c", kDay + EncodeTime(0, 0, 0, 1), "18/12/2026 00:00:00"},
        {"c rounding to next midnight", "c", kDay + 0.9999999999, "19/12/2026"},
        {"empty pattern is c", "", kMorning, "18/12/2026 09:05:07"},
        {"weekday, short date, time", "ddd ddddd hh:nn:ss", kMorning, "sex 18/12/2026 09:05:07"},
        {"upper-case MM after HH is minutes", "HH:MM:SS", kMorning, "09:05:07"},
        {"mm after hh across literals", "dd/mm/yyyy hh'h'mm", kMorning, "18/12/2026 09h05"},
        {"m not after h is the month", "m/d/yy", kMorning, "12/18/26"},
        {"single digits", "d/m h:n:s", kDay + EncodeTime(7, 3, 4, 0), "18/12 7:3:4"},
        {"long day and month names", "dddd, d 'de' mmmm", kDay, "Sexta, 18 de dezembro"},
        {"short month name", "mmm/yyyy", kDay, "dez/2026"},
        {"long date", "dddddd", kDay, "18 de dezembro de 2026"},
        {"accented names", "ddd dddd mmmm", 46373 - 5, "sáb Sábado dezembro"},
        {"milliseconds", "hh:nn:ss.zzz", kMorning, "09:05:07.045"},
        {"floating error at noon", "hh:nn:ss.zzz", kDay + 0.5 + 1e-11, "12:00:00.000"},
        {"short and long time", "t|tt", kMorning, "09:05|09:05:07"},
        {"12-hour clock pm", "h:nn am/pm", kDay + EncodeTime(21, 5, 0, 0), "9:05 pm"},
        {"12-hour clock midnight", "hh AM/PM", kDay, "12 AM"},
        {"a/p marker", "h a/p", kDay + EncodeTime(12, 0, 0, 0), "12 p"},
        {"hour without marker is 24-hour", "hh", kDay + EncodeTime(21, 0, 0, 0), "21"},
        {"double-quoted literal", "\"dia\" d", kDay, "dia 18"},
        {"other characters are literal", "yyyy-mm-dd x", kDay, "2026-12-18 x"},
        {"scale origin", "ddddd", 0, "30/12/1899"},
        {"first day of the scale", "ddddd", 1, "31/12/1899"},
        {"leap day", "ddddd", 45351, "29/02/2024"},
        {"1900 has no 29 February", "ddddd", 60, "28/02/1900"},
    };
    for (const auto& c : cases) {
        // The hour runs from 1 to 12 only when the pattern holds an am/pm or a/p marker, so
        // midnight gives 12 AM and noon 12 p. The marker's own case is kept.
        EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.name;
    }
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings)
{
    TFormatSettings fs;
    // '/' and ':' in a pattern stand for the separators of the settings, so dd/mm gives 18-12
    // here. Inside quotes a slash is plain text and stays.
    fs.dateSeparator = '-';
    fs.timeSeparator = '.';
    EXPECT_EQ(FormatDateTime("c", kMorning, fs), "18-12-2026 09.05.07");
    EXPECT_EQ(FormatDateTime("'a/b' dd/mm", kDay, fs), "a/b 18-12");
}

TEST(FormatFloat, Patterns)
{
    // Rounding works on the decimal digits as typed: 1.005 gives 1,01, although the nearest double
    // lies slightly below it. The section is chosen after rounding, so -0.001 at two decimals
    // falls into the zero section and a negative result that rounds to zero loses its sign. A
    // negative section replaces the minus sign, but an empty one falls back to the first section
    // with the sign. A comma among the digits turns on grouping by thousands wherever it stands.
    const std::vector<FormatCase> cases = {
        // Display formats of the price grids
        {"price", "#,##0.00000", 1234.5, "1.234,50000"},
        {"negative price", "#,##0.00000", -1234.5, "-1.234,50000"},
        {"minimum value", "###,##0.00000", 1234567.891, "1.234.567,89100"},
        {"minimum quantity zero", "###,##0.000", 0, "0,000"},
        {"edit format", "#0.000", 1234.5, "1234,500"},
        {"percent is a literal", "#0.00 %", 5, "5,00 %"},
        {"percent does not multiply", "#0.00 %", 12.5, "12,50 %"},
        {"large value", "#,##0.00", 1234567890123.45, "1.234.567.890.123,45"},
        {"very large value", "#,##0", 1e20, "100.000.000.000.000.000.000"},
        {"more digits than placeholders", "0", 12345, "12345"},
        {"forced integer digits", "000", 7, "007"},
        // Rounding half away from zero at the last decimal shown
        {"half rounds up", "#0.000", 0.0005, "0,001"},
        {"below half rounds down", "#0.000", 0.0004999, "0,000"},
        {"negative rounding to zero has no sign", "#0.000", -0.0001, "0,000"},
        {"negative half rounds away", "#0.000", -0.0005, "-0,001"},
        {"half of an exact binary value", "0.00", 0.125, "0,13"},
        {"negative half of an exact value", "0.00", -0.125, "-0,13"},
        {"integer half", "0", 2.5, "3"},
        {"decimal as typed", "0.00", 1.005, "1,01"},
        {"carry into a new group", "#,##0.00", 999.995, "1.000,00"},
        {"negative zero", "0.00", -0.0, "0,00"},
        // Optional digits
        {"optional decimals dropped", "0.##", 1, "1"},
        {"optional decimals kept", "0.##", 1.5, "1,5"},
        {"no forced integer digit", "#.##", 0.5, ",5"},
        // Sections
        {"negative section", "0.00;(0.00)", -5, "(5,00)"},
        {"zero section", "0.00;(0.00);zero", 0, "zero"},
        {"rounds into the zero section", "0.00;(0.00);zero", -0.001, "zero"},
        {"empty negative section", "0.00;;zero", -5, "-5,00"},
        {"semicolon inside quotes", "0' ;'", 3, "3 ;"},
        {"fourth section ignored", "0;(0);z;w", 0, "z"},
        // Exponents and literals
        {"exponent", "0.00E+00", 1234.5, "1,23E+03"},
        {"negative exponent", "0.00E-00", 0.00012345, "1,23E-04"},
        {"E- hides a positive sign", "0.00E-00", 1234.5, "1,23E03"},
        {"two mantissa digits", "00.0E+0", 1234.5, "12,3E+2"},
        {"quoted prefix", "\"R$ \"#,##0.00", 1234.5, "R$ 1.234,50"},
        {"sign before the prefix", "\"R$ \"#,##0.00", -1234.5, "-R$ 1.234,50"},
        {"literal between digits", "00-00", 1234, "12-34"},
        {"empty pattern", "", 1234.5, "1234,5"},
        {"not a number", "0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const auto& c : cases) {
        // '#' drops a digit that is not needed and '0' forces it, so 0.5 is ",5" under #.## and 7
        // is "007" under 000. With an exponent, the digits before the decimal point set the
        // mantissa: 1234.5 under 00.0E+0 becomes 12,3E+2.
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.name;
    }
}

TEST(FormatFloat, DefaultSettingsCanBeReplaced)
{
    // A copy: a reference would see the replacement below.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const TFormatSettings saved = DefaultFormatSettings();
    TFormatSettings us;
    us.decimalSeparator = '.';
    us.thousandSeparator = ',';
    // The defaults are shared by later calls that pass no settings, in other tests too, so they
    // are put back below. The checks between are EXPECT, which go on after a mismatch; an ASSERT
    // would return before the restore.
    SetDefaultFormatSettings(us);
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
    EXPECT_EQ(StrToFloat("1,234.5"), 1234.5);
    SetDefaultFormatSettings(saved);
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
}

TEST(FloatToStr, FifteenSignificantDigits)
{
    // 0.1 + 0.2 needs 17 digits to be told apart from 0.3, so at 15 it prints as 0,3. Negative
    // zero loses its sign, and very large or small values switch to an exponent of at least two
    // digits.
    const std::vector<std::pair<double, const char*>> cases = {
        {1234.5, "1234,5"}, {0.1, "0,1"},       {-2, "-2"},  {1e20, "1E+20"},
        {1e-5, "1E-05"},    {0.1 + 0.2, "0,3"}, {-0.0, "0"}, {2.0 / 3.0, "0,666666666666667"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(FloatToStr(value), expected);
        // Fifteen digits do not always bring back the same double, so the round trip is compared
        // with a tolerance relative to the value. For zero that tolerance is zero and the match
        // must be exact.
        EXPECT_NEAR(StrToFloat(FloatToStr(value)), value, 1e-14 * std::abs(value)) << expected;
    }
}

TEST(StrToFloat, AcceptsWhatAUserTypes)
{
    // A point is a thousands separator here, so "12.345" is 12345, not twelve and a fraction.
    // Numbers too small for a double are read as zero, which differs from the refusal of numbers
    // too large.
    const std::vector<std::pair<const char*, double>> cases = {
        {"1234,5", 1234.5},
        {"1.234,5", 1234.5},
        {"1.234.567,891", 1234567.891},
        {"1.234,50000", 1234.5}, // the grid's display text reads back
        {"-1.234.567,89100", -1234567.891},
        {"12.345", 12345},
        {" -12,5 ", -12.5},
        {"+3", 3},
        {",5", 0.5},
        {"1,", 1},
        {"0", 0},
        {"1,5E3", 1500},
        {"1,5e-2", 0.015},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"1,7976931348623157E308", 1.7976931348623157e308},
    };
    for (const auto& [text, expected] : cases) {
        // Starting from -1 shows that an expected 0 was really written.
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
}

TEST(StrToFloat, RefusesAnythingElse)
{
    // Points must split full groups of three: "1.5" and "1.2345" are refused rather than read as
    // 15 and 12345. "0.500" is refused as well, since dropping the point would turn a half typed
    // with the wrong separator into 500. Words and hexadecimal forms that other number parsers
    // accept are no numbers here.
    const std::vector<const char*> cases = {
        "",        "   ", "abc",   "1,2,3",  "1.23.4", "1.5",   "1.2345",    ".123",
        "1..234",  "NaN", "inf",   "-inf",   "1e",     "1e+",   "--1",       "1 2",
        "12,5abc", "-",   "1e400", "-1e999", "0x10",   "0.500", "1.234,5.6",
    };
    for (const char* text : cases) {
        double value = -1;
        EXPECT_FALSE(TryStrToFloat(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, -1) << text;
    }
    try {
        StrToFloat("abc");
        // Reached only when the call returned normally; without it a reader that accepts the text
        // would pass the test.
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' não é um valor numérico válido.");
    }
}

TEST(StrToDate, ReadsTheShortDateFormat)
{
    // Two-digit years are split at 50: 49 means 2049 and 50 means 1950. Day 0 is a valid result,
    // so it cannot stand for a failed reading.
    const std::vector<std::pair<const char*, TDateTime>> cases = {
        {"18/12/2026", kDay},
        {" 29/02/2024 ", 45351},
        {"1/2/26", EncodeDate(2026, 2, 1)},
        {"1/2/49", EncodeDate(2049, 2, 1)},
        {"1/2/50", EncodeDate(1950, 2, 1)},
        {"30/12/1899", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(StrToDate(text), expected) << text;
    }
    EXPECT_EQ(DateToStr(kMorning), "18/12/2026");
    EXPECT_EQ(StrToDate(DateToStr(45351)), 45351);

    // The short date format decides the order of the parts when reading as well as writing:
    // 12/18/2026 has the month first here and would be refused under the default day/month order.
    TFormatSettings us;
    us.shortDateFormat = "mm/dd/yyyy";
    EXPECT_EQ(StrToDate("12/18/2026", us), kDay);
    EXPECT_EQ(DateToStr(kDay, us), "12/18/2026");
}

TEST(StrToDate, RefusesWhatIsNoDate)
{
    // The whole text must be one date in the expected form: other separators, missing parts, a
    // fourth part, a five-digit year or a time after the date make it fail, besides days the
    // calendar lacks.
    const std::vector<const char*> cases = {
        "31/02/2026", "29/02/2023", "00/12/2026", "18/13/2026",   "18/12",       "18-12-2026",
        "",           "aa/bb/cccc", "18//2026",   "18/12/2026/1", "18/12/20261", "18/12/2026 10:00",
    };
    for (const char* text : cases) {
        TDateTime value = -1;
        EXPECT_FALSE(TryStrToDate(text, value)) << '"' << text << '"';
        EXPECT_EQ(value, -1) << text;
    }
    try {
        StrToDate("31/02/2026");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31/02/2026' não é uma data válida.");
    }
}
