/*
 * Checks edit masks in both directions: a stored value is laid out for display, and display text
 * is reduced to the value to store. A mask has up to three fields split by semicolons: the
 * positions, whether literals are stored, and the character shown in empty positions.
 * FormatMaskText covers display from a mask string, while TEditMask is tested for storing, for the
 * round trip, and for the parsed positions that decide which characters are accepted and how their
 * case changes.
 */
#include "editmask.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Shared by the two directions: value is the stored text and expected the shown text when
// formatting, and the other way round when storing.
struct MaskCase
{
    const char* name;
    const char* mask;
    const char* value;
    const char* expected;
};

// With 0 in the second field the punctuation is shown but not stored: 12.345.678/0001-90 is kept
// as 14 digits, though the mask has 18 positions.
constexpr const char* kCompany = "99.999.999/9999-99;0;_";
constexpr const char* kPerson = "999.999.999-99;0;_";

} // namespace

TEST(FormatMaskText, Masks)
{
    // Values are placed by code point: "Ação" has 4 code points in 6 bytes, so six positions leave
    // two blanks, where a byte count would leave none. A leading '!' fills from the right, so 1234
    // in !99.999 becomes _1.234. A backslash turns the next mask character into a literal, '_' in
    // the mask shows as a space, and "<>" ends a case change.
    const std::vector<MaskCase> cases = {
        {"region code", "999;0; ", "123", "123"},
        {"short region code", "999;0; ", "12", "12 "},
        {"characters beyond the mask dropped", "999;0; ", "12345", "123"},
        {"branch code upper-cased", ">aaaa;0; ", "ab1", "AB1 "},
        {"company number", kCompany, "12345678000190", "12.345.678/0001-90"},
        {"short company number", kCompany, "123", "12.3__.___/____-__"},
        {"company number already formatted", kCompany, "12.345.678/0001-90", "12.345.678/0001-90"},
        {"personal number", kPerson, "12345678909", "123.456.789-09"},
        {"empty value", kPerson, "", "___.___.___-__"},
        {"product code", "99.999.999;0;_", "12345678", "12.345.678"},
        {"'!' puts a short value last", "!99999;0; ", "123", "  123"},
        {"'!' with a full value", "!99999;0; ", "12345", "12345"},
        {"'!' with literals", "!99.999;0;_", "1234", "_1.234"},
        {"empty mask", "", "qualquer ;texto", "qualquer ;texto"},
        {"value holding the literals", "99/99/9999;1;_", "18/12/2026", "18/12/2026"},
        {"literals inserted when missing", "99/99/9999;1;_", "18122026", "18/12/2026"},
        {"space is an empty position", "99/99/9999;1;_", "1 /12", "1_/12/____"},
        {"default fields", "999", "1", "1__"},
        {"escaped mask character", "\\A99;0;_", "12", "A12"},
        {"blank literal", "99_99;0;*", "1234", "12 34"},
        {"code points, not bytes", "cccccc;0;*", "Ação", "Ação**"},
        {"accented letters upper-cased", ">cccc;0;_", "ação", "AÇÃO"},
        {"lower-case", "<llll;0;_", "ABÇD", "abçd"},
        {"case switched off", ">l<>l;0;_", "ab", "Ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatMaskText(c.mask, c.value), c.expected) << c.name;
    }
}

TEST(TEditMask, StoredText)
{
    // With literals dropped, empty positions vanish from the stored text. With literals kept, they
    // turn into spaces instead, so that the later digits keep their places: "__/__/____" is stored
    // as "  /  /    ". An empty mask leaves the text alone, outer blanks included.
    const std::vector<MaskCase> cases = {
        {"region code", "999;0; ", "12 ", "12"},
        {"empty region code", "999;0; ", "   ", ""},
        {"branch code upper-cased", ">aaaa;0; ", "ab1 ", "AB1"},
        {"company number", kCompany, "12.345.678/0001-90", "12345678000190"},
        {"short company number", kCompany, "12.3__.___/____-__", "123"},
        {"'!' leading blanks", "!99999;0; ", "  123", "123"},
        {"literals kept", "99/99/9999;1;_", "18/12/2026", "18/12/2026"},
        {"empty positions keep the layout", "99/99/9999;1;_", "__/__/____", "  /  /    "},
        {"short text", kPerson, "123", "123"},
        {"code points, not bytes", "cccccc;0;*", "Ação**", "Ação"},
        {"empty mask", "", "  x ", "  x "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TEditMask(c.mask).storedText(c.value), c.expected) << c.name;
    }
}

TEST(TEditMask, StoredTextReversesDisplayText)
{
    // The values are already in stored form, since a lower-case "ab1" would come back as "AB1". A
    // short one shows that blanks are removed again: 1234 becomes 12.34_.___/____-__ and then
    // 1234.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"999;0; ", "12"},
        {">aaaa;0; ", "AB1"},
        {kCompany, "12345678000190"},
        {kCompany, "1234"},
        {kPerson, "12345678909"},
        {"!99999;0; ", "123"},
        {"99/99/9999;1;_", "18/12/2026"},
    };
    for (const auto& [mask, value] : cases) {
        const TEditMask m(mask);
        EXPECT_EQ(m.storedText(m.displayText(value)), value) << mask << " " << value;
    }
}

