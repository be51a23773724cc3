#include "errors.h"
#include "packetwriter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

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

TEST(PacketWriter, RefusesValuesThatDoNotFit)
{
    struct Case
    {
        const char* name;
        std::function<void(TPacketWriter&)> write;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"text over size", [](TPacketWriter& w) { w.writeString("00001"); }},
        {"invalid utf-8", [](TPacketWriter& w) { w.writeString("\xC3("); }},
        {"float into text", [](TPacketWriter& w) { w.writeFloat(1.0); }},
        {"NaN",
         [&](TPacketWriter& w) {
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
             for (int i = 0; i < 6; ++i) {
                 w.writeNull();
             }
         }},
        {"short row",
         [](TPacketWriter& w) {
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

TEST(PacketWriter, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8("Preço sábado"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));         // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));         // truncated
}
