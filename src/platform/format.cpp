// Number and date texts in the legacy pattern languages, with the locale's separators and names.
#include "format.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Changes ASCII letters alone and ignores the C locale, so the bytes of a multi-byte UTF-8
// character pass through as they are.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

//! Index just past the quoted text that starts at i (an unterminated quote runs to the end).
std::size_t skipQuoted(std::string_view s, std::size_t i)
{
    // Looks for the same quote character that opened the text, so the other kind can stand inside:
    // in "d'e" the apostrophe is plain text.
    const std::size_t close = s.find(s[i], i + 1);
    return close == std::string_view::npos ? s.size() : close + 1;
}

//! The text inside the quotes that start at i.
std::string_view quotedText(std::string_view s, std::size_t i)
{
    // Without a closing quote find gives npos, which min turns into the end of the pattern; 'abc
    // then yields abc.
    const std::size_t close = std::min(s.find(s[i], i + 1), s.size());
    return s.substr(i + 1, close - i - 1);
}

// Pads with zeros on the left up to width and never cuts a longer value: 7 with width 2 gives 07,
// 123 stays 123. The buffer holds the longest long long with its sign (20 characters), so the
// conversion has room.
void appendPadded(std::string& out, long long value, int width)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    for (auto len = end - buf; len < width; ++len) {
        out += '0';
    }
    out.append(buf, end);
}

// The result is a view into the caller's text, empty when there is nothing but spaces and tabs.
std::string_view trimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// ---------------------------------------------------------------------------------------------
// Dates

class DateTimeWriter
{
public:
    // Splits the value once, so that nested formats written later reuse the same parts. The
    // settings are kept by reference and must outlive the writer.
    DateTimeWriter(TDateTime value, const TFormatSettings& fs) : m_fs(fs)
    {
        DecodeDate(value, m_year, m_month, m_day);
        DecodeTime(value, m_hour, m_minute, m_second, m_ms);
        m_dayOfWeek = DayOfWeek(value);
    }

    // Moves the text out, so call it once, after the last write.
    std::string take() { return std::move(m_out); }

