// The answer of a load read as it arrives against the whole-answer path (envelope, split, packet)
// on the same bytes: the same rows whatever pieces the bytes come in, the same refusals.
#include "clientdataset.h"
#include "columnstore.h"
#include "errors.h"
#include "packetbuilder.h"
#include "packetreader.h"
#include "resultstream.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

using namespace platform;
using platform::test::makePacket;
using platform::test::Row;

namespace {

// Only A carries a size limit, and the longest text in trickyRows, "Feijão ] , [", has exactly 12
// characters (13 bytes in UTF-8), so it sits right at that limit.
const std::vector<TPacketField> kFields = {{"A", TFieldType::String, 12},
                                           {"B", TFieldType::Float, 0},
                                           {"C", TFieldType::Integer, 0},
                                           {"D", TFieldType::Boolean, 0}};

//! Rows whose texts hold what a cut must not be fooled by: ']' and ',' and escaped quotes.
std::vector<Row> trickyRows(std::size_t count)
{
    // Nine texts taken in turn by row number, so row 1 always holds "],[" and row 9 is "Arroz"
    // again. Later tests rely on these positions, so reordering the list breaks their expected
    // values.
    const std::vector<std::string> words = {"Arroz", "],[",          "\"],[\"", "]", "a\\",
                                            "]\t,",  "Feijão ] , [", "\\\"]",   ""};
    std::vector<Row> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // B is null in every fifth row and otherwise a multiple of 1/8, which a double holds
        // exactly, so cells can be compared with plain equality. C equals the row number, which
        // lets a test find one particular row in the packet text.
        rows.push_back({TVariant(words[i % words.size()]),
                        i % 5 == 0 ? TVariant{} : TVariant(static_cast<double>(i) / 8),
                        TVariant(static_cast<long long>(i)), TVariant(i % 2 == 0)});
    }
    return rows;
}

// A second element with "fields" and "rows" of its own. It follows the packet under test, so a
// search for the first occurrence of such a token still lands in that packet.
const std::string kPeriods =
    R"({"fields":[{"name":"DT","type":"datetime"}],"rows":[[46000],[46001.5]]})";

// The caller's after text has to bring its own leading comma; an empty string makes the packet the
// sole element of the result array.
std::string envelope(const std::string& packet, const std::string& after = "," + kPeriods)
{
    return R"({"result":[)" + packet + after + "]}";
}

//! What the whole-answer path makes of a body, or its refusal: "invalid", "error" or the text.
struct TOutcome
{
    // Filled on success and left empty on every refusal, so expectSame can use its presence to
    // decide whether there are cells to compare.
    std::optional<TColumnStore> rows;
    // The elements after the first, as raw JSON text. They are compared as strings, so blanks
    // inside an element count.
    std::vector<std::string> others;
    std::string refusal;
};

// Finds the result array through the envelope's offsets, splits it into elements and reads the
// first against kFields. The words "error", "invalid" and "empty" are made here, while other
// refusals are the text of the EDatabaseError. An exception of another type is not caught and
// fails the test.
TOutcome readWhole(const std::string& body)
{
    TOutcome out;
    const TEnvelope e = ReadEnvelope(PaddedCopy(body));
    if (e.kind != TEnvelope::Kind::Result) {
        out.refusal = e.kind == TEnvelope::Kind::Error ? "error" : "invalid";
        return out;
    }
    try {
        std::vector<std::string> packets =
            SplitJsonArray(PaddedCopy(std::string_view(body).substr(e.resultOffset, e.resultSize)));
        if (packets.empty()) {
            out.refusal = "empty";
            return out;
        }
        // The first element's text is handed over as disposable, so nothing reads packets[0]
        // afterwards; the others are copied from the second element on.
        out.rows = ReadPacket(TJsonText::disposable(packets[0]), kFields, "cdsT");
        out.others.assign(packets.begin() + 1, packets.end());
    } catch (const EDatabaseError& e) {
        out.refusal = e.what();
    }
    return out;
}

