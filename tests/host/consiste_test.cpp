// Utilities of unit Consiste: texts, codes, registration masks, weeks and remote results.
#include "consiste.h"
#include "consiste_result.h"
#include "hostclock.h"
#include "jsontext.h"
#include "remoteerror.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Checks the Consiste helpers without a window: text and code formatting, week arithmetic, the
// replaceable clock and the unpacking of server replies. Dates travel as TDateTime, a day count
// from 30 December 1899 with the time as fraction. The week tests play two functions against each
// other: NumeroSemana turns a date into a week number, and DataSemana turns number and year back
// into the Sunday ("I") or Saturday ("F") of that week. Week 1 starts on the first Sunday of the
// year, and earlier January days count in the last week of the year before. CheckResultServ either
// returns the data part of a reply or raises ERemoteError.
platform::TDateTime day(int y, int m, int d)
{
    return FromQDate(QDate(y, m, d));
}

// Texts and codes

TEST(ConsisteText, EmptyStringIsTrueForBlankOnly)
{
    struct Case
    {
        const char* text;
        bool empty;
    };
    // Tabs count as blank too, while a single "0" is content.
    for (const Case& c : std::vector<Case>{
             {"", true}, {"   ", true}, {"\t ", true}, {" 1 ", false}, {"0", false}}) {
        EXPECT_EQ(Consiste::EmptyString(QString::fromUtf8(c.text)), c.empty) << c.text;
    }
}

// The code is trimmed first and then filled with zeros on the left: " 5 " becomes "5" and then
// "005". A blank code stays empty and does not become "000", so a missing code remains
// recognisable.
TEST(ConsisteText, AjustaPadsCodesToTheirStoredWidth)
{
    struct Case
    {
        const char* code;
        int width;
        const char* stored;
    };
    for (const Case& c :
         std::vector<Case>{{"1", 3, "001"},
                           {"12", 3, "012"},
                           {"123", 3, "123"},
                           {"1234", 3, "1234"}, // longer than the width: left as it is
                           {"7", 4, "0007"},
                           {"A1", 4, "00A1"}, // letters are padded alike
                           {" 5 ", 3, "005"}, // blanks around the code do not count
                           {"", 3, ""},
                           {"   ", 3, ""}}) {
        EXPECT_EQ(Consiste::Ajusta(QString::fromUtf8(c.code), c.width), QString::fromUtf8(c.stored))
            << '"' << c.code << "\" width " << c.width;
    }
}