    // Appends to m_out from left to right. Tokens that stand for a whole format come back here
    // through writeToken with depth + 1, so their text lands in place within the outer pattern.
    void write(std::string_view pattern, int depth = 0)
    {
        // The locale's own formats are written with this writer too; a format that names itself
        // ("c" inside the short date) must not recurse for ever.
        if (depth > 2) {
            // Depth 0 is the caller's pattern and depths 1 and 2 are nested formats; a format
            // nested deeper adds nothing.
            return;
        }
        // Remembers the last run of letters. Quotes, separators and other characters leave it
        // alone, so the mm of "hh:mm" still sees the hour before it. A nested format starts with
        // its own, empty one.
        char lastToken = 0;
        std::size_t i = 0;
        while (i < pattern.size()) {
            const char c = pattern[i];
            if (isQuote(c)) {
                m_out += quotedText(pattern, i);
                i = skipQuoted(pattern, i);
                continue;
            }
            if (c == '/' || c == ':') {
                m_out += c == '/' ? m_fs.dateSeparator : m_fs.timeSeparator;
                ++i;
                continue;
            }
            // Takes in digits, blanks, punctuation and the bytes of UTF-8 characters, which are
            // copied one by one.
            if (!isAsciiLetter(c)) {
                m_out += c;
                ++i;
                continue;
            }
            const char token = upper(c);
            if (token == 'A') {
                // Handled ahead of the run count below, because the marker is made of different
                // letters and its length comes from the match. It also ends the hour context: in
                // "h am/pm mm" the mm is the month.
                i += writeAmPm(pattern.substr(i));
                lastToken = token;
                continue;
            }
            std::size_t count = 1;
            // A token is a run of one letter in either case, so "Dd" counts as two.
            while (i + count < pattern.size() && upper(pattern[i + count]) == token) {
                ++count;
            }
            // Minutes are recorded as 'N', not 'H', so a single run of m is taken after an hour:
            // in "hh:mm mm" the second mm is the month.
            const bool minutes = token == 'M' && lastToken == 'H';
            writeToken(minutes ? 'N' : token, count, pattern, i, depth);
            lastToken = minutes ? 'N' : token;
            i += count;
        }
    }

private:
    void writeToken(char token, std::size_t count, std::string_view pattern, std::size_t at,
                    int depth)
    {
        switch (token) {
        case 'Y':
            // One or two letters give the year within its century, 2005 as 05; three or more give
            // four digits.
            appendPadded(m_out, count <= 2 ? m_year % 100 : m_year, count <= 2 ? 2 : 4);
            break;
        case 'M':
            if (count <= 2) {
                // The run length is the padding width: March is 3 with "m" and 03 with "mm".
                appendPadded(m_out, m_month, static_cast<int>(count));
            } else {
                m_out += count == 3 ? m_fs.shortMonthNames[m_month - 1]
                                    : m_fs.longMonthNames[m_month - 1];
            }
            break;
        case 'D':
            if (count <= 2) {
                appendPadded(m_out, m_day, static_cast<int>(count));
            } else if (count == 3) {
                // The name arrays start at index 0 with Sunday, so this relies on a day number
                // from 1 for Sunday to 7 for Saturday.
                m_out += m_fs.shortDayNames[m_dayOfWeek - 1];
            } else if (count == 4) {
                m_out += m_fs.longDayNames[m_dayOfWeek - 1];
            } else {
                // Five letters pick the short date, six or more the long one.
                write(count == 5 ? m_fs.shortDateFormat : m_fs.longDateFormat, depth + 1);
            }
            break;
        case 'H': {
            int hour = m_hour;
            // The marker comes after the hour in the pattern, so the rest has to be searched
            // before the hour can be written.
            if (twelveHourClock(pattern.substr(at + count))) {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                hour = hour % 12 == 0 ? 12 : hour % 12;
            }
            appendPadded(m_out, hour, count == 1 ? 1 : 2);
            break;
        }
        case 'N':
            appendPadded(m_out, m_minute, count == 1 ? 1 : 2);
            break;
        case 'S':
            appendPadded(m_out, m_second, count == 1 ? 1 : 2);
            break;
        case 'Z':
            // "z" writes 7 milliseconds as 7; two or more letters pad to three digits, 007.
            appendPadded(m_out, m_ms, count == 1 ? 1 : 3);
            break;
        case 'T':
            write(count == 1 ? m_fs.shortTimeFormat : m_fs.longTimeFormat, depth + 1);
            break;
        case 'C':
            write(m_fs.shortDateFormat, depth + 1);
            // The milliseconds count too: a value one millisecond past midnight still gets its
            // time, shown as 00:00:00 by the default long time format.
            if (m_hour != 0 || m_minute != 0 || m_second != 0 || m_ms != 0) {
                m_out += ' ';
                write(m_fs.longTimeFormat, depth + 1);
            }
            break;
        default: // a letter that is no token stands for itself
            // Copies from the pattern rather than from token, which is upper case, so the letters
            // keep their own case.
            m_out.append(pattern.substr(at, count));
            break;
        }
    }

    //! Writes "am/pm" or "a/p" (in the pattern's own letter case) and returns its length; any
    //! other 'a' is a literal.
    std::size_t writeAmPm(std::string_view rest)
    {
        // Noon counts as pm and midnight as am, by the 24-hour value and not by the hour shown.
        const bool pm = m_hour >= 12;
        if (startsWithNoCase(rest, "am/pm")) {
            // In "am/pm" the text at offset 0 is "am" and at offset 3 "pm"; copying it from the
            // pattern makes "AM/PM" write PM.
            m_out.append(rest.substr(pm ? 3 : 0, 2));
            return 5;
        }
        if (startsWithNoCase(rest, "a/p")) {
            m_out += rest[pm ? 2 : 0];
            return 3;
        }
        m_out += rest[0];
        return 1;
    }