//! The same body through a stream, fed in the pieces that cuts (ascending offsets) make.
TOutcome readStreamed(TResultStream& stream, const std::string& body,
                      const std::vector<std::size_t>& cuts)
{
    // n cuts make n + 1 pieces: cuts {3, 5} feed bytes 0 to 2, then 3 and 4, then the rest. A
    // repeated cut feeds an empty piece, which the stream has to tolerate. Cuts out of order would
    // make the unsigned to - from wrap around.
    TOutcome out;
    std::size_t from = 0;
    bool going = true;
    for (std::size_t i = 0; i <= cuts.size() && going; ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : body.size();
        going = stream.feed(body.data() + from, to - from);
        from = to;
    }
    try {
        // A refusal in mid-stream shows as feed() returning false, with the exception kept in
        // failure(). Rethrowing it here sends it through the same catch as one thrown by finish(),
        // which runs only after every piece was accepted.
        if (!going) {
            std::rethrow_exception(stream.failure());
        }
        stream.finish();
    } catch (const EDatabaseError& e) {
        out.refusal = e.what();
        return out;
    }
    // A body the stream kept goes through readWhole, so both sides of the comparison then come
    // from the same function. A test that wants to prove the streamed reading itself must also
    // check that keptWhole() is false.
    if (stream.keptWhole()) {
        return readWhole(stream.takeBody()); // the usual path, as the remote layer takes it
    }
    out.rows = stream.takeRows();
    out.others = stream.takeOtherElements();
    return out;
}

// The ASSERT macros leave this function only, not the test that called it, so a caller's loop goes
// on to its next case after a mismatch. The what text tells which case failed.
void expectSame(const TOutcome& whole, const TOutcome& streamed, const std::string& what)
{
    ASSERT_EQ(whole.refusal, streamed.refusal) << what;
    ASSERT_EQ(whole.rows.has_value(), streamed.rows.has_value()) << what;
    if (!whole.rows) {
        return;
    }
    // The streamed store's own consistency is checked before its cells are read, so a damaged
    // store is not first met as a puzzling difference in one value.
    streamed.rows->verify();
    ASSERT_EQ(whole.rows->columns.size(), streamed.rows->columns.size()) << what;
    ASSERT_EQ(whole.rows->rowCount(), streamed.rows->rowCount()) << what;
    for (std::size_t c = 0; c < whole.rows->columns.size(); ++c) {
        ASSERT_EQ(whole.rows->columns[c].name, streamed.rows->columns[c].name) << what;
        for (std::size_t r = 0; r < whole.rows->rowCount(); ++r) {
            ASSERT_EQ(whole.rows->value(static_cast<int>(c), r),
                      streamed.rows->value(static_cast<int>(c), r))
                << what << ", row " << r << " column " << c;
        }
    }
    ASSERT_EQ(whole.others, streamed.others) << what;
}

//! Small slices, and no answer small enough to be kept whole: every byte goes the streamed way.
constexpr TPacketSlicing kStreamedAll{0, 64, 1};
//! The defaults: a small answer is kept whole until it proves good.
constexpr TPacketSlicing kDefault{};

// Cuts at 1 up to size - 1, which gives as many one-byte pieces as the body has bytes.
std::vector<std::size_t> everyByte(const std::string& body)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < body.size(); ++i) {
        cuts.push_back(i);
    }
    return cuts;
}

// Each cut lies between 1 and size - 1, so the body needs at least two bytes or the modulo would
// divide by zero. Duplicates stay in and become empty pieces. Sorting is required because
// readStreamed expects ascending offsets. The callers seed the generator with constants, so a
// failing run can be repeated.
std::vector<std::size_t> randomCuts(const std::string& body, std::mt19937& rng, std::size_t count)
{
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < count; ++i) {
        cuts.push_back(1 + rng() % (body.size() - 1));
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// Counts extra from the start of the first occurrence, not from its end: for "false],[" an extra
// of 6 lands just behind the ']' and 7 just behind the ','.
std::size_t after(const std::string& body, const std::string& what, std::size_t extra = 0)
{
    const std::size_t at = body.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at + extra;
}

} // namespace

