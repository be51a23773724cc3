/*
 * Checks the reading of JSON data packets into columns, both whole and a slice of rows at a time.
 * Packets come from the real writer through makePacket or are written by hand when their layout or
 * an error matters. The two ways of reading have to agree, so the same bad packets, random rows
 * and damaged texts go through both. Further tests cover the search for the rows array and the
 * cuts between rows that slicing rests on, the release of text already read, and the splitting of
 * an array into separate packets.
 */
#include "clientdataset.h"
#include "errors.h"
#include "packetbuilder.h"
#include "packetreader.h"
#include "packetslices.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace platform;
using platform::test::makePacket;

namespace {

// The five types a packet can carry, one field each. The text limit of 4 is what the length cases
// run into.
const std::vector<TPacketField> kItemFields = {{"CDFILIAL", TFieldType::String, 4},
                                               {"VRPRECUNIITM", TFieldType::Float, 0},
                                               {"NRSEM", TFieldType::Integer, 0},
                                               {"DTINIVALITM", TFieldType::DateTime, 0},
                                               {"ATIVO", TFieldType::Boolean, 0}};

// Returns the message so that callers can search it. A packet read without error gives a text that
// matches no expected message, and an exception of another type escapes and fails the test.
std::string errorOf(std::string_view json, const std::vector<TPacketField>& expected)
{
    try {
        ReadPacket(json, expected, "cdsProduto");
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

//! Packets read a slice at a time even when small; slices of about sliceBytes bytes, and a
//! disposable text gives back what it has read after every slice, so that errors past the first
//! slice are the sliced reader's own.
TPacketSlicing slicedFromTheStart(std::size_t sliceBytes)
{
    return TPacketSlicing{0, sliceBytes, 1};
}

std::string slicedErrorOf(std::string_view json, const std::vector<TPacketField>& expected,
                          std::size_t sliceBytes, bool disposable)
{
    // Reading a disposable text destroys it, so the read works on a copy of its own and the case
    // stays usable for the next slice size. The copy lives until ReadPacket has returned, as its
    // text is read in place.
    std::string copy = PaddedCopy(json);
    try {
        ReadPacket(disposable ? TJsonText::disposable(copy) : TJsonText(copy), expected,
                   "cdsProduto", slicedFromTheStart(sliceBytes));
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(PacketReader, ReadsEveryTypeAndNullsIntoColumns)
{
    std::string json =
        makePacket(kItemFields, {{std::string("0001"), 12.5, 7LL, 46000.25, true},
                                 {TVariant{}, TVariant{}, TVariant{}, TVariant{}, TVariant{}},
                                 {std::string("Açaí"), -0.00001, -3LL, 1.0, false}});
    // The three rows cover values, nulls in every column, and values again, so a null that shifted
    // later entries of a column would show in the last row.
    TColumnStore s = ReadPacket(json, kItemFields, "cdsProduto");
    ASSERT_EQ(s.rowCount(), 3u);
    ASSERT_EQ(s.columns.size(), 5u);
    s.verify();
    EXPECT_EQ(s.value(0, 0), TVariant(std::string("0001")));
    EXPECT_EQ(s.value(1, 0), TVariant(12.5));
    EXPECT_EQ(s.value(2, 0), TVariant(7LL));
    EXPECT_EQ(s.value(3, 0), TVariant(46000.25));
    EXPECT_EQ(s.value(4, 0), TVariant(true));
    for (int c = 0; c < 5; ++c) {
        EXPECT_TRUE(s.columns[c].isNull(1)) << c;
        // The last row's boolean is false: a stored false must stay distinct from null.
        EXPECT_FALSE(s.columns[c].isNull(2)) << c;
    }
    EXPECT_EQ(s.value(0, 2), TVariant(std::string("Açaí")));
    EXPECT_EQ(s.value(1, 2), TVariant(-0.00001));
    EXPECT_EQ(s.value(4, 2), TVariant(false));
}

TEST(PacketReader, KeepsUndeclaredColumnsAndBindsNamesWithoutRegardToCase)
{
    std::string json = R"({"fields":[{"name":"data","type":"datetime"},)"
                       R"({"name":"CdOperador","type":"string","size":12}],)"
                       R"("rows":[[46000,"JOAO"],[46001,null]]})";
    // Only the second of the two columns is declared. The other one stays, under the packet's own
    // name and in the packet's order, so the declared field ends up at index 1.
    TColumnStore s = ReadPacket(json, {{"CDOPERADOR", TFieldType::String, 12}}, "cdsListasPr");
    ASSERT_EQ(s.columns.size(), 2u);
    EXPECT_EQ(s.columns[0].name, "data");
    EXPECT_EQ(s.columns[1].name, "CDOPERADOR"); // the table's spelling wins
    // The packet has the whole number 46001, but a datetime column gives back a double.
    EXPECT_EQ(s.value(0, 1), TVariant(46001.0));
}

TEST(PacketReader, ReadsTextsWithBlanksAroundAndWithEscapes)
{
    // Written by hand because blanks, a newline and a tab are wanted around the values, including
    // between a text's closing quote and the bracket. The last text is all JSON escapes but for
    // its final letter and must come out as the three characters "ção" in UTF-8.
    std::string json = "{ \"fields\" : [ {\"name\":\"A\",\"type\":\"string\",\"size\":6} ] ,\n"
                       " \"rows\" : [ [ \"ab\" ] , [\"\" \n] , [ \"a\\\"b\\\\c\" ] ,"
                       " [\"\\u00e7\\u00e3o\"\t] ] }";
    TColumnStore s = ReadPacket(json, {{"A", TFieldType::String, 6}}, "t");
    ASSERT_EQ(s.rowCount(), 4u);
    EXPECT_EQ(s.value(0, 0), TVariant(std::string("ab")));
    EXPECT_EQ(s.value(0, 1), TVariant(std::string("")));
    EXPECT_EQ(s.value(0, 2), TVariant(std::string("a\"b\\c")));
    EXPECT_EQ(s.value(0, 3), TVariant(std::string("ção")));
    s.verify();
}

// The escape check reads texts a word at a time: an escape at any place of a word, or none at all
// with escapes right after the text, must be told apart.
TEST(PacketReader, FindsEscapesAtEveryPlaceOfALongText)
{
    std::vector<std::vector<TVariant>> rows;
    std::vector<std::string> texts;
    // The lengths lie on both sides of one and two eight-byte words, so an escape can fall on the
    // first byte of a word, on its last, or in the rest after the last full word.
    for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 17u}) {
        // The round with at equal to length leaves the text without an escape. With length 8 that
        // makes nine rows: eight with the escape at places 0 to 7, and one plain.
        for (std::size_t at = 0; at <= length; ++at) {
            std::string t(length, 'x');
            if (at < length) {
                t[at] = at % 2 == 0 ? '\\' : '"';
            }
            texts.push_back(t);
            // The second column is four backslashes, so the bytes just after each first text are
            // full of escapes. A check that looked past the closing quote would take a plain text
            // for an escaped one.
            rows.push_back({TVariant(t), TVariant(std::string("\\\\\\\\"))});
        }
    }
    std::vector<TPacketField> fields = {{"A", TFieldType::String, 0}, {"B", TFieldType::String, 0}};
    TColumnStore s = ReadPacket(makePacket(fields, rows), fields, "t");
    ASSERT_EQ(s.rowCount(), texts.size());
    for (std::size_t r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(s.value(0, r), TVariant(texts[r])) << r;
        EXPECT_EQ(s.value(1, r), TVariant(std::string(4, '\\'))) << r;
    }
    s.verify();
}

TEST(PacketReader, AcceptsKeysInAnyObjectOrderInsideFieldDefinitions)
{
    // Inside a field definition the keys may come in any order and an unknown one is passed over,
    // as is an unknown key of the packet itself. The order of "fields" before "rows" is still
    // required.
    std::string json = R"({"fields":[{"size":4,"type":"string","name":"CDFILIAL","origin":"x"}],)"
                       R"("extra":{"a":[1,2]},"rows":[["0001"]]})";
    TColumnStore s = ReadPacket(json, {{"CDFILIAL", TFieldType::String, 4}}, "t");
    EXPECT_EQ(s.value(0, 0), TVariant(std::string("0001")));
}

// One packet that must be refused. The json is a std::string because many cases are put together
// from a common header.
struct BadPacket
{
    const char* name;
    std::string json;
    std::string message; //!< expected part of the error text
};

// Builds the refused packets used by both the whole and the sliced test, so a case added here is
// checked in both ways of reading.
std::vector<BadPacket> badPackets()
{
    // Ends right after "rows": so that a case adds the array and the closing brace itself, or
    // leaves them out to make the text malformed.
    const std::string head = R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},)"
                             R"({"name":"VRPRECUNIITM","type":"float"},)"
                             R"({"name":"NRSEM","type":"integer"},)"
                             R"({"name":"DTINIVALITM","type":"datetime"},)"
                             R"({"name":"ATIVO","type":"boolean"}],"rows":)";
    // 5000 arrays inside one another must end in an ordinary EDatabaseError wherever they stand:
    // as a value, as the packet or under an ignored key.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // Rows are numbered from 1 in the messages. The length limit counts characters: "Açaí" has 4
    // characters in 6 bytes and passes in row 1, while "Açaíz" with 5 is refused in row 2. The
    // dates 2958466 and -693594 are the first ones outside the calendar at either end. For the
    // case without rows, the last 8 characters of the header, the comma and the key with its
    // colon, are cut off. Cases that expect only the table name leave the wording of the error
    // open.
    std::vector<BadPacket> cases = {
        // Header against the declared fields
        {"missing field", R"({"fields":[{"name":"VRPRECUNIITM","type":"float"}],"rows":[]})",
         "Campo 'CDFILIAL' ausente no pacote de dados de cdsProduto."},
        {"other type",
         R"({"fields":[{"name":"CDFILIAL","type":"float"},{"name":"VRPRECUNIITM","type":"float"},)"
         R"({"name":"NRSEM","type":"integer"},{"name":"DTINIVALITM","type":"datetime"},)"
         R"({"name":"ATIVO","type":"boolean"}],"rows":[]})",
         "Campo 'CDFILIAL' do pacote de dados de cdsProduto é do tipo float, esperado string."},
        {"unknown type", R"({"fields":[{"name":"X","type":"money"}],"rows":[]})",
         "o campo 'X' tem o tipo desconhecido 'money'"},
        {"column twice",
         R"({"fields":[{"name":"X","type":"float"},{"name":"x","type":"float"}],"rows":[]})",
         "o campo 'x' aparece duas vezes"},
        // Values
        {"text in a float", head + R"([["0001","12",1,1,true]]})",
         "o valor do campo 'VRPRECUNIITM' na linha 1 não é do tipo float"},
        {"number in a text", head + R"([[1,1.5,1,1,true]]})",
         "o valor do campo 'CDFILIAL' na linha 1 não é do tipo string"},
        {"fraction in an integer", head + R"([["0001",1,1.5,1,true]]})",
         "o valor do campo 'NRSEM' na linha 1 não é do tipo integer"},
        {"text in a boolean", head + R"([["0001",1,1,1,"S"]]})",
         "o valor do campo 'ATIVO' na linha 1 não é do tipo boolean"},
        {"object in a text", head + R"([[{"a":1},1,1,1,true]]})",
         "o valor do campo 'CDFILIAL' na linha 1 não é do tipo string"},
        {"text too long (multi-byte counted as characters)",
         head + R"([["Açaí",1,1,1,true],["Açaíz",1,1,1,true]]})",
         "o texto do campo 'CDFILIAL' na linha 2 tem 5 caracteres, o máximo é 4"},
        {"non-finite float", head + R"([["0001",1e999,1,1,true]]})",
         "o campo 'VRPRECUNIITM' na linha 1 tem um número inválido ou não finito"},
        {"non-finite date", head + R"([["0001",1,1,-1e400,true]]})",
         "o campo 'DTINIVALITM' na linha 1 tem um número inválido ou não finito"},
        {"date after 31/12/9999", head + R"([["0001",1,1,1,true],["0001",1,1,2958466,true]]})",
         "a data do campo 'DTINIVALITM' na linha 2 está fora do intervalo de 01/01/0001 a "
         "31/12/9999"},
        {"date before 01/01/0001", head + R"([["0001",1,1,-693594,true]]})",
         "a data do campo 'DTINIVALITM' na linha 1 está fora do intervalo"},
        {"huge date", head + R"([["0001",1,1,1e300,true]]})",
         "a data do campo 'DTINIVALITM' na linha 1 está fora do intervalo"},
        {"NaN literal", head + R"([["0001",NaN,1,1,true]]})", "cdsProduto"},
        {"short row", head + R"([["0001",1,1,1]]})", "a linha 1 tem 4 valores, esperados 5"},
        {"long row", head + R"([["0001",1,1,1,true,7]]})", "a linha 1 tem mais de 5 valores"},
        {"row not an array", head + R"([{"CDFILIAL":"0001"}]})",
         "a linha 1 não é uma lista de valores"},
        // Malformed JSON
        {"truncated", head + R"([["0001",1,1,1,true])", "malformado"},
        {"trailing comma", head + R"([["0001",1,1,1,true],]})", "cdsProduto"},
        {"content after the packet", head + R"([]} {})", "malformado"},
        {"not an object", "[1,2,3]", "o pacote deve ser um objeto com 'fields' e 'rows'"},
        {"empty text", "", "malformado"},
        {"rows before fields", R"({"rows":[],"fields":[]})", "'fields' deve vir antes de 'rows'"},
        {"no rows", head.substr(0, head.size() - 8) + "}", "falta a lista 'rows'"},
        {"deep nesting as a value", head + "[[" + deep + ",1,1,1,true]]}", "cdsProduto"},
        {"deep nesting as the packet", deep, "cdsProduto"},
        {"deep nesting in an ignored key", R"({"x":)" + deep + R"(,"fields":[],"rows":[]})",
         "cdsProduto"},
        {"error in a later row",
         head + R"([["0001",1,1,1,true],["0002",1,1,1,true],)" +
             R"(["0003",1,1,1,true],["0004",1,"x",1,true]]})",
         "o valor do campo 'NRSEM' na linha 4 não é do tipo integer"},
        {"trailing comma after rows", head + R"([["0001",1,1,1,true],["0002",1,1,1,true],]})",
         "a linha 3 não é uma lista de valores"},
        {"two commas between rows", head + R"([["0001",1,1,1,true],,["0002",1,1,1,true]]})",
         "a linha 2 não é uma lista de valores"},
        {"text left open", head + R"([["0001",1,1,1,true],["00],[1,1,1,true]]})", "malformado"},
        {"content after the rows", head + R"([["0001",1,1,1,true],["0002",1,1,1,true]]}]})",
         "malformado"},
    };
    return cases;
}