    //! Whether an am/pm marker follows before the next hour token.
    static bool twelveHourClock(std::string_view rest)
    {
        for (std::size_t i = 0; i < rest.size();) {
            if (isQuote(rest[i])) {
                i = skipQuoted(rest, i);
                continue;
            }
            const char u = upper(rest[i]);
            if (u == 'H') {
                // A later hour token claims the markers after it: in "hh:nn - hh:nn am/pm" the
                // first hour stays on the 24-hour clock and the second uses twelve hours.
                return false;
            }
            if (u == 'A' && (startsWithNoCase(rest.substr(i), "am/pm") ||
                             startsWithNoCase(rest.substr(i), "a/p"))) {
                return true;
            }
            ++i;
        }
        return false;
    }

    static bool startsWithNoCase(std::string_view s, std::string_view prefix)
    {
        if (s.size() < prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (upper(s[i]) != upper(prefix[i])) {
                return false;
            }
        }
        return true;
    }

    const TFormatSettings& m_fs;
    std::string m_out;
    int m_year = 0, m_month = 0, m_day = 0, m_dayOfWeek = 0;
    int m_hour = 0, m_minute = 0, m_second = 0, m_ms = 0;
};

// ---------------------------------------------------------------------------------------------
// Numbers

//! A finite non-negative number as decimal digits: value = 0.digits x 10^point, i.e. the first
//! `point` digits are the integer part. No leading or trailing zero digits; zero has no digits.
struct Decimal
{
    // 1234.5 is held as "12345" with point 4, and 0.05 as "5" with point -1. isZero and the
    // rounding rely on the absence of trailing zeros.
    std::string digits;
    int point = 0;

    bool isZero() const { return digits.empty(); }

    //! Digit at position p from the decimal point: p >= 0 is the integer digit of weight 10^p,
    //! p < 0 the fraction digit of weight 10^p.
    char digitAt(int p) const
    {
        // For 1234.5, position 0 gives index 3, the digit 4, and position -1 gives index 4, the
        // digit 5. Positions outside the stored digits read as '0', which supplies the padding on
        // both sides.
        const int index = point - 1 - p;
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
    }

    //! Keeps `count` digits from the start, rounding half away from zero.
    void keepDigits(int count)
    {
        if (count >= static_cast<int>(digits.size())) {
            return;
        }
        // A negative count means that the value is below a tenth of the last shown place, so it
        // rounds to zero: 0.004 with one decimal has point -2 and count -1. A count of 0 can still
        // round up: 0.05 with one decimal becomes 0.1.
        if (count < 0) {
            digits.clear();
            return;
        }
        // The first dropped digit alone decides the rounding, and it must be read before resize
        // removes it.
        const bool up = digits[count] >= '5';
        digits.resize(count);
        if (up) {
            int i = count - 1;
            // Carries through the nines. "9996" cut to three digits becomes "000", then gets a
            // leading 1 and a point one higher, and the loop below trims it to "1".
            for (; i >= 0 && digits[i] == '9'; --i) {
                digits[i] = '0';
            }
            if (i >= 0) {
                ++digits[i];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
        // Restores the rule of no trailing zeros, which rounding can break: "1004" cut to three
        // digits leaves "100" and ends as "1".
        while (!digits.empty() && digits.back() == '0') {
            digits.pop_back();
        }
    }

    // The kept digits are the integer part plus the decimals. 1.005 is "1005" with point 1, so two
    // decimals keep three digits, and the dropped 5 makes them "101".
    void roundToDecimals(int decimals) { keepDigits(point + decimals); }
};

//! The shortest decimal digits that read back as |value|: rounding these, rather than the
//! binary value, makes 1.005 with two decimals 1,01 as the user who typed it expects.
Decimal toDecimal(double value)
{
    Decimal d;
    // Negative zero compares equal as well, so it gets no digits either; the sign is left to the
    // caller.
    if (value == 0) {
        return d;
    }
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string_view text(buf, end - buf);
    const auto e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (isDigit(c)) {
            d.digits += c;
        }
    }
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the '+' of "e+03" is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(),
                    exponent);
    // Scientific form has one digit before its point, while Decimal has none, hence the one more:
    // 1.2345e+03 has exponent 3 and point 4.
    d.point = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    return d;
}

std::string nonFiniteText(double value)
{
    // NaN is tested first because its comparison with 0 is false, which would make it read as INF.
    return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
}