TEST(ResultStream, ReadsTheSameAnswerWhateverPiecesItComesIn)
{
    const std::string body = envelope(makePacket(kFields, trickyRows(300)));
    const TOutcome whole = readWhole(body);
    // Without this check two equal refusals would pass expectSame, and the test would prove
    // nothing about rows.
    ASSERT_TRUE(whole.rows);
    ASSERT_EQ(whole.rows->rowCount(), 300U);
    std::mt19937 rng(5);
    struct Split
    {
        const char* name;
        std::vector<std::size_t> cuts;
    };
    // Each named split puts a piece boundary inside or beside a token the stream has to recognise.
    // In the text case, 2 bytes into \"],[\" is just behind the escaped quote, so the next piece
    // starts with a ']' that belongs to the text.
    const std::vector<Split> splits = {
        {"whole", {}},
        {"one byte at a time", everyByte(body)},
        {"random cuts", randomCuts(body, rng, 40)},
        {"many random cuts", randomCuts(body, rng, 900)},
        {"inside a text with a ']' and an escape", {after(body, R"(\"],[\")", 2)}},
        {"inside \"result\"", {3, 5}},
        {"inside the header", {after(body, "fields", 3), after(body, "\"rows\"", 4)}},
        {"right after a row's ']' and after its ','",
         {after(body, "false],[", 6), after(body, "false],[", 7)}},
        {"between the packets", {after(body, "]]}", 3), after(body, "]]}", 4)}},
        {"before the envelope's last brace", {body.size() - 1}},
    };
    // One stream serves all 30 runs, three slicings by ten splits, so state that reset() failed to
    // clear would show up in a later run.
    TResultStream stream(kFields, "cdsT");
    for (const TPacketSlicing& slicing : {kStreamedAll, kDefault, TPacketSlicing{0, 1, 1}}) {
        for (const Split& split : splits) {
            stream.reset(kFields, "cdsT");
            stream.setSlicing(slicing);
            expectSame(whole, readStreamed(stream, body, split.cuts),
                       std::string(split.name) + ", slices of " +
                           std::to_string(slicing.sliceBytes));
            // This holds for the default slicing too: a good answer ends as streamed rows, so the
            // comparison above did not fall back on readWhole.
            EXPECT_FALSE(stream.keptWhole()) << split.name;
        }
    }
}

TEST(ResultStream, ReadsLayoutsWithBlanksAndWithoutOtherElements)
{
    const std::string packet = makePacket(kFields, trickyRows(40));
    std::string spaced = packet;
    // The 8 characters replaced are "rows":[ at their first occurrence, which puts blanks and a
    // line break around the colon and the bracket.
    spaced.replace(spaced.find("\"rows\":["), 8, "\"rows\" :\n [ ");
    // The last body drops the packet's opening brace and puts decoy members in front: a string
    // whose escaped content includes "rows":[ and a key that is fields followed by a backslash.
    // Searching for the member names without following quotes and escapes would take these for the
    // real header.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"no other element", envelope(packet, "")},
        {"blanks between the tokens",
         " {\n \"result\" : [ " + spaced + " , " + kPeriods + " ] \n} \n"},
        {"no rows", envelope(makePacket(kFields, {}))},
        {"two other elements", envelope(packet, "," + kPeriods + ",null")},
        {"another member first", R"({"x":1,"result":[)" + packet + "]}"},
        {"escapes in P0's header",
         envelope(R"({"n\"{":"\\\",\"rows\":[","fields\\":1,)" + packet.substr(1))},
    };
    TResultStream stream(kFields, "cdsT");
    std::mt19937 rng(9);
    for (const auto& [name, body] : bodies) {
        for (const TPacketSlicing& slicing : {kStreamedAll, kDefault}) {
            stream.reset(kFields, "cdsT");
            stream.setSlicing(slicing);
            expectSame(readWhole(body), readStreamed(stream, body, randomCuts(body, rng, 30)),
                       name);
            // The body whose first member is not "result" is the one left to the usual path, even
            // with the slicing that otherwise streams everything. The name goes through
            // string_view because comparing two char pointers would compare addresses.
            EXPECT_EQ(stream.keptWhole(), std::string_view(name) == "another member first") << name;
        }
    }
}

