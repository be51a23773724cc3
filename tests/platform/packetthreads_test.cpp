// A packet read on several threads: each region of rows into a segment of its own, joined in
// order. The rows and every message must be those of the one-thread read.
#include "errors.h"
#include "packetbuilder.h"
#include "packetparser.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace platform;
using platform::test::makePacket;
using platform::test::Row;

namespace {

const std::vector<TPacketField> kFields = {
    {"A", TFieldType::String, 0},   {"B", TFieldType::Float, 0},   {"C", TFieldType::Integer, 0},
    {"D", TFieldType::DateTime, 0}, {"E", TFieldType::Boolean, 0}, {"F", TFieldType::String, 14}};

//! Texts that put a candidate cut (a ']' before a ',') or an escape inside a text.
const std::vector<std::string> kWords = {"Arroz", "],[",          "\"],[\"", "]", "a\\",
                                         "]\t,",  "Feijão ] , [", "\\\"]",   ""};

std::vector<Row> makeRows(std::size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Row> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto nullOr = [&](const TVariant& v) { return rng() % 6 == 0 ? TVariant{} : v; };
        rows.push_back(
            {nullOr(TVariant(kWords[rng() % kWords.size()] + kWords[rng() % kWords.size()])),
             nullOr(TVariant(static_cast<double>(i) / 8)),
             nullOr(TVariant(static_cast<long long>(i) * 7 - 300)),
             nullOr(TVariant(46000.0 + static_cast<double>(i % 90))),
             nullOr(TVariant(rng() % 2 == 0)), nullOr(TVariant(kWords[rng() % kWords.size()]))});
    }
    return rows;
}

TPacketSlicing slicedFromTheStart(std::size_t sliceBytes)
{
    return TPacketSlicing{0, sliceBytes, 1};
}

TColumnStore readOn(const std::string& json, std::size_t threads, const TPacketSlicing& slicing,
                    bool disposable)
{
    std::string copy = PaddedCopy(json);
    return ReadPacketOn(disposable ? TJsonText::disposable(copy) : TJsonText(copy), kFields,
                        "cdsProduto", slicing, threads);
}

std::string errorOn(const std::string& json, std::size_t threads, const TPacketSlicing& slicing,
                    bool disposable)
{
    try {
        readOn(json, threads, slicing, disposable);
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return "(no error)";
}

void expectSameRows(const TColumnStore& expected, const TColumnStore& got, const std::string& what)
{
    got.verify();
    ASSERT_EQ(got.rowCount(), expected.rowCount()) << what;
    ASSERT_EQ(got.columns.size(), expected.columns.size()) << what;
    for (std::size_t r = 0; r < expected.rowCount(); ++r) {
        for (int c = 0; c < static_cast<int>(expected.columns.size()); ++c) {
            ASSERT_EQ(got.value(c, r), expected.value(c, r))
                << what << ", row " << r << " column " << c;
        }
    }
}

} // namespace

// Regions of a few rows to many, slices of one row to the whole region, row counts that leave the
// null bits of a segment at any place of a word: the joined table is the one-thread table.
TEST(PacketThreads, ReadsTheRowsOfTheOneThreadRead)
{
    for (std::size_t count : {1u, 2u, 3u, 5u, 63u, 64u, 65u, 701u}) {
        const std::vector<Row> rows = makeRows(count, static_cast<unsigned>(count));
        const std::string json = makePacket(kFields, rows);
        const TColumnStore one = readOn(json, 1, TPacketSlicing{}, false);
        ASSERT_EQ(one.rowCount(), count);
        for (std::size_t c = 0; c < kFields.size(); ++c) {
            EXPECT_EQ(one.value(static_cast<int>(c), count - 1), rows.back()[c]);
        }
        for (std::size_t threads : {2u, 3u, 4u}) {
            for (std::size_t sliceBytes : {1u, 7u, 100u, 5000u, 1u << 20}) {
                for (bool disposable : {false, true}) {
                    expectSameRows(
                        one, readOn(json, threads, slicedFromTheStart(sliceBytes), disposable),
                        std::to_string(count) + " rows on " + std::to_string(threads) +
                            " threads, slices of " + std::to_string(sliceBytes));
                }
            }
        }
    }
}