//! What one section of a number pattern asks for.
struct NumberSection
{
    std::string_view text;
    int integerPlaceholders = 0;
    int minIntegerDigits = 0; //!< from the first '0' before the decimal point
    int decimals = 0;         //!< placeholders after the decimal point
    int minDecimals = 0;      //!< up to the last '0' after the decimal point
    bool hasPoint = false;
    bool thousands = false;
    bool scientific = false;

    // Measures the section in one pass before digits are written, since the writer needs the
    // totals at its first placeholder. NumberWriter walks the same text again, so both must treat
    // quotes, exponents and points alike. The text is a view, and the pattern must outlive the
    // section.
    explicit NumberSection(std::string_view section) : text(section)
    {
        int firstZero = -1;
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (isQuote(c)) {
                i = skipQuoted(text, i);
                continue;
            }
            // The zeros after the sign give the exponent's width and are skipped, or "0.00E+00"
            // would count four decimals instead of two. A second exponent mark is read as ordinary
            // characters, as in the writer.
            if (exponentAt(text, i) && !scientific) {
                scientific = true;
                i += 2;
                while (i < text.size() && text[i] == '0') {
                    ++i;
                }
                continue;
            }
            if (c == '0' || c == '#') {
                if (hasPoint) {
                    ++decimals;
                    if (c == '0') {
                        minDecimals = decimals;
                    }
                } else {
                    if (c == '0' && firstZero < 0) {
                        firstZero = integerPlaceholders;
                    }
                    ++integerPlaceholders;
                }
            } else if (c == '.') {
                hasPoint = true;
            } else if (c == ',' && !hasPoint) {
                // One comma anywhere before the point turns grouping on for the whole integer
                // part; its place does not matter.
                thousands = true;
            }
            ++i;
        }
        // Placeholders from the first '0' on are compulsory, even a later '#': "#,##0" has 4
        // placeholders with the first zero at index 3, so 1 digit, while "0##" asks for 3.
        minIntegerDigits = firstZero < 0 ? 0 : integerPlaceholders - firstZero;
    }

    static bool exponentAt(std::string_view s, std::size_t i)
    {
        // Without a sign after it, the letter is a plain literal.
        return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() &&
               (s[i + 1] == '+' || s[i + 1] == '-');
    }
};

// Walks the section's text once, replacing placeholders by digits and copying literals in place.
// It keeps references to the section and the settings, which must stay alive during write.
class NumberWriter
{
public:
    NumberWriter(const NumberSection& section, const TFormatSettings& fs)
        : m_section(section), m_fs(fs)
    {
    }

    //! Writes an already rounded magnitude (and its exponent in scientific form).
    std::string write(const Decimal& value, int exponent)
    {
        m_value = value;
        m_exponent = exponent;
        // Below 1 the point is zero or negative, so the compulsory digits decide: 0.5 shows no
        // integer digit with "#.##" and a 0 with "0.##".
        m_integerDigits = std::max(m_value.point, m_section.minIntegerDigits);
        if (m_value.isZero()) {
            m_integerDigits = m_section.minIntegerDigits;
        }
        m_shownDecimals = m_section.minDecimals;
        // Searches back from the last placeholder for a non-zero digit, but not below the
        // compulsory decimals: 1.25 with "0.0##" shows two, and 1 shows one.
        for (int k = m_section.decimals; k > m_shownDecimals; --k) {
            if (m_value.digitAt(-k) != '0') {
                m_shownDecimals = k;
                break;
            }
        }

        const std::string_view text = m_section.text;
        const bool integerAtPoint = m_section.integerPlaceholders == 0;
        // With neither an integer placeholder nor a point there is no place for the number, so it
        // goes ahead of the literals: 5 with " kg" gives "5 kg".
        if (integerAtPoint && !m_section.hasPoint) {
            writeIntegerDigits(m_integerDigits - 1);
        }
        int placeholder = 0; // integer placeholders seen
        int decimal = 0;     // fraction placeholders seen
        bool afterPoint = false;
        bool exponentDone = false;
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (isQuote(c)) {
                m_out += quotedText(text, i);
                i = skipQuoted(text, i);
                continue;
            }
            if (!exponentDone && NumberSection::exponentAt(text, i)) {
                exponentDone = true;
                i = writeExponent(i);
                continue;
            }
            if (c == '0' || c == '#') {
                if (afterPoint) {
                    ++decimal;
                    // Placeholders past the last shown decimal write nothing, which drops the
                    // trailing zeros of '#'.
                    if (decimal <= m_shownDecimals) {
                        m_out += m_value.digitAt(-decimal);
                    }
                } else {
                    // The first placeholder also takes the digits that exceed the pattern.
                    const int position = m_section.integerPlaceholders - 1 - placeholder;
                    // With "#0" and 1234 the first placeholder writes positions 3 to 1, "123", and
                    // the second writes "4". One position per placeholder keeps inner literals in
                    // place: "00-00" gives 12-34.
                    writeIntegerDigits(placeholder == 0 ? m_integerDigits - 1 : position, position);
                    ++placeholder;
                }
            } else if (c == '.') {
                // A second point in the section writes nothing.
                if (!afterPoint) {
                    afterPoint = true;
                    if (integerAtPoint) {
                        writeIntegerDigits(m_integerDigits - 1);
                    }
                    // Leaves no bare separator behind: 5 with "0.##" is "5".
                    if (m_shownDecimals > 0) {
                        m_out += m_fs.decimalSeparator;
                    }
                }
            } else if (c != ',') {
                // Commas are dropped here, since writeIntegerDigits places the separators by digit
                // position.
                m_out += c;
            }
            ++i;
        }
        return std::move(m_out);
    }