// Every refusal of the whole path is the streamed one: a small answer is read whole again when
// it proves bad, a large one is refused by the slice that holds the fault, in the same words.
TEST(ResultStream, RefusesWhatTheWholePathRefusesInTheSameWords)
{
    std::vector<Row> rows = trickyRows(200);
    std::vector<Row> longText = rows;
    // 18 characters against A's limit of 12, placed in row 150 so that many good rows are read
    // before the fault.
    longText[150][0] = std::string("texto longo demais");
    std::vector<TPacketField> unbounded = kFields;
    unbounded[0].size = 0; // the writer would refuse the text
    std::string wrongType = makePacket(kFields, rows);
    // Finds C of row 120. B cannot match first, since its largest value in 200 rows is 199 / 8 =
    // 24.875. The number becomes a string in an integer column.
    wrongType.replace(wrongType.find(",120,"), 5, ",\"doze\",");
    std::string shortRow = makePacket(kFields, rows);
    // Removes C from row 119 along with one comma, leaving three well-formed values where four are
    // expected.
    shortRow.replace(shortRow.find(",119,"), 5, ",");
    const std::string good = makePacket(kFields, rows);
    struct Case
    {
        const char* name;
        std::string body;
        bool keptWhole; //!< with the defaults
    };
    // Cutting 3 bytes off the good envelope removes its closing }]}, so the tested packet is
    // complete while the second element, the array and the envelope stay open. For the refusals
    // readWhole words itself, such as "empty" for an empty result, the streamed side gets the same
    // word when it keeps the body and passes it to that function.
    const std::vector<Case> cases = {
        {"a text too long mid-stream", envelope(makePacket(unbounded, longText)), true},
        {"a value of the wrong type mid-stream", envelope(wrongType), true},
        {"a row too short mid-stream", envelope(shortRow), true},
        {"the error envelope", R"({"error":{"code":"x","message":"Falhou."}})", true},
        {"a body cut short in its rows", envelope(good).substr(0, 3000), true},
        {"a body cut short after its rows", envelope(good).substr(0, envelope(good).size() - 3),
         true},
        {"rows before fields", envelope(R"({"rows":[[1]],"fields":[]})"), true},
        {"an empty result", R"({"result":[]})", true},
        {"a missing field", envelope(R"({"fields":[{"name":"A","type":"string"}],"rows":[]})"),
         true},
        {"trailing content", envelope(good) + "x", true},
        {"a broken second element", envelope(good, ",{\"a\":"), true},
    };
    TResultStream stream(kFields, "cdsT");
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        const TOutcome whole = readWhole(c.body);
        // Makes sure the case really is refused; an accidentally valid body would otherwise
        // compare as two equal successes.
        ASSERT_FALSE(whole.refusal.empty()) << c.name;
        for (const TPacketSlicing& slicing : {kStreamedAll, kDefault}) {
            stream.reset(kFields, "cdsT");
            stream.setSlicing(slicing);
            expectSame(whole, readStreamed(stream, c.body, randomCuts(c.body, rng, 20)), c.name);
        }
    }
}

// Random damage, a byte or three: what the whole path accepts the stream accepts with the same
// rows, what it refuses is refused.
TEST(ResultStream, ReadsDamagedAnswersAsTheWholePathDoes)
{
    // Twelve rows are enough to use all nine texts, and the small body gives each random edit a
    // fair chance of hitting the structure.
    const std::string good = envelope(makePacket(kFields, trickyRows(12)));
    const std::string bytes = "[]{},\":\\ 1a";
    std::mt19937 rng(17);
    TResultStream stream(kFields, "cdsT");
    for (int trial = 0; trial < 4000; ++trial) {
        std::string body = good;
        // One to three edits, drawn anew each round from the current size because erasing and
        // inserting change it. An overwrite may put back the byte that was there, so some bodies
        // stay valid and the accepting side is exercised as well.
        for (int edits = 1 + static_cast<int>(rng() % 3); edits > 0; --edits) {
            const std::size_t at = rng() % body.size();
            const char c = bytes[rng() % bytes.size()];
            switch (rng() % 3) {
            case 0:
                body[at] = c;
                break;
            case 1:
                body.erase(at, 1);
                break;
            default:
                body.insert(body.begin() + static_cast<std::ptrdiff_t>(at), c);
            }
        }
        const TOutcome whole = readWhole(body);
        stream.reset(kFields, "cdsT");
        // Slices of 1 to 40 bytes, so their limits fall at varying places within the rows from
        // trial to trial.
        stream.setSlicing(TPacketSlicing{0, 1 + rng() % 40, 1});
        const TOutcome streamed = readStreamed(stream, body, randomCuts(body, rng, 5));
        // Only acceptance has to agree here. The two refusal texts may differ and are printed just
        // to explain a mismatch; cells are compared when both sides accept.
        ASSERT_EQ(whole.rows.has_value(), streamed.rows.has_value()) << body << "\n"
                                                                     << whole.refusal << "\n"
                                                                     << streamed.refusal;
        if (whole.rows) {
            expectSame(whole, streamed, body);
        }
    }
}