TEST(PacketReader, RefusesBadPacketsWithAMessageThatNamesTheField)
{
    for (const BadPacket& c : badPackets()) {
        std::string message = errorOf(c.json, kItemFields);
        // A search for a part of the text, so the message may have more around it, such as the
        // table name or the parser's own detail.
        EXPECT_NE(message.find(c.message), std::string::npos)
            << c.name << ": got \"" << message << "\"";
    }
}

// A packet read in slices refuses what a whole read refuses, with the same message, also when the
// pages already read were given back and the whole read cannot be done again.
TEST(PacketReader, RefusesBadPacketsAlsoWhenReadInSlices)
{
    for (const BadPacket& c : badPackets()) {
        // A complete row such as ["0001",1,1,1,true] takes 20 bytes with its comma. Size 1
        // therefore cuts after each row, 30 after every second one, and 4096 takes the short cases
        // in one slice. An error in row 4 must still be reported as row 4, though it is found in a
        // later slice with its own first row.
        for (std::size_t sliceBytes : {1u, 30u, 4096u}) {
            for (bool disposable : {false, true}) {
                std::string message = slicedErrorOf(c.json, kItemFields, sliceBytes, disposable);
                EXPECT_NE(message.find(c.message), std::string::npos)
                    << c.name << ", slices of " << sliceBytes << (disposable ? ", disposable" : "")
                    << ": got \"" << message << "\"";
            }
        }
    }
}