// A count beyond the length returns the whole text, and zero or a negative count returns an empty
// one. Characters are counted, not UTF-8 bytes, so the accent does not shift the cut.
TEST(ConsisteText, LeftStr)
{
    EXPECT_EQ(Consiste::LeftStr(QStringLiteral("Segunda"), 3), QStringLiteral("Seg"));
    EXPECT_EQ(Consiste::LeftStr(QStringLiteral("Sáb"), 10), QStringLiteral("Sáb"));
    EXPECT_EQ(Consiste::LeftStr(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(Consiste::LeftStr(QStringLiteral("abc"), -1), QString());
}

// The 0 in the middle of both masks makes a mask edit return the bare digits. Types without a mask
// give an empty string, which a mask edit treats as free text.
TEST(ConsisteText, PictPessGivesTheMaskOfEachRegistrationType)
{
    struct Case
    {
        const char* type;
        const char* mask;
    };
    for (const Case& c : std::vector<Case>{{"J", "99.999.999/9999-99;0;_"},
                                           {"F", "999.999.999-99;0;_"},
                                           {"I", ""},
                                           {"O", ""},
                                           {"j", ""}, // flags are case-sensitive
                                           {"", ""},
                                           {"X", ""}}) {
        EXPECT_EQ(Consiste::PictPess(QString::fromUtf8(c.type)), QString::fromUtf8(c.mask))
            << c.type;
    }
}

// Weeks

struct WeekCase
{
    const char* name;
    QDate date;
    int week;
    QDate first; // DataSemana(week, "I", year of the week)
};

// The number is the count of Sundays from the start of the year up to the date. In 2024 the first
// is 7 January and the last 29 December, 51 weeks later, so 31 December lies in week 52.
TEST(ConsisteWeeks, NumeroSemanaAroundNewYearForYearsStartingOnEveryWeekday)
{
    const std::vector<WeekCase> cases = {
        // 2023 starts on a Sunday: week 1 starts on 1 January; 53 weeks.
        {"2023 Sun 1 Jan", QDate(2023, 1, 1), 1, QDate(2023, 1, 1)},
        {"2023 Sat 7 Jan", QDate(2023, 1, 7), 1, QDate(2023, 1, 1)},
        {"2023 Sun 8 Jan", QDate(2023, 1, 8), 2, QDate(2023, 1, 8)},
        {"2023 Sun 31 Dec", QDate(2023, 12, 31), 53, QDate(2023, 12, 31)},
        // 2024 starts on a Monday (leap): 1..6 January are the last week of 2023.
        {"2024 Mon 1 Jan", QDate(2024, 1, 1), 53, QDate(2023, 12, 31)},
        {"2024 Sat 6 Jan", QDate(2024, 1, 6), 53, QDate(2023, 12, 31)},
        {"2024 Sun 7 Jan", QDate(2024, 1, 7), 1, QDate(2024, 1, 7)},
        {"2024 Tue 31 Dec", QDate(2024, 12, 31), 52, QDate(2024, 12, 29)},
        // 2019 starts on a Tuesday.
        {"2019 Tue 1 Jan", QDate(2019, 1, 1), 52, QDate(2018, 12, 30)},
        {"2019 Sun 6 Jan", QDate(2019, 1, 6), 1, QDate(2019, 1, 6)},
        // 2025 starts on a Wednesday.
        {"2025 Wed 1 Jan", QDate(2025, 1, 1), 52, QDate(2024, 12, 29)},
        {"2025 Sun 5 Jan", QDate(2025, 1, 5), 1, QDate(2025, 1, 5)},
        {"2025 Wed 31 Dec", QDate(2025, 12, 31), 52, QDate(2025, 12, 28)},
        // 2026 starts on a Thursday.
        {"2026 Thu 1 Jan", QDate(2026, 1, 1), 52, QDate(2025, 12, 28)},
        {"2026 Sun 4 Jan", QDate(2026, 1, 4), 1, QDate(2026, 1, 4)},
        {"2026 Thu 31 Dec", QDate(2026, 12, 31), 52, QDate(2026, 12, 27)},
        // 2027 starts on a Friday.
        {"2027 Fri 1 Jan", QDate(2027, 1, 1), 52, QDate(2026, 12, 27)},
        {"2027 Sun 3 Jan", QDate(2027, 1, 3), 1, QDate(2027, 1, 3)},
        // 2022 starts on a Saturday.
        {"2022 Sat 1 Jan", QDate(2022, 1, 1), 52, QDate(2021, 12, 26)},
        {"2022 Sun 2 Jan", QDate(2022, 1, 2), 1, QDate(2022, 1, 2)},
        {"2022 Sat 31 Dec", QDate(2022, 12, 31), 52, QDate(2022, 12, 25)},
        // 2028 is a leap year starting on a Saturday: it has 53 Sundays.
        {"2028 Sun 2 Jan", QDate(2028, 1, 2), 1, QDate(2028, 1, 2)},
        {"2028 Sun 31 Dec", QDate(2028, 12, 31), 53, QDate(2028, 12, 31)},
        {"2029 Mon 1 Jan", QDate(2029, 1, 1), 53, QDate(2028, 12, 31)},
    };
    for (const WeekCase& c : cases) {
        const platform::TDateTime d = FromQDate(c.date);
        EXPECT_EQ(Consiste::NumeroSemana(d), c.week) << c.name;
        // The Sunday's own year is the year the week belongs to: for 1 January 2024 it is 31
        // December 2023, so week 53 is asked of 2023, not of 2024.
        EXPECT_EQ(ToQDate(Consiste::DataSemana(c.week, QStringLiteral("I"), c.first.year())),
                  c.first)
            << c.name;
    }
}

// Walks through 71 years day by day as a round trip from date to number and back to the week's two
// ends. ASSERT stops at the first bad day instead of reporting thousands that follow from it.
TEST(ConsisteWeeks, EveryDayLiesInTheWeekThatDataSemanaGivesForItsNumber)
{
    for (QDate d(1990, 1, 1); d <= QDate(2060, 12, 31); d = d.addDays(1)) {
        const int week = Consiste::NumeroSemana(FromQDate(d));
        ASSERT_GE(week, 1) << d.toString(Qt::ISODate).toStdString();
        ASSERT_LE(week, 53) << d.toString(Qt::ISODate).toStdString();
        // January days before the first Sunday belong to the year before.
        const int year = (d.month() == 1 && week >= 52) ? d.year() - 1 : d.year();
        const QDate first = ToQDate(Consiste::DataSemana(week, QStringLiteral("I"), year));
        const QDate last = ToQDate(Consiste::DataSemana(week, QStringLiteral("F"), year));
        // Qt numbers the weekdays from Monday as 1 to Sunday as 7.
        ASSERT_EQ(first.dayOfWeek(), 7) << d.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(first.daysTo(last), 6);
        ASSERT_TRUE(first <= d && d <= last) << d.toString(Qt::ISODate).toStdString();
    }
}

TEST(ConsisteWeeks, WeekOfThirtyFirstDecemberTellsWhetherWeek53Exists)
{
    for (int year = 1990; year <= 2060; ++year) {
        const int last = Consiste::NumeroSemana(day(year, 12, 31));
        ASSERT_TRUE(last == 52 || last == 53) << year;
        // DataSemana keeps counting past the end of the year: in 2026 week 53 would start 364 days
        // after 4 January, on 3 January 2027. Comparing the years therefore tells whether the week
        // exists.
        const QDate week53 = ToQDate(Consiste::DataSemana(53, QStringLiteral("I"), year));
        // Week 53 starts inside the year exactly when the last week of December is 53.
        EXPECT_EQ(week53.year() == year, last == 53) << year;
        const QDate sunday1(year, 1, 1);
        // A 53rd Sunday falls 364 days after the first. That fits when 1 January is a Sunday, or
        // when it is a Saturday in a leap year: 2 January plus 364 days is then 31 December.
        const bool sundayStart = sunday1.dayOfWeek() == 7;
        const bool leapSaturday = QDate::isLeapYear(year) && sunday1.dayOfWeek() == 6;
        EXPECT_EQ(last == 53, sundayStart || leapSaturday) << year;
    }
}

TEST(ConsisteWeeks, DataSemanaKindsAndWeekdayNames)
{
    // The first Sunday of 2026 is 4 January; nine weeks later is 8 March, and its Saturday is the
    // 14th.
    EXPECT_EQ(ToQDate(Consiste::DataSemana(10, QStringLiteral("I"), 2026)), QDate(2026, 3, 8));
    EXPECT_EQ(ToQDate(Consiste::DataSemana(10, QStringLiteral("F"), 2026)), QDate(2026, 3, 14));
    // The end of the last week may lie in the next year.
    EXPECT_EQ(ToQDate(Consiste::DataSemana(52, QStringLiteral("F"), 2026)), QDate(2027, 1, 2));

    const char* names[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
    for (int i = 0; i < 7; ++i) {
        // 4 January 2026 is a Sunday.
        EXPECT_EQ(Consiste::NomeSemana(day(2026, 1, 4 + i)), QString::fromUtf8(names[i]));
    }
    // The empty date edit reports day 0, 30 December 1899, a Saturday.
    EXPECT_EQ(Consiste::NomeSemana(0), QStringLiteral("Sábado"));
    // The time of day must not push the date on to the next weekday.
    EXPECT_EQ(Consiste::NomeSemana(day(2026, 1, 7) + 0.75), QStringLiteral("Quarta"));
}

// Clock

TEST(HostClockTest, ATestCanFixTodayAndNow)
{
    // The replacement clock returns noon, so Now() keeps the half day and Today() has to cut it
    // off.
    HostClock::SetClock([] { return day(2026, 12, 18) + 0.5; });
    EXPECT_DOUBLE_EQ(HostClock::Now(), day(2026, 12, 18) + 0.5);
    EXPECT_DOUBLE_EQ(HostClock::Today(), day(2026, 12, 18));
    // An empty function brings the system clock back. The clock is shared by the whole process, so
    // leaving it fixed would affect tests that run later. The checks above are EXPECT and not
    // ASSERT, so this line is reached even when one fails.
    HostClock::SetClock({});
    EXPECT_EQ(ToQDate(HostClock::Today()), QDate::currentDate());
    // An invalid date maps to 0, the same value that stands for no date.
    EXPECT_EQ(FromQDate(QDate()), 0.0);
    EXPECT_EQ(ToQDate(1.0), QDate(1899, 12, 31));
}

// Remote results

TEST(ConsisteResult, CheckResultServReturnsTheDataPartAsTheServerWroteIt)
{
    // Blanks around the data are cut, those inside stay. A brace or escaped quote inside a string
    // must not end the value, and an "error" key nested in another member does not make the reply
    // an error.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"result": {"fields": [], "rows": []}})", R"({"fields": [], "rows": []})"},
        {R"({"result": [1, 2]} )", "[1, 2]"},
        {R"({"result": null})", "null"},
        {R"( {"result" : "a \"}\" b" } )", R"("a \"}\" b")"},
        {R"({"other": [{"error": 1}], "result": 3.5})", "3.5"},
    };
    for (const auto& [body, data] : cases) {
        EXPECT_EQ(Consiste::CheckResultServ(body, true, 0), data) << body;
    }
    // A body that is not needed afterwards keeps its buffer: the data is moved to its front and
    // the spare room for the parser stays.
    std::string body = platform::PaddedCopy(R"({"result": [1, 2]})");
    // Taken before the move and used just to compare addresses afterwards.
    const char* buffer = body.data();
    const std::string data = Consiste::CheckResultServ(std::move(body), true, 0);
    EXPECT_EQ(data, "[1, 2]");
    // The same address shows that the text was shifted within its buffer and not copied to a new
    // one.
    EXPECT_EQ(data.data(), buffer);
    EXPECT_GE(data.capacity() - data.size(), platform::kJsonPadding);
}

TEST(ConsisteResult, CheckResultServRaisesTheServersMessage)
{
    const std::string body =
        R"({"error": {"code": "bad_request", "message": "Filial não informada."}})";
    try {
        Consiste::CheckResultServ(body, true, 0);
        // Without this, a call that raises nothing would let the test pass.
        FAIL() << "no exception";
    } catch (const ERemoteError& e) {
        EXPECT_STREQ(e.what(), "Filial não informada.");
        EXPECT_EQ(e.code(), "bad_request");
    }
    // With false, the same error reply raises nothing and gives an empty string.
    EXPECT_EQ(Consiste::CheckResultServ(body, false, 0), "");
}

TEST(ConsisteResult, CheckResultServRefusesWhatIsNoEnvelope)
{
    // In order: nothing at all, no JSON, an array on the outside, an object with neither result
    // nor error, text after the envelope, and data with mismatched brackets.
    for (const char* body : {"", "not json", "[1]", R"({"status": "ok"})", R"({"result": 1} x)",
                             R"({"result": [1, 2})"}) {
        EXPECT_THROW(Consiste::CheckResultServ(body, true, 0), ERemoteError) << body;
    }
    try {
        // An error that is not an object has no code or message to read, so the code falls back to
        // "error" and a general sentence quotes it.
        Consiste::CheckResultServ(R"({"error": "x"})", true, 0);
        FAIL() << "no exception";
    } catch (const ERemoteError& e) {
        EXPECT_EQ(e.code(), "error");
        EXPECT_STREQ(e.what(), "O servidor de aplicação informou um erro (error).");
    }
}

} // namespace