private:
    //! Integer digits from position `from` down to `to` (0 = units), those present only.
    void writeIntegerDigits(int from, int to = 0)
    {
        for (int p = from; p >= to; --p) {
            // A '#' with no digit to show is passed over along with its separator, so 5 with
            // "#,##0" does not start with a stray one.
            if (p >= m_integerDigits) {
                continue;
            }
            m_out += m_value.digitAt(p);
            // The separator follows digits whose position is a multiple of three, except the
            // units: in 1234 it comes after the 1, at position 3.
            if (m_section.thousands && p > 0 && p % 3 == 0) {
                m_out += m_fs.thousandSeparator;
            }
        }
    }

    // Expects i at an exponent mark with its sign, and returns the index past the zeros that
    // follow. "E+" shows both signs, "E-" a minus alone.
    std::size_t writeExponent(std::size_t i)
    {
        const std::string_view text = m_section.text;
        m_out += text[i];
        if (m_exponent < 0) {
            m_out += '-';
        } else if (text[i + 1] == '+') {
            m_out += '+';
        }
        i += 2;
        int width = 0;
        while (i < text.size() && text[i] == '0') {
            ++width;
            ++i;
        }
        // The zeros set a minimum width between 1 and 4: 1234.5 with "0.00E+00" ends in E+03.
        appendPadded(m_out, std::abs(m_exponent), std::min(std::max(width, 1), 4));
        return i;
    }

    const NumberSection& m_section;
    const TFormatSettings& m_fs;
    std::string m_out;
    Decimal m_value;
    int m_exponent = 0;
    int m_integerDigits = 0;
    int m_shownDecimals = 0;
};

//! The sections "positive;negative;zero" of a number pattern; a fourth one is ignored.
std::vector<std::string_view> splitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    std::size_t i = 0;
    // Yields at least one section, since the end of the pattern also closes one; FormatFloat
    // relies on that when it takes the first. Semicolons inside quotes do not split.
    while (sections.size() < 3) {
        if (i == pattern.size() || pattern[i] == ';') {
            sections.push_back(pattern.substr(start, i - start));
            if (i == pattern.size()) {
                break;
            }
            start = ++i;
        } else if (isQuote(pattern[i])) {
            i = skipQuoted(pattern, i);
        } else {
            ++i;
        }
    }
    return sections;
}

//! Rounds |value| as the section shows it; returns the exponent of the scientific form.
int roundFor(const NumberSection& section, Decimal& value)
{
    if (!section.scientific) {
        value.roundToDecimals(section.decimals);
        return 0;
    }
    if (value.isZero()) {
        return 0;
    }
    const int integerDigits = std::max(section.integerPlaceholders, 1);
    value.keepDigits(integerDigits + section.decimals);
    // Has to come after the rounding, since a carry raises the point: 9.996 with "0.00E+00"
    // becomes digit 1 with point 2, so exponent 1 and the text 1,00E+01.
    const int exponent = value.point - integerDigits;
    value.point = integerDigits;
    return exponent;
}