// Every date a packet may carry can be shown; one outside the calendar is refused at load and the
// table keeps what it had.
TEST(PacketReader, LoadsTheCalendarEdgesAndRefusesDatesBeyondThem)
{
    // Goes through the dataset instead of ReadPacket alone, to show that the loaded dates can be
    // displayed and that a failed load changes nothing.
    TClientDataSet t("cdsPrazo");
    t.AddField("DTINIVALITM", TFieldType::DateTime).DisplayFormat = "dd/mm/yyyy hh:nn";
    // The first date is day -693593 with .75 counted forward from its midnight, hence 18:00 on
    // 01/01/0001. The second is noon on the last day of the calendar.
    t.LoadFromPacket(R"({"fields":[{"name":"DTINIVALITM","type":"datetime"}],)"
                     R"("rows":[[-693593.75],[2958465.5],[0]]})");
    TField& date = t.FieldByName("DTINIVALITM");
    std::vector<std::string> shown;
    // The loop leaves the cursor on the third record, which the checks after each refused load
    // rely on.
    for (t.First(); !t.Eof(); t.Next()) {
        shown.push_back(date.DisplayText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"01/01/0001 18:00", "31/12/9999 12:00",
                                               "30/12/1899 00:00"}));

    for (const char* value : {"-693594", "2958466", "-1e300", "1e300"}) {
        // The first row is valid and the second is not, so the load fails after some data has
        // already been read. The value is put in as bare text, which keeps it a JSON number.
        std::string json = std::string(R"({"fields":[{"name":"DTINIVALITM","type":"datetime"}],)") +
                           R"("rows":[[1],[)" + value + "]]}";
        try {
            t.LoadFromPacket(json);
            // ADD_FAILURE lets the loop go on to the other values, where FAIL would leave the
            // test.
            ADD_FAILURE() << value << " loaded";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("a data do campo 'DTINIVALITM' na linha 2 está "
                                                 "fora do intervalo de 01/01/0001 a 31/12/9999"),
                      std::string::npos)
                << e.what();
        }
        // The three records and the position from before must survive the refusal, so new rows may
        // replace the old ones only after the whole packet has been accepted.
        EXPECT_EQ(t.RecordCount(), 3) << value;
        EXPECT_EQ(t.RecNo(), 3) << value;
        t.Verify();
    }
}