// A large answer is not held: past the size kept for the usual path, the stream holds about a
// slice and a piece.
TEST(ResultStream, HoldsAboutOneSliceOfALargeAnswer)
{
    const std::string body = envelope(makePacket(kFields, trickyRows(60000)));
    ASSERT_GT(body.size(), std::size_t{1} << 20);
    TResultStream stream(kFields, "cdsT");
    constexpr std::size_t kPiece = 16 << 10;
    // The first 256 KiB may be held for the usual path; after that the stream works in slices of 4
    // KiB.
    const TPacketSlicing slicing{256 << 10, 4 << 10, 1};
    stream.setSlicing(slicing);
    std::size_t held = 0;
    for (std::size_t at = 0; at < body.size(); at += kPiece) {
        ASSERT_TRUE(stream.feed(body.data() + at, std::min(kPiece, body.size() - at)));
        // Holding is measured only past that first stretch, where the body may still be kept. With
        // 16 KiB pieces the first one measured starts at 278528, the next step after 262144.
        if (at > slicing.fromBytes) {
            held = std::max(held, stream.heldBytes());
        }
    }
    stream.finish();
    // The limit is 4096 + 16384 + 100 = 20580 bytes for a body of more than 1 MiB: an unfinished
    // slice, the piece just fed and a little slack.
    EXPECT_LE(held, slicing.sliceBytes + kPiece + 100);
    EXPECT_EQ(stream.takeRows().rowCount(), 60000U);
}

TEST(ResultStream, ShowsTheFirstRowsWhileTheRestIsComing)
{
    const std::string body = envelope(makePacket(kFields, trickyRows(400)));
    TResultStream stream(kFields, "cdsT");
    stream.setSlicing(kStreamedAll);
    // Asking before anything was fed is allowed and gives a store without columns.
    EXPECT_EQ(stream.firstRows(5).columns.size(), 0U) << "no header yet";
    std::size_t seen = 0;
    bool rose = false;
    for (std::size_t at = 0; at < body.size(); at += 500) {
        ASSERT_TRUE(stream.feed(body.data() + at, std::min<std::size_t>(500, body.size() - at)));
        // Has to come before seen is updated, or the comparison would never find a rise.
        rose = rose || stream.rowsRead() > seen;
        ASSERT_GE(stream.rowsRead(), seen);
        seen = stream.rowsRead();
        if (seen > 0 && seen < 400) {
            // Looking at the first rows takes nothing away from the stream: it is repeated between
            // pieces, and takeRows() still delivers all 400 at the end.
            const TColumnStore first = stream.firstRows(3);
            ASSERT_EQ(first.rowCount(), std::min<std::size_t>(3, seen));
            first.verify();
            // Row 1 holds the second text of trickyRows, and C of row 0 is 0. Checking them on
            // every round shows that the first rows stay the same while later ones arrive.
            EXPECT_EQ(first.value(0, 1), TVariant(std::string("],[")));
            EXPECT_EQ(first.value(2, 0), TVariant(0LL));
        }
    }
    EXPECT_TRUE(rose);
    stream.finish();
    EXPECT_EQ(stream.rowsRead(), 400U);
    EXPECT_EQ(stream.takeRows().rowCount(), 400U);
}