// ---------------------------------------------------------------------------------------------
// Reading numbers and dates

//! The number a user typed, or nothing when the text is not one.
std::optional<double> parseNumber(std::string_view text, const TFormatSettings& fs)
{
    std::string_view s = trimBlanks(text);
    std::string plain; // the number in the form from_chars reads
    std::size_t i = 0;
    // The minus is copied, while the plus is dropped because from_chars refuses a leading one.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    // Integer part: digits, grouped by thousands separators in groups of three when grouped.
    int digits = 0;
    int group = 0;
    bool grouped = false;
    // Decimal magnitude of the mantissa: integer digits after leading zeros, or minus the zeros
    // that open the fraction; tells an underflow from an overflow.
    long long magnitude = 0;
    bool significant = false;
    for (; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            plain += s[i];
            ++digits;
            ++group;
            significant = significant || s[i] != '0';
            magnitude += significant;
        } else if (s[i] == fs.thousandSeparator && s[i] != fs.decimalSeparator) {
            // The first group may have one to three digits, those after it exactly three:
            // "1.234.567" passes, "1234.567" and "12.34.567" do not. When both separators are the
            // same character, it is read as the decimal one.
            if (group == 0 || (grouped ? group != 3 : group > 3)) {
                return std::nullopt;
            }
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    // "0.500" is more likely a decimal typed with the wrong key than five hundred.
    const bool leadingZero = digits > 0 && plain[plain.front() == '-'] == '0';
    // The loop checks a group when a separator closes it, so the last one is checked here: "1.23"
    // leaves group at 2 and is refused.
    if (grouped && (group != 3 || leadingZero)) {
        return std::nullopt;
    }
    if (i < s.size() && s[i] == fs.decimalSeparator) {
        // from_chars expects a point whatever the locale's separator is.
        plain += '.';
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            plain += s[i];
            ++digits;
            significant = significant || s[i] != '0';
            // Counts the zeros that open the fraction while no other digit has come: "0,001" ends
            // at -2.
            magnitude -= !significant;
        }
    }
    // Digits on one side of the separator are enough, so ",5" and "5," pass, while a lone sign or
    // separator does not.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            plain += s[i++];
        }
        const bool negativeExponent = plain.back() == '-';
        const std::size_t first = i;
        long long exponent = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            plain += s[i];
            // The cap keeps a long run of exponent digits from overflowing this estimate; plain
            // still receives them unchanged.
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1'000'000LL);
        }
        if (i == first) {
            return std::nullopt;
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // from_chars reports the same error for both ends of the range, so the magnitude decides:
    // "1e400" gives 401 and is refused, "1e-400" gives -399 and becomes zero.
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero; too large to hold is refused.
        if (magnitude > 0) {
            return std::nullopt;
        }
        return 0.0;
    }
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