TEST(PacketReader, ReadsBackWhatTheWriterWrote)
{
    // A fixed seed makes each run use the same engine output, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> price(0, 10000);
    const std::vector<std::string> words = {"Arroz", "Feijão", "Açúcar", "Café", "Óleo", "\"x\"\\"};
    std::vector<platform::test::Row> rows;
    for (int i = 0; i < 500; ++i) {
        bool null = rng() % 7 == 0;
        // The integers run from -2,000,000,000 to 2,294,967,295, so some do not fit in 32 bits.
        // The first two columns become null together in about one row of seven.
        rows.push_back({null ? TVariant{} : TVariant(words[rng() % words.size()]),
                        null ? TVariant{} : TVariant(price(rng)),
                        TVariant(static_cast<long long>(rng()) - 2'000'000'000LL),
                        TVariant(45000 + price(rng) / 1000), TVariant(rng() % 2 == 0)});
    }
    std::vector<TPacketField> fields = kItemFields;
    // "Feijão" and others are longer than the 4 characters declared for this field; size 0 sets no
    // limit.
    fields[0].size = 0;
    TColumnStore s = ReadPacket(makePacket(fields, rows), fields, "t");
    ASSERT_EQ(s.rowCount(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 5; ++c) {
            // The comparison is exact, floats included, so the writer has to give enough digits to
            // bring back the same double.
            ASSERT_EQ(s.value(c, r), rows[r][c]) << "row " << r << " column " << c;
        }
    }
}

// The cuts between slices are found without parsing: brackets, commas and escaped quotes inside
// texts must not end a slice there.
TEST(PacketReader, ReadsTheSameRowsInSlicesOfAnySize)
{
    std::mt19937 rng(11);
    // Several words look like the end of one row and the start of the next, and some end in a
    // backslash or hold a quote, so that their escaped form puts quotes and backslashes next to
    // the brackets. A cut made inside such a text would split a row.
    const std::vector<std::string> words = {"Arroz", "],[",          "\"],[\"", "]", "a\\",
                                            "]\t,",  "Feijão ] , [", "\\\"]",   ""};
    std::vector<TPacketField> fields = {{"A", TFieldType::String, 0},
                                        {"B", TFieldType::Float, 0},
                                        {"C", TFieldType::String, 0},
                                        {"D", TFieldType::Boolean, 0}};
    std::vector<platform::test::Row> rows;
    rows.reserve(700);
    for (int i = 0; i < 700; ++i) {
        rows.push_back({TVariant(words[rng() % words.size()]),
                        rng() % 5 == 0 ? TVariant{} : TVariant(static_cast<double>(i) / 8),
                        TVariant(words[rng() % words.size()] + words[rng() % words.size()]),
                        TVariant(rng() % 2 == 0)});
    }
    const std::string json = makePacket(fields, rows);
    // From a cut after every row up to 1 MiB, which is more than the whole packet and gives a
    // single slice.
    for (std::size_t sliceBytes : {1u, 7u, 100u, 5000u, 1u << 20}) {
        for (bool disposable : {false, true}) {
            // Made anew for each read, since a disposable one no longer holds its text afterwards.
            std::string copy = PaddedCopy(json);
            TColumnStore s = ReadPacket(disposable ? TJsonText::disposable(copy) : TJsonText(copy),
                                        fields, "t", slicedFromTheStart(sliceBytes));
            ASSERT_EQ(s.rowCount(), rows.size()) << sliceBytes;
            s.verify();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (int c = 0; c < 4; ++c) {
                    // Rows lost, doubled or moved at a cut would put the wrong value at r, so the
                    // content is compared and not only the count.
                    ASSERT_EQ(s.value(c, r), rows[r][c])
                        << "slices of " << sliceBytes << ", row " << r << " column " << c;
                }
            }
        }
    }
}