// The store a table hands back keeps its buffers, and the next answer's rows go into them.
TEST(ResultStream, ReusesTheBuffersOfARecycledStore)
{
    const std::string body = envelope(makePacket(kFields, trickyRows(2000)));
    TResultStream stream(kFields, "cdsT");
    stream.setSlicing(kStreamedAll);
    ASSERT_TRUE(stream.feed(body.data(), body.size()));
    stream.finish();
    TColumnStore first = stream.takeRows();
    // The addresses are noted before the store is moved away. Columns 1 and 0 are the Float and
    // the String field, whose data lie in numbers and arena.
    const double* numbers = first.columns[1].numbers.data();
    const char* texts = first.columns[0].arena.data();
    // The store is handed back before reset(), so it is already there when the stream prepares for
    // the next answer.
    stream.recycle(std::move(first));
    stream.reset(kFields, "cdsT");
    ASSERT_TRUE(stream.feed(body.data(), body.size()));
    stream.finish();
    const TColumnStore second = stream.takeRows();
    EXPECT_EQ(second.rowCount(), 2000U);
    // Equal addresses mean the second answer was written into the same memory. The body is the
    // same one again, so the buffers have no need to grow; a larger answer could move them.
    EXPECT_EQ(second.columns[1].numbers.data(), numbers);
    EXPECT_EQ(second.columns[0].arena.data(), texts);
    EXPECT_EQ(second.value(0, 1), TVariant(std::string("],[")));
}

// ---- LoadFromStore against LoadFromPacket -------------------------------------------------------

namespace {

struct TEventLog
{
    std::string events;
    // The handlers capture this, so the log has to stay where it is once attached. Events join one
    // string in the order they fire, with the record number at that moment for a scroll, so
    // comparing two strings compares order and position too.
    void attach(TClientDataSet& t)
    {
        t.BeforeClose = [this](TClientDataSet&) { events += "BeforeClose;"; };
        t.AfterClose = [this](TClientDataSet&) { events += "AfterClose;"; };
        t.AfterOpen = [this](TClientDataSet&) { events += "AfterOpen;"; };
        t.AfterScroll = [this](TClientDataSet& d) {
            events += "AfterScroll " + std::to_string(d.RecNo()) + ";";
        };
    }
};

// Reads a packet as the sole element, in one piece and with the default slicing. A refusal thrown
// by finish() passes to the caller, and a non-void function cannot use ASSERT, hence the EXPECT.
TColumnStore streamedRows(const std::string& packet, const std::vector<TPacketField>& expected)
{
    TResultStream stream(expected, "cdsT");
    const std::string body = envelope(packet, "");
    EXPECT_TRUE(stream.feed(body.data(), body.size()));
    stream.finish();
    return stream.takeRows();
}

// The index on C is declared and chosen whatever the fields are, so an empty list gives a table
// whose index key is missing until a packet brings it, if it does.
void declare(TClientDataSet& t, const std::vector<TPacketField>& fields)
{
    for (const TPacketField& f : fields) {
        t.AddField(f.name, f.type, f.size);
    }
    t.AddIndex({"PORC", "C", "", true});
    t.SetIndexName("PORC");
}

} // namespace