//! Positions of day, month and year in the short date format (default day, month, year).
std::array<char, 3> dateOrder(std::string_view format)
{
    std::array<char, 3> order{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < format.size() && n < 3;) {
        if (isQuote(format[i])) {
            i = skipQuoted(format, i);
            continue;
        }
        const char u = upper(format[i++]);
        // Takes the first appearance of each letter, so "yyyy-mm-dd" gives Y, M, D. Quoted text
        // was skipped above, or the d of 'de' would count as a day.
        if ((u == 'D' || u == 'M' || u == 'Y') &&
            std::find(order.begin(), order.begin() + n, u) == order.begin() + n) {
            order[n++] = u;
        }
    }
    // A format that lacks one of the three is dropped as a whole, not completed.
    return n == 3 ? order : std::array<char, 3>{'D', 'M', 'Y'};
}

} // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TFormatSettings& fs)
{
    DateTimeWriter writer(value, fs);
    writer.write(pattern.empty() ? std::string_view("c") : pattern);
    return writer.take();
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    if (pattern.empty()) {
        return FloatToStr(value, fs);
    }
    const std::vector<std::string_view> texts = splitSections(pattern);
    const bool negative = std::signbit(value);
    // The negative section brings its own sign: -5 with "0;(0)" gives (5). When that section is
    // empty, the first one is used with a minus in front.
    const bool negativeSection = negative && texts.size() > 1 && !texts[1].empty();

    NumberSection section(negativeSection ? texts[1] : texts[0]);
    Decimal magnitude = toDecimal(value);
    int exponent = roundFor(section, magnitude);
    // Tested after rounding, so that -0.004 with "0.00" shows as 0,00 and not as -0,00.
    if (magnitude.isZero()) {
        // A value that shows as zero takes the zero section, or the first one, without a sign.
        section = NumberSection(texts.size() > 2 && !texts[2].empty() ? texts[2] : texts[0]);
        magnitude = Decimal{};
        exponent = 0;
        return NumberWriter(section, fs).write(magnitude, exponent);
    }
    std::string text = NumberWriter(section, fs).write(magnitude, exponent);
    return negative && !negativeSection ? "-" + text : text;
}

std::string FloatToStr(double value, const TFormatSettings& fs)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    char buf[64];
    // Fifteen significant digits, as users read numbers: 0.1 + 0.2 shows as 0,3. Packets keep
    // the exact value; this text is for people.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value == 0 ? 0.0 : value, // no "-0"
                                   std::chars_format::general, 15);
    std::string text(buf, end);
    // to_chars writes '.' and 'e' in every locale. No thousands separators are added.
    for (char& c : text) {
        if (c == '.') {
            c = fs.decimalSeparator;
        } else if (c == 'e') {
            c = 'E';
        }
    }
    return text;
}

bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs)
{
    const std::optional<double> value = parseNumber(text, fs);
    // On failure the caller's result keeps its old value.
    if (value) {
        result = *value;
    }
    return value.has_value();
}

double StrToFloat(std::string_view text, const TFormatSettings& fs)
{
    double value = 0;
    if (!TryStrToFloat(text, value, fs)) {
        throw EConvertError("'" + std::string(text) + "' não é um valor numérico válido.");
    }
    return value;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.shortDateFormat, value, fs);
}

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs)
{
    const std::string_view s = trimBlanks(text);
    std::array<int, 3> parts{};
    std::array<std::size_t, 3> lengths{};
    std::size_t n = 0;
    // Runs one step past the last character, so that the end of the text closes the third part as
    // a separator does.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && isDigit(s[i])) {
            // Checking n first keeps a fourth part, as in "1/2/3/4", out of the arrays; the limit
            // of four digits keeps the sums small.
            if (n == 3 || ++lengths[n] > 4) {
                return false;
            }
            parts[n] = parts[n] * 10 + (s[i] - '0');
        } else if (i == s.size() || s[i] == fs.dateSeparator) {
            // Refuses empty parts, as in "1//2026", and a separator after the third part. An empty
            // text fails here too.
            if (n == 3 || lengths[n] == 0) {
                return false;
            }
            ++n;
        } else {
            return false;
        }
    }
    if (n != 3) {
        return false;
    }
    int day = 0, month = 0, year = 0;
    const std::array<char, 3> order = dateOrder(fs.shortDateFormat);
    for (std::size_t k = 0; k < 3; ++k) {
        if (order[k] == 'D') {
            day = parts[k];
        } else if (order[k] == 'M') {
            month = parts[k];
        } else {
            year = parts[k];
            // Goes by the digits typed, not by the value: "26" is 2026 and "50" is 1950, but
            // "0026" stays year 26.
            if (lengths[k] <= 2) {
                year += year < 50 ? 2000 : 1900;
            }
        }
    }
    // Up to here the form alone was checked; whether the day exists in that month is left to
    // TryEncodeDate.
    return TryEncodeDate(year, month, day, result);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs)
{
    TDateTime value = 0;
    if (!TryStrToDate(text, value, fs)) {
        throw EConvertError("'" + std::string(text) + "' não é uma data válida.");
    }
    return value;
}

} // namespace platform