// A large packet given away is not held whole next to the table made of it: the pages read are
// given back while the rest is still being read.
TEST(PacketReader, GivesBackThePagesOfADisposablePacketAsItReadsThem)
{
    // Read with the default slicing, unlike the tests above, so the packet has to be large by
    // itself; the size check below keeps it so if the rows are changed.
    std::vector<TPacketField> fields = {{"A", TFieldType::String, 0}, {"B", TFieldType::Float, 0}};
    std::vector<platform::test::Row> rows;
    rows.reserve(200'000);
    for (int i = 0; i < 200'000; ++i) {
        rows.push_back({TVariant("produto " + std::to_string(i)), TVariant(i * 0.5)});
    }
    const std::string packet = makePacket(fields, rows);
    std::string json = PaddedCopy(packet);
    ASSERT_GT(json.size(), std::size_t{4} << 20);
    const std::size_t middle = json.size() / 2;
    // The byte is known not to be zero beforehand, so a zero after the read can only come from the
    // release.
    ASSERT_NE(json[middle], '\0');
    TColumnStore s = ReadPacket(TJsonText::disposable(json), fields, "t");
    ASSERT_EQ(s.rowCount(), rows.size());
    EXPECT_EQ(s.value(0, 123'456), TVariant(std::string("produto 123456")));
    EXPECT_EQ(s.value(1, 199'999), TVariant(199'999 * 0.5));
    // The string object keeps its size, but a page given back reads as zeros. This is why a
    // disposable text must not be used again for its content.
    EXPECT_EQ(json[middle], '\0') << "the read pages are still held";

    // Not given away: the text stays as it was.
    std::string kept = PaddedCopy(packet);
    // Passed without disposable(), the text must be the same byte for byte afterwards, even though
    // the packet is just as large.
    EXPECT_EQ(ReadPacket(kept, fields, "t").rowCount(), rows.size());
    EXPECT_EQ(kept, packet);
}

// Packets damaged a byte or three at a time, where the slices are cut: whatever a whole read
// accepts, a read in slices accepts with the same rows, and whatever it refuses is refused.
TEST(PacketReader, ReadsDamagedPacketsInSlicesAsAWholeReadDoes)
{
    const std::vector<TPacketField> fields = {
        {"A", TFieldType::String, 12}, {"B", TFieldType::Float, 0}, {"C", TFieldType::Integer, 0}};
    const std::vector<std::string> words = {"x", "],[", "\"]", "a\\", "] ,", ""};
    std::vector<platform::test::Row> rows;
    rows.reserve(12);
    for (int i = 0; i < 12; ++i) {
        rows.push_back({TVariant(words[i % words.size()]), TVariant(i / 4.0), TVariant(i * 1LL)});
    }
    const std::string good = makePacket(fields, rows);
    // Mostly the characters that give JSON its structure, so an edit tends to open, close or split
    // something instead of only changing a value.
    const std::string bytes = "[]{},\":\\ 1a";
    std::mt19937 rng(17);
    // Takes the text by value, since a disposable read wipes it while the caller still needs its
    // own for the failure message. The temporary from PaddedCopy is built directly in the
    // parameter, so its spare room is not lost in a copy. An empty store stands for a refused
    // packet; an exception other than EDatabaseError fails the test.
    const auto read = [&](std::string json, const TPacketSlicing& slicing, bool disposable,
                          std::optional<TColumnStore>& store) {
        try {
            store = ReadPacket(disposable ? TJsonText::disposable(json) : TJsonText(json), fields,
                               "t", slicing);
        } catch (const EDatabaseError&) {
            store.reset();
        }
    };
    for (int trial = 0; trial < 10000; ++trial) {
        std::string json = good;
        // One to three edits, each of which replaces, removes or inserts one byte. The good packet
        // is far longer than that, so the text never becomes empty.
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
            const std::size_t at = rng() % json.size();
            const char c = bytes[rng() % bytes.size()];
            switch (rng() % 3) {
            case 0:
                json[at] = c;
                break;
            case 1:
                json.erase(at, 1);
                break;
            default:
                json.insert(json.begin() + static_cast<std::ptrdiff_t>(at), c);
            }
        }
        std::optional<TColumnStore> whole;
        std::optional<TColumnStore> sliced;
        // The default slicing reads a text this small whole, which makes it the reference for the
        // sliced read of 1 to 40 bytes below.
        read(PaddedCopy(json), TPacketSlicing{}, false, whole);
        read(PaddedCopy(json), slicedFromTheStart(1 + rng() % 40), rng() % 2 == 0, sliced);
        // Only acceptance has to agree here, not the message: two damages in one packet may be met
        // in a different order. Many damaged packets are still valid, and for those the rows are
        // compared below.
        ASSERT_EQ(whole.has_value(), sliced.has_value()) << json;
        if (whole) {
            ASSERT_EQ(whole->rowCount(), sliced->rowCount()) << json;
            ASSERT_EQ(whole->columns.size(), sliced->columns.size()) << json;
            for (std::size_t r = 0; r < whole->rowCount(); ++r) {
                for (int c = 0; c < static_cast<int>(whole->columns.size()); ++c) {
                    ASSERT_EQ(whole->value(c, r), sliced->value(c, r)) << json;
                }
            }
        }
    }
}

// One text and whether its rows array is expected to be found by the search that comes before
// slicing.
struct RowsLayout
{
    const char* name;
    std::string json;
    bool found;
    std::string inside; //!< the text between the brackets of the rows array, when found
};

// The array is found only when "rows" is a key of the outermost object, its value is an array, and
// nothing but the closing brace follows it. The same word as a value, inside a longer text or in
// an inner object does not count.
TEST(PacketSlices, FindsTheRowsArrayOnlyInTheWireLayout)
{
    const std::vector<RowsLayout> cases = {
        {"wire form", R"({"fields":[],"rows":[[1],[2]]})", true, "[1],[2]"},
        {"blanks", "{ \"fields\" : [ ] ,\n \"rows\" :\t[ [1] ] } \n", true, " [1] "},
        {"key in a text first", R"({"fields":[{"name":"rows"}],"rows":[[1]]})", true, "[1]"},
        {"key with a quote before it", R"({"x":"\"rows\"","rows":[[1]]})", true, "[1]"},
        {"key of an inner object", R"({"x":{"rows":[1]}})", false, ""},
        {"rows not an array", R"({"fields":[],"rows":1})", false, ""},
        {"rows not last", R"({"fields":[],"rows":[[1]],"n":1})", false, ""},
        {"not closed", R"({"fields":[],"rows":[[1]])", false, ""},
        {"empty rows", R"({"fields":[],"rows":[]})", true, ""},
        {"an array", R"([{"rows":[1]}])", false, ""},
    };
    for (const RowsLayout& c : cases) {
        // The last argument limits how far the header is searched. In the final check it is 10,
        // which ends right after {"fields": and so before the "rows" key.
        const std::optional<TRowsArray> rows = FindRowsArray(c.json, 1 << 20);
        ASSERT_EQ(rows.has_value(), c.found) << c.name;
        if (rows) {
            // open and close are the places of the two brackets, so the text between starts at
            // open + 1 and has close - open - 1 characters. For [] that is zero.
            EXPECT_EQ(c.json.substr(rows->open + 1, rows->close - rows->open - 1), c.inside)
                << c.name;
        }
    }
    // The header is looked at only so far.
    EXPECT_FALSE(FindRowsArray(R"({"fields":[],"rows":[[1]]})", 10));
}

TEST(PacketSlices, CutsAfterARowOnceTheSliceHoldsItsBytes)
{
    const std::string json = R"({"rows":[[1,"a"], [2,"]x"] ,[3,"y"],[4]]})";
    // Dereferenced without a check because this text has the layout the test above accepts.
    const TRowsArray rows = *FindRowsArray(json, 1 << 20);
    // The place just after the opening bracket, where the first slice starts.
    const std::size_t first = rows.open + 1;
    // At least one byte: the first row's end.
    EXPECT_EQ(json.substr(NextRowCut(json, first, rows, 1)), R"(, [2,"]x"] ,[3,"y"],[4]]})");
    // A ']' followed by something other than a comma is no cut.
    const std::size_t second = json.find("[2");
    // The cut falls on the comma itself, after any blank that follows the row's bracket. The
    // bracket inside "]x" is followed by x and is passed over, so the slice ends after the whole
    // second row.
    EXPECT_EQ(json.substr(NextRowCut(json, second, rows, 0)), R"(,[3,"y"],[4]]})");
    // Past the last row: the rows' end.
    EXPECT_EQ(NextRowCut(json, json.find("[4"), rows, 0), rows.close);
    // The slice may ask for more bytes than remain; the result is then the closing bracket, never
    // a place beyond the rows.
    EXPECT_EQ(NextRowCut(json, first, rows, 1000), rows.close);
}

