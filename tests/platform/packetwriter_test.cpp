/*
 * Drives a writer that streams a table as JSON text and checks what ends up in the output string.
 * A writer is given that string and the field list, then takes beginRow, one value per field in
 * field order, endRow, and finish after the last row. The tests that compare text read the string
 * after finish, while the refusal tests stop inside a row and expect EDatabaseError. Shared rules
 * run through the cases: sizes count characters, bad UTF-8 is refused, and numbers match
 * std::to_chars.
 */
#include "errors.h"
#include "packetwriter.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// Tests rely on the text column coming first and on there being five fields. The size 4 limits the
// text; the other types carry 0, and the expected header shows no size for them.
std::vector<TPacketField> itemFields()
{
    return {{"CDFILIAL", TFieldType::String, 4},
            {"VRPRECUNIITM", TFieldType::Float, 0},
            {"NRSEM", TFieldType::Integer, 0},
            {"DTINIVALITM", TFieldType::DateTime, 0},
            {"ATIVO", TFieldType::Boolean, 0}};
}

} // namespace

TEST(PacketWriter, WritesFieldsRowsAndNulls)
{
    std::string out;
    TPacketWriter w(out, itemFields());
    w.beginRow();
    w.writeString("0001");
    w.writeFloat(12.5);
    w.writeInteger(-3);
    w.writeDateTime(46000.5);
    w.writeBoolean(true);
    w.endRow();
    w.beginRow();
    // A null takes the place of a value in a column of each type, and written without quotes it
    // stays distinct from an empty text.
    for (int i = 0; i < 5; ++i) {
        w.writeNull();
    }
    w.endRow();
    w.finish();
    EXPECT_EQ(out, R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},)"
                   R"({"name":"VRPRECUNIITM","type":"float"},{"name":"NRSEM","type":"integer"},)"
                   R"({"name":"DTINIVALITM","type":"datetime"},{"name":"ATIVO","type":"boolean"}],)"
                   R"("rows":[["0001",12.5,-3,46000.5,true],[null,null,null,null,null]]})");
}

TEST(PacketWriter, EscapesTextsAndCountsCharactersNotBytes)
{
    std::string out;
    TPacketWriter w(out, {{"NM", TFieldType::String, 4}});
    w.beginRow();
    w.writeString("Açaí"); // 4 characters, 6 bytes
    w.endRow();
    w.beginRow();
    w.writeString("\"\\\n\x01");
    w.endRow();
    w.finish();
    EXPECT_EQ(out, "{\"fields\":[{\"name\":\"NM\",\"type\":\"string\",\"size\":4}],"
                   "\"rows\":[[\"Açaí\"],[\"\\\"\\\\\\n\\u0001\"]]}");
}

// Texts are looked at a machine word at a time (the last word overlapping the one before):
// an escape, a multi-byte character or a bad byte at any position of a text of any length
// must still be seen.
TEST(PacketWriter, TextsOfEveryLengthWithASpecialCharacterAnywhere)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    struct Insert
    {
        const char* name;
        std::string bytes;
        std::string json; // as written; empty: the text must be refused as not UTF-8
    };
    const Insert inserts[] = {
        {"quote", "\"", "\\\""},        {"backslash", "\\", "\\\\"},
        {"control", "\x1f", "\\u001f"}, {"newline", "\n", "\\n"},
        {"two-byte", "ç", "ç"},         {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"DEL", "\x7f", "\x7f"},        {"stray continuation", "\x80", ""},
        {"truncated", "\xE2\x82", ""},  {"surrogate", "\xED\xA0\x80", ""},
    };
    // Lengths run from 0 to 20 and the insertion point goes from before the first letter to after
    // the last, so short texts and texts longer than two 8-byte words are both met.
    for (std::size_t length = 0; length <= letters.size(); ++length) {
        const std::string plain = letters.substr(0, length);
        for (const Insert& in : inserts) {
            for (std::size_t at = 0; at <= plain.size(); ++at) {
                std::string text = plain.substr(0, at) + in.bytes + plain.substr(at);
                std::string out;
                // With length 20 and "ç" inserted, the text has 21 characters in 22 bytes: a
                // writer that counted bytes against this size would refuse it.
                const int size = static_cast<int>(length) + 1; // exactly the characters
                TPacketWriter w(out,
                                {{"NM", TFieldType::String, size}, {"NR", TFieldType::Float, 0}});
                w.beginRow();
                if (in.json.empty()) {
                    EXPECT_THROW(w.writeString(text), EDatabaseError) << in.name << " at " << at;
                    // The row stays open after the refusal, so this writer is dropped; the next
                    // round builds a new one on a new string.
                    continue;
                }
                w.writeString(text);
                // A value after the text shows that its closing quote and the comma are in the
                // right place; 1.0 comes out as a bare 1.
                w.writeFloat(1);
                w.endRow();
                w.finish();
                std::string expected = plain.substr(0, at) + in.json + plain.substr(at);
                EXPECT_NE(out.find("[[\"" + expected + "\",1]]"), std::string::npos)
                    << in.name << " at " << at << " of " << length << ": " << out;
            }
        }
        std::string out;
        // Here the size equals the number of letters, so the added "ç" is the one character that
        // does not fit. Length 0 is passed over, as it would give the text field a size of 0.
        TPacketWriter w(out, {{"NM", TFieldType::String, static_cast<int>(length)}});
        w.beginRow();
        if (length > 0) {
            EXPECT_THROW(w.writeString(plain + "ç"), EDatabaseError) << "one character too many";
        }
    }
}