// A region's start is a cut found without parsing; a long text full of "],[" makes it fall inside
// a text, and the rows must still be the packet's.
TEST(PacketThreads, ReadsRowsWhoseTextsHoldTheRegionCuts)
{
    std::vector<Row> rows = makeRows(40, 3);
    std::string cuts;
    for (int i = 0; i < 400; ++i) {
        cuts += i % 3 == 0 ? "] , [\"x\"" : "],[";
    }
    for (std::size_t at : {0u, 17u, 39u}) {
        rows[at][0] = TVariant(cuts);
    }
    const std::string json = makePacket(kFields, rows);
    const TColumnStore one = readOn(json, 1, TPacketSlicing{}, false);
    EXPECT_EQ(one.value(0, 17), TVariant(cuts));
    for (std::size_t threads : {2u, 3u, 4u}) {
        for (std::size_t sliceBytes : {1u, 64u, 1u << 20}) {
            expectSameRows(one, readOn(json, threads, slicedFromTheStart(sliceBytes), false),
                           std::to_string(threads) + " threads, slices of " +
                               std::to_string(sliceBytes));
        }
    }
}

struct Damage
{
    const char* name;
    std::string from; //!< replaced in row 501 (of 1000)
    std::string to;
    std::string message; //!< a part of the one-thread message
};

// A fault past the first region is told as the one-thread read tells it: the first fault of the
// packet, its row counted over the whole packet.
TEST(PacketThreads, TellsAFaultInAMiddleSliceAsTheOneThreadReadDoes)
{
    std::vector<Row> rows = makeRows(1000, 5);
    rows[500] = {TVariant(std::string("MARCA")),
                 TVariant(1.5),
                 TVariant(7LL),
                 TVariant(46000.0),
                 TVariant(true),
                 TVariant(std::string("curto"))};
    const std::string json = makePacket(kFields, rows);
    const std::vector<Damage> cases = {
        {"wrong type", R"(["MARCA",1.5,)", R"(["MARCA","1.5",)", "linha 501"},
        {"text too long", R"("curto"])", R"("curto demais para o campo"])", "linha 501"},
        {"short row", R"(["MARCA",1.5,7,)", R"(["MARCA",1.5,)", "linha 501"},
        {"not a row", R"(["MARCA",1.5,7,)", R"({"MARCA":1.5,"x":7,)", "linha 501"},
        {"unclosed text", R"(["MARCA",)", R"(["MARCA,)", "malformado"},
        {"date out of range", R"(,7,46000,)", R"(,7,99999999,)", "linha 501"},
        {"comma too many", R"(["MARCA",)", R"(,["MARCA",)", "linha 501"},
    };
    for (const Damage& d : cases) {
        std::string damaged = json;
        const std::size_t at = damaged.find(d.from);
        ASSERT_NE(at, std::string::npos) << d.name;
        damaged.replace(at, d.from.size(), d.to);
        for (std::size_t sliceBytes : {1u, 300u, 1u << 20}) {
            for (bool disposable : {false, true}) {
                const TPacketSlicing slicing = slicedFromTheStart(sliceBytes);
                const std::string one = errorOn(damaged, 1, slicing, disposable);
                EXPECT_NE(one.find(d.message), std::string::npos) << d.name << ": " << one;
                for (std::size_t threads : {2u, 3u, 4u}) {
                    EXPECT_EQ(errorOn(damaged, threads, slicing, disposable), one)
                        << d.name << " on " << threads << " threads, slices of " << sliceBytes
                        << (disposable ? ", disposable" : "");
                }
            }
        }
    }
}

struct ThreadCase
{
    std::size_t bytes;
    TPacketSlicing slicing;
    std::size_t threads;
};

TEST(PacketThreads, ReadsASmallPacketOnOneThreadAndALargeOneOnAtMostFour)
{
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::vector<ThreadCase> cases = {
        {(std::size_t{4} << 20) - 1, TPacketSlicing{}, 1},
        {std::size_t{4} << 20, TPacketSlicing{}, std::min<std::size_t>(4, cores)},
        {std::size_t{500} << 20, TPacketSlicing{}, std::min<std::size_t>(4, cores)},
        {std::size_t{2} << 20, TPacketSlicing{0, 1, 1}, std::min<std::size_t>(2, cores)},
        {1000, TPacketSlicing{0, 1, 1}, 1},
    };
    for (const ThreadCase& c : cases) {
        EXPECT_EQ(PacketReadThreads(c.bytes, c.slicing), c.threads) << c.bytes;
    }
}