TEST(SplitJsonArray, ReturnsTheRawTextOfEachElementReadyToParseInPlace)
{
    // The larger of the two packets, at index 1 of the array, which the buffer check at the end
    // depends on.
    std::string items = makePacket({{"A", TFieldType::String, 3}}, {{std::string("x")}});
    std::string periods = makePacket({{"B", TFieldType::Float, 0}}, {});
    const std::string json = "[" + periods + " , " + items + ",null, 12]";
    std::string consumed = json;
    // Runs both overloads on the same text: one only looks at it and copies the elements, the
    // other consumes the string. Their results must not differ.
    for (const std::vector<std::string>& parts :
         {SplitJsonArray(std::string_view(json)), SplitJsonArray(std::move(consumed))}) {
        ASSERT_EQ(parts.size(), 4u);
        EXPECT_EQ(parts[0], periods);
        EXPECT_EQ(parts[1], items);
        EXPECT_EQ(parts[2], "null");
        EXPECT_EQ(parts[3], "12");
        for (const std::string& part : parts) {
            // The parser needs spare room behind the text, so each part must already have it in
            // its capacity; otherwise it would have to be copied before parsing.
            EXPECT_GE(part.capacity() - part.size(), kJsonPadding) << part;
        }
        // No fields are declared, so the column is read from the packet's own header alone.
        EXPECT_EQ(ReadPacket(parts[1], {}, "t").value(0, 0), TVariant(std::string("x")));
    }
    // A received text given away keeps its buffer for its largest element.
    std::string again = PaddedCopy(json);
    // Taken before the move. The same address afterwards shows that the largest element was kept
    // in the received buffer and not copied to a new one.
    const char* buffer = again.data();
    EXPECT_EQ(SplitJsonArray(std::move(again))[1].data(), buffer);
}

TEST(SplitJsonArray, RefusesWhatIsNotAnArray)
{
    // An object, an empty text, an array left open and content after the array. Both overloads
    // have to refuse each of them.
    for (const char* json : {"{}", "", "[1,2", "[1] 2"}) {
        EXPECT_THROW(SplitJsonArray(std::string_view(json)), EDatabaseError) << json;
        EXPECT_THROW(SplitJsonArray(std::string(json)), EDatabaseError) << json;
    }
}