// Numbers are written in std::to_chars's shortest form; the short cut for numbers of a few
// decimals must give the very same text, at its edges included.
TEST(PacketWriter, NumbersAsToCharsWritesThem)
{
    // Includes the switch between notations: to_chars takes the shorter form and prefers fixed on
    // a tie, so 10000 stays as it is while 100000 becomes 1e+05. Negative zero must keep its sign
    // as -0.
    std::vector<double> values = {
        0.0,         -0.0,    0.01, 0.1,     0.29,  1,       10000, 99999.99, 100000, -99999.99,
        1e5 - 0.005, 123.456, 1e-7, 1.0 / 3, 46372, 46372.5, 1e21,  -1e21,    5e-324, 1.7e308};
    // A step of 7 shares no factor with 100, so every pair of decimals turns up, on both sides of
    // zero.
    for (long long cents = -300000; cents <= 300000; cents += 7) {
        values.push_back(static_cast<double>(cents) / 100);
    }
    // Takes each cent from 99990.00 to 100010.00, across the point where the notation changes.
    for (long long cents = 9999000; cents <= 10001000; ++cents) {
        values.push_back(static_cast<double>(cents) / 100);
    }
    // Near zero the steps land on -27 millionths, which to_chars writes as -2.7e-05 because that
    // is shorter than -0.000027.
    for (long long millionths = -3000000; millionths <= 3000000; millionths += 997) {
        values.push_back(static_cast<double>(millionths) / 1000000); // 0.000997 to 3
    }
    for (double v : {110.13912, 44.79426, 99999.999999, 1234.5678901, 0.001, 0.00099999, 1e-6,
                     0.0015, 2.675, 46372.041666666664}) {
        values.push_back(v);
        values.push_back(-v);
    }
    std::string out, expected = "[";
    TPacketWriter w(out, {{"VR", TFieldType::Float, 0}});
    for (double v : values) {
        w.beginRow();
        w.writeFloat(v);
        w.endRow();
        char buf[32];
        // The expected text starts as a single "[", so a size above 1 means a row is already there
        // and a comma is due. to_chars adds no terminating null, hence the string is built up to
        // the returned pointer.
        expected += std::string(expected.size() > 1 ? ",[" : "[") +
                    std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr) + "]";
    }
    w.finish();
    // Skips the seven characters of "rows": so that the comparison starts at the bracket opening
    // the rows.
    EXPECT_EQ(out.substr(out.find("\"rows\":") + 7), expected + "]}");
}

TEST(PacketWriter, RefusesValuesThatDoNotFit)
{
    struct Case
    {
        const char* name;
        std::function<void(TPacketWriter&)> write;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // EXPECT_THROW wraps the whole lambda, so the calls leading up to the refused one must be
    // valid in themselves.
    const Case cases[] = {
        {"text over size", [](TPacketWriter& w) { w.writeString("00001"); }},
        {"invalid utf-8", [](TPacketWriter& w) { w.writeString("\xC3("); }},
        {"float into text", [](TPacketWriter& w) { w.writeFloat(1.0); }},
        {"NaN",
         [&](TPacketWriter& w) {
             // Fills the text column first; otherwise the number would be refused for its column's
             // type and the NaN check would not be reached.
             w.writeString("1");
             w.writeFloat(nan);
         }},
        {"infinity",
         [](TPacketWriter& w) {
             w.writeString("1");
             w.writeFloat(INFINITY);
         }},
        {"too many values",
         [](TPacketWriter& w) {
             // Five nulls fill the row, and the sixth has no column left.
             for (int i = 0; i < 6; ++i) {
                 w.writeNull();
             }
         }},
        {"short row",
         [](TPacketWriter& w) {
             // One value of five is accepted, so it is endRow that has to notice the gap.
             w.writeNull();
             w.endRow();
         }},
    };
    for (const Case& c : cases) {
        std::string out;
        TPacketWriter w(out, itemFields());
        w.beginRow();
        EXPECT_THROW(c.write(w), EDatabaseError) << c.name;
    }
}

// A text refused by tryWriteString leaves nothing behind: the column still takes its value and
// the packet is as if the attempt had not been made.
TEST(PacketWriter, TryWriteStringLeavesARefusedTextOut)
{
    std::string out;
    TPacketWriter w(out, {{"CD", TFieldType::String, 2}, {"NM", TFieldType::String, 4}});
    w.beginRow();
    EXPECT_TRUE(w.tryWriteString("01"));
    EXPECT_FALSE(w.tryWriteString("Açaís")) << "five characters";
    // The valid "a" ahead of the bad byte must not stay in the output either.
    EXPECT_FALSE(w.tryWriteString("a\xFF")) << "not UTF-8";
    w.writeString("Açaí");
    w.endRow();
    w.beginRow();
    EXPECT_FALSE(w.tryWriteString("001"));
    w.writeNull();
    // Three characters fit the size of 4 even though escaping makes them five, so the limit
    // applies to the text before escaping.
    EXPECT_TRUE(w.tryWriteString("\"x\""));
    w.endRow();
    w.finish();
    EXPECT_EQ(out, "{\"fields\":[{\"name\":\"CD\",\"type\":\"string\",\"size\":2},"
                   "{\"name\":\"NM\",\"type\":\"string\",\"size\":4}],"
                   "\"rows\":[[\"01\",\"Açaí\"],[null,\"\\\"x\\\"\"]]}");
}

TEST(PacketWriter, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8("Preço sábado"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));         // overlong '/'
    // These bits would give U+D800, the first surrogate, so a correct lead byte and continuation
    // bytes are not enough.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));         // truncated
}