TEST(TEditMask, ParsesFieldsAndPositions)
{
    // '>' sets the case of the positions after it and takes no position itself, so five mask
    // characters give four positions.
    const TEditMask branch(">aaaa;0; ");
    EXPECT_FALSE(branch.saveLiterals());
    EXPECT_EQ(branch.blank(), U' ');
    ASSERT_EQ(branch.positions().size(), 4u);
    EXPECT_EQ(branch.positions()[0].kind, TEditMask::Kind::LetterOrDigit);
    EXPECT_EQ(branch.positions()[0].letterCase, TEditMask::Case::Upper);
    EXPECT_FALSE(branch.positions()[0].required);

    const TEditMask company(kCompany);
    ASSERT_EQ(company.positions().size(), 18u);
    EXPECT_EQ(company.positions()[2].kind, TEditMask::Kind::Literal);
    EXPECT_EQ(company.positions()[2].literal, U'.');
    EXPECT_EQ(company.blank(), U'_');

    // Without the extra fields, literals are saved and '_' is the blank. '0' makes a position
    // required, while 'a' above leaves it optional.
    const TEditMask defaults("00");
    EXPECT_TRUE(defaults.saveLiterals());
    EXPECT_EQ(defaults.blank(), U'_');
    EXPECT_TRUE(defaults.positions()[0].required);

    EXPECT_TRUE(TEditMask("").isEmpty());
    // The extra fields do not count: a mask without positions is empty whatever follows the first
    // semicolon.
    EXPECT_TRUE(TEditMask(";0;_").isEmpty());
}

TEST(TEditMask, AcceptsCharactersByKind)
{
    struct Case
    {
        const char* mask;
        std::size_t position;
        char32_t c;
        bool expected;
    };
    // A literal position accepts only its own character, as "9-9" shows at position 1. A position
    // past the end of the mask accepts nothing, so a caller may ask about it without checking the
    // length first.
    const std::vector<Case> cases = {
        {"L", 0, U'a', true},  {"L", 0, U'ç', true},   {"L", 0, U'1', false},
        {"l", 0, U'-', false}, {"A", 0, U'1', true},   {"A", 0, U'Ã', true},
        {"A", 0, U'-', false}, {"C", 0, U'-', true},   {"0", 0, U'5', true},
        {"9", 0, U'a', false}, {"#", 0, U'-', true},   {"#", 0, U'+', true},
        {"#", 0, U'x', false}, {"9-9", 1, U'-', true}, {"9-9", 1, U'x', false},
        {"9", 1, U'1', false},
    };
    for (const auto& c : cases) {
        // The cast prints the code point as a number, because a char32_t has no readable stream
        // output.
        EXPECT_EQ(TEditMask(c.mask).accepts(c.position, c.c), c.expected)
            << c.mask << " at " << c.position << ": " << static_cast<unsigned>(c.c);
    }
    EXPECT_EQ(TEditMask(">a").applyCase(0, U'é'), U'É');
    EXPECT_EQ(TEditMask("<a").applyCase(0, U'Ç'), U'ç');
    EXPECT_EQ(TEditMask("a").applyCase(0, U'x'), U'x');
}