TEST(ClientDataSetFromStore, LoadsAsLoadFromPacketWithTheSameEventsAndRefusals)
{
    const std::string packet = makePacket(kFields, trickyRows(30));
    std::vector<TPacketField> otherType = kFields;
    otherType[1].type = TFieldType::Integer;
    std::vector<TPacketField> otherSize = kFields;
    otherSize[0].size = 20;
    std::vector<TPacketField> withoutC = {kFields[0], kFields[1], kFields[3]};
    struct Case
    {
        const char* name;
        bool openFirst;
        std::vector<TPacketField> readAs;   //!< what the stream was told to expect
        std::vector<TPacketField> declared; //!< the table's fields when it loads
        std::string packet;
        //! Only the store is refused (its texts were checked against another size): this text.
        const char* storeRefusal = nullptr;
    };
    // Each case loads the same packet text both ways. Where readAs and declared differ, the
    // table's fields changed between reading the rows and loading them, so LoadFromStore has to
    // notice by itself what LoadFromPacket finds while reading.
    const std::vector<Case> cases = {
        {"a closed table", false, kFields, kFields, packet},
        {"an open table in the middle of an edit", true, kFields, kFields, packet},
        {"an empty packet", true, kFields, kFields, makePacket(kFields, {})},
        {"a field added since the read",
         true,
         withoutC,
         {kFields[0], kFields[1], kFields[2], kFields[3], {"E", TFieldType::String, 4}},
         makePacket(withoutC, {})},
        {"a field's type changed since the read", true, kFields, otherType, packet},
        {"the index key missing", false, {}, {}, makePacket(withoutC, {})},
        {"a field's size changed since the read", true, kFields, otherSize, packet,
         "Campo 'A' do pacote de dados de cdsT foi lido com tamanho 12, esperado 20."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet byPacket("cdsT");
        TClientDataSet byStore("cdsT");
        TEventLog packetEvents;
        TEventLog storeEvents;
        for (auto [t, log] : {std::pair{&byPacket, &packetEvents}, {&byStore, &storeEvents}}) {
            declare(*t, c.declared);
            if (c.openFirst) {
                // Opens the table without rows, using the declared fields so that this load
                // succeeds even when the case's own packet will not.
                t->LoadFromPacket(makePacket(c.declared, {}));
                t->Edit(); // an edit in progress: a load cancels it, a failed one leaves it
            }
            // Attached after the table was opened, so the logs hold only the events of the load
            // under test.
            log->attach(*t);
        }
        const TDataSetState stateBefore = byStore.State();
        std::string packetError;
        std::string storeError;
        try {
            byPacket.LoadFromPacket(PaddedCopy(c.packet));
        } catch (const EDatabaseError& e) {
            packetError = e.what();
        }
        try {
            // The streamed read is inside the try as well, so a refusal by the stream would also
            // end up in storeError.
            byStore.LoadFromStore(streamedRows(c.packet, c.readAs));
        } catch (const EDatabaseError& e) {
            storeError = e.what();
        }
        // The rows were checked against size 12 while the table now wants 20. LoadFromPacket reads
        // the text against the current size, so its result is no measure here; only the store's
        // refusal and the untouched table are checked.
        if (c.storeRefusal) {
            EXPECT_EQ(storeError, c.storeRefusal);
            EXPECT_EQ(storeEvents.events, "") << "nothing changes on failure";
            EXPECT_EQ(byStore.State(), stateBefore);
            continue;
        }
        EXPECT_EQ(packetError, storeError);
        EXPECT_EQ(packetEvents.events, storeEvents.events);
        EXPECT_EQ(byPacket.Active(), byStore.Active());
        EXPECT_EQ(byPacket.State(), byStore.State());
        if (storeError.empty()) {
            EXPECT_EQ(byStore.RecordCount(), byPacket.RecordCount());
            byStore.Verify();
            // Moving to the last record comes after the event logs were compared, so these scrolls
            // do not disturb them. With the index active, equal texts in A show that both tables
            // end on the same row.
            byStore.Last();
            byPacket.Last();
            EXPECT_EQ(byStore.FieldByName("A").AsString(), byPacket.FieldByName("A").AsString());
        } else {
            EXPECT_EQ(storeEvents.events, "") << "nothing changes on failure";
        }
    }
}

TEST(ClientDataSetFromStore, HandsBackTheReplacedStoreEmptyWithItsBuffers)
{
    TClientDataSet t("cdsT");
    declare(t, kFields);
    const std::string packet = makePacket(kFields, trickyRows(500));
    TColumnStore none = t.LoadFromStore(streamedRows(packet, t.PacketFields()));
    // The result is a store without columns, so a caller that recycles what it gets back must
    // expect one that brings no buffers.
    EXPECT_EQ(none.columns.size(), 0U) << "a closed table replaces nothing";
    TColumnStore replaced = t.LoadFromStore(streamedRows(packet, t.PacketFields()));
    ASSERT_EQ(replaced.columns.size(), kFields.size());
    // The rows are gone but the columns and their memory remain, which is what makes the store
    // worth recycling.
    EXPECT_EQ(replaced.rowCount(), 0U);
    EXPECT_GE(replaced.columns[1].numbers.capacity(), 500U);
    // The 500 texts come to 1941 bytes: 55 full rounds of 35 bytes and 16 for the last five rows.
    // The bound of 500 therefore leaves plenty of room.
    EXPECT_GE(replaced.columns[0].arena.capacity(), 500U);
    EXPECT_EQ(t.RecordCount(), 500);
    t.Verify();
}
