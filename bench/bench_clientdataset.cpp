// The in-memory table against two references measured in the same run: a raw simdjson On-Demand
// pass over the same packet bytes with a kept parser (every value read, nothing stored), also
// for the answer read as it arrives in pieces, and what a Qt developer would
// write (QJsonDocument into a QStandardItemModel, sorted by a QSortFilterProxyModel on the same
// four keys). Ratios are our time over the reference's: below 1 is faster.
#include "benchmemory.h"
#include "benchtiming.h"
#include "clientdataset.h"
#include "itempacket.h"
#include "resultstream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <random>
#include <simdjson.h>

using platform::TClientDataSet;
using platform::TFieldType;
using platform::TLocateOptions;
using platform::TVariant;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;

// Builds the packet for a row count on first request and returns the same one afterwards; callers
// fetch it before their timed loops, so making it is not measured. The reference stays valid when
// another size is added, because a std::map does not move its elements.
const bench::TItemPacket& packetOf(std::size_t rows)
{
    static std::map<std::size_t, bench::TItemPacket> cache;
    auto it = cache.find(rows);
    if (it == cache.end()) {
        it = cache.emplace(rows, bench::MakeItemPacket(rows)).first;
        // As a received answer: room for the parser's padding, so both the reference and the
        // table parse it where it lies.
        it->second.json = platform::PaddedCopy(it->second.json);
    }
    return it->second;
}

//! Seconds per iteration of each reference, by "name/rows".
std::map<std::string, double>& references()
{
    static std::map<std::string, double> r;
    return r;
}

// Joins name and size so the two sizes do not overwrite each other: raw_parse with 10000 rows
// becomes "raw_parse/10000".
std::string key(const char* name, std::size_t rows)
{
    return std::string(name) + "/" + std::to_string(rows);
}

// Adds the counter only if the reference of the same size has already run in this process. When a
// filter leaves the reference out, the counter is absent; the test for a positive time also
// prevents a division by zero. For example, 0.3 s against a reference of 0.2 s gives 1.5.
void setRatio(benchmark::State& state, const char* reference, std::size_t rows, double seconds)
{
    auto it = references().find(key(reference, rows));
    if (it != references().end() && it->second > 0) {
        state.counters[std::string("ratio_vs_") + reference] = seconds / it->second;
    }
}

// ---- References -------------------------------------------------------------------------------

void BM_RawParse(benchmark::State& state)
{
    namespace od = simdjson::ondemand;
    const auto rows = static_cast<std::size_t>(state.range(0));
    const bench::TItemPacket& packet = packetOf(rows);
    od::parser parser; // kept, as the table's readers keep theirs: no fresh buffers per parse
    double seconds = bench::TimedLoop(state, [&] {
        const simdjson::padded_string_view padded(packet.json.data(), packet.json.size(),
                                                  packet.json.capacity());
        od::document doc = parser.iterate(padded);
        double sum = 0;
        std::size_t chars = 0;
        for (auto member : doc.get_object()) {
            std::string_view name = member.unescaped_key();
            if (name == "fields") {
                for (auto field : member.value().get_array()) {
                    for (auto kv : field.get_object()) {
                        chars += kv.unescaped_key().value().size();
                        od::value v = kv.value();
                        if (v.type() == od::json_type::string) {
                            chars += std::string_view(v.get_string()).size();
                        } else {
                            sum += double(v.get_double());
                        }
                    }
                }
                continue;
            }
            for (auto row : member.value().get_array()) {
                for (auto item : row.get_array()) {
                    od::value v = item.value();
                    switch (v.type()) {
                    case od::json_type::string:
                        chars += std::string_view(v.get_string()).size();
                        break;
                    case od::json_type::number:
                        sum += double(v.get_double());
                        break;
                    case od::json_type::boolean:
                        sum += bool(v.get_bool());
                        break;
                    default:
                        chars += bool(v.is_null());
                    }
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    });
    references()[key("raw_parse", rows)] = seconds;
    // Stage 1 (the structural index) runs the kernel simdjson chose for this processor at run
    // time; the value walk is the one compiled in (the package's default flags: "fallback").
    state.SetLabel("stage 1: " + simdjson::get_active_implementation()->name());
    state.counters["packet_MiB"] = static_cast<double>(packet.json.size()) / kMiB;
    state.SetBytesProcessed(static_cast<std::int64_t>(packet.json.size() * state.iterations()));
}

//! Sorts by the four keys of ORDENA (columns of the packet), as a Qt developer would.
class TItemSortProxy : public QSortFilterProxyModel
{
public:
    TItemSortProxy(std::vector<int> keys) : m_keys(std::move(keys)) {}

protected:
    // Walks the keys in order and lets the first one that differs decide. Both cells are fetched
    // through the source model, since the indexes passed in name only the column given to sort().
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const QAbstractItemModel* m = sourceModel();
        for (int column : m_keys) {
            QVariant a = m->index(left.row(), column).data();
            QVariant b = m->index(right.row(), column).data();
            // A null has no item in the model and arrives as an invalid QVariant. One number among
            // the two is enough to compare as numbers, where the null counts as 0: null against
            // 5.0 gives 0 < 5. Two nulls compare as equal empty strings, and the next key decides.
            if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
                double x = a.toDouble();
                double y = b.toDouble();
                if (x != y) {
                    return x < y;
                }
                continue;
            }
            int c = a.toString().compare(b.toString());
            if (c != 0) {
                return c < 0;
            }
        }
        // Rows equal in all keys keep the packet's order.
        return left.row() < right.row();
    }

private:
    std::vector<int> m_keys;
};

// The position in the packet's field list is also the column in each row and in the Qt model. An
// absent name gives -1, which yields an invalid model index without data, so that key would never
// decide a comparison.
int columnOf(const bench::TItemPacket& packet, const char* name)
{
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void BM_QtModel(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const bench::TItemPacket& packet = packetOf(rows);
    std::vector<int> keys = {columnOf(packet, "NMPRODUTO"), columnOf(packet, "CDARVPROD"),
                             columnOf(packet, "PRECO"), columnOf(packet, "CDMARCA")};
    double seconds = bench::TimedLoop(state, [&] {
        // fromRawData wraps the packet's bytes without copying them, which requires them to
        // outlive the document; the cache in packetOf keeps them until the process ends.
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(
            packet.json.data(), static_cast<qsizetype>(packet.json.size())));
        QJsonArray data = doc.object().value(QStringLiteral("rows")).toArray();
        QStandardItemModel model(static_cast<int>(data.size()),
                                 static_cast<int>(packet.fields.size()));
        for (qsizetype r = 0; r < data.size(); ++r) {
            QJsonArray row = data.at(r).toArray();
            for (qsizetype c = 0; c < row.size(); ++c) {
                QJsonValue v = row.at(c);
                // A null leaves its cell without an item, which lessThan sees as an invalid value.
                if (v.isNull()) {
                    continue;
                }
                // The model takes ownership in setItem and deletes the items when it goes out of
                // scope at the end of the iteration, so freeing them is timed as well.
                auto* item = new QStandardItem;
                item->setData(v.isString() ? QVariant(v.toString()) : QVariant(v.toDouble()),
                              Qt::DisplayRole);
                model.setItem(static_cast<int>(r), static_cast<int>(c), item);
            }
        }
        TItemSortProxy proxy(keys);
        proxy.setSourceModel(&model);
        // The column given here only switches sorting on; lessThan uses all the keys whichever
        // column is named.
        proxy.sort(keys[0]);
        // Reading the first cell makes sure the proxy has built its row mapping within the timed
        // body.
        benchmark::DoNotOptimize(proxy.index(0, 0).data());
    });
    references()[key("qt_model", rows)] = seconds;
}

// ---- The table ----------------------------------------------------------------------------------

std::size_t heapInUse()
{
    // uordblks counts the bytes handed out from malloc's heap, but not blocks that malloc maps
    // separately. main switches such mapping off, so large buffers are included in this figure.
    return mallinfo2().uordblks;
}

//! Peak memory added while loading the packet.
double peakLoadBytes(const bench::TItemPacket& packet)
{
    return bench::ChildPeakBytes([&] {
        TClientDataSet table("cdsProduto");
        bench::DeclareOrderedItemTable(table);
        table.LoadFromPacket(packet.json);
    });
}

void BM_LoadAndIndex(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const bench::TItemPacket& packet = packetOf(rows);
    TClientDataSet table("cdsProduto");
    bench::DeclareOrderedItemTable(table);
    std::size_t before = heapInUse();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.Close();
        state.ResumeTiming();
        auto t0 = Clock::now();
        table.LoadFromPacket(packet.json);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double seconds = total / static_cast<double>(state.iterations());
    double tableBytes = static_cast<double>(heapInUse() - before);
    double fieldBytes = static_cast<double>(packet.fieldDataBytes);
    double peak = peakLoadBytes(packet);
    setRatio(state, "raw_parse", rows, seconds);
    setRatio(state, "qt_model", rows, seconds);
    if (rows == 200'000 && state.counters.count("ratio_vs_raw_parse")) {
        const double ratio = state.counters["ratio_vs_raw_parse"];
        std::fprintf(stderr,
                     "bench_clientdataset: %zu rows, %lld loads: packet -> indexed table "
                     "ratio_vs_raw_parse %.3g (target <= 1.5: %s)\n",
                     rows, static_cast<long long>(state.iterations()), ratio,
                     ratio <= 1.5 ? "met" : "missed");
    }
    state.counters["table_MiB"] = tableBytes / kMiB;
    state.counters["field_data_MiB"] = fieldBytes / kMiB;
    state.counters["peak_load_MiB"] = peak / kMiB;
    state.counters["ratio_vs_field_data"] = tableBytes / fieldBytes;
    state.counters["ratio_vs_field_data_peak"] = peak / fieldBytes;
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

//! The answer of a load that carries the packet of rows items, as the server writes it.
const std::string& answerOf(std::size_t rows)
{
    static std::map<std::size_t, std::string> cache;
    auto it = cache.find(rows);
    if (it == cache.end()) {
        const std::string& packet =
            rows <= 200'000 ? packetOf(rows).json : bench::MakeItemPacket(rows).json;
        it = cache.emplace(rows, R"({"result":[)" + packet + "]}").first;
    }
    return it->second;
}

//! The answer fed to a stream in the pieces a transfer brings, and the rows loaded into table;
//! the replaced store goes back to the stream for the next load.
void streamedLoad(TClientDataSet& table, platform::TResultStream& stream, const std::string& answer)
{
    constexpr std::size_t kPiece = std::size_t{16} << 10;
    stream.reset(table.PacketFields(), table.Name());
    for (std::size_t at = 0; at < answer.size(); at += kPiece) {
        if (!stream.feed(answer.data() + at, std::min(kPiece, answer.size() - at))) {
            std::rethrow_exception(stream.failure());
        }
    }
    stream.finish();
    stream.recycle(table.LoadFromStore(stream.takeRows()));
}

void BM_StreamedLoadAndIndex(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string& answer = answerOf(rows);
    TClientDataSet table("cdsProduto");
    bench::DeclareOrderedItemTable(table);
    platform::TResultStream stream(table.PacketFields(), table.Name());
    streamedLoad(table, stream, answer); // the kept parser and buffers of a view's second load
    const double seconds = bench::TimedLoop(state, [&] { streamedLoad(table, stream, answer); });
    setRatio(state, "raw_parse", rows, seconds);
    if (state.counters.count("ratio_vs_raw_parse")) {
        const double ratio = state.counters["ratio_vs_raw_parse"];
        std::fprintf(stderr,
                     "bench_clientdataset: %zu rows, %lld loads: answer in 16 KiB pieces -> "
                     "indexed table ratio_vs_raw_parse %.3g (target <= 1.5: %s)\n",
                     rows, static_cast<long long>(state.iterations()), ratio,
                     ratio <= 1.5 ? "met" : "missed");
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// What a shell adds at the peak of a streamed load, over the answer's size: the table, the index
// and about a slice of the answer (received bytes are read and dropped). Measured in a child set
// up as the shell is (large buffers mapped on their own and given back when freed).
void BM_StreamedLoadMemory(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::string& answer = answerOf(rows);
    double peak = 0;
    for (auto _ : state) {
        peak = bench::ChildPeakBytes([&] {
            mallopt(M_MMAP_MAX, 65536); // the glibc default, which main() turned off
            platform::ReturnLargeBuffersOnFree();
            TClientDataSet table("cdsProduto");
            bench::DeclareOrderedItemTable(table);
            platform::TResultStream stream(table.PacketFields(), table.Name());
            streamedLoad(table, stream, answer);
        });
    }
    const double ratio = peak / static_cast<double>(answer.size());
    std::fprintf(stderr,
                 "bench_clientdataset: %zu rows: streamed load peak %.0f MiB for an answer of "
                 "%.0f MiB, ratio_vs_answer_bytes %.3g (target <= 2: %s)\n",
                 rows, peak / kMiB, static_cast<double>(answer.size()) / kMiB, ratio,
                 ratio <= 2 ? "met" : "missed");
    state.counters["answer_MiB"] = static_cast<double>(answer.size()) / kMiB;
    state.counters["peak_load_MiB"] = peak / kMiB;
    state.counters["ratio_vs_answer_bytes"] = ratio;
}

// Times the index alone: the rows are loaded once, and only the call that selects ORDENA is
// measured.
void BM_IndexBuild(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    TClientDataSet table("cdsProduto");
    bench::DeclareItemTable(table);
    table.LoadFromPacket(packetOf(rows).json);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The name is changed away outside the timed part, so the timed call below does not merely
        // name the index already in use.
        table.SetIndexName("");
        state.ResumeTiming();
        auto t0 = Clock::now();
        table.SetIndexName("ORDENA");
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["index_build_ms"] = total / static_cast<double>(state.iterations()) * 1e3;
}

//! Partial keys of 3 to 12 characters cut from the values of a column, so that most match.
std::vector<std::string> prefixesOf(TClientDataSet& table, const char* field)
{
    std::vector<std::string> keys;
    // The fixed seed draws the same sequence in each run, so results of different runs are
    // comparable.
    std::mt19937 rng(5);
    for (int i = 0; i < 256; ++i) {
        // Record numbers start at 1, hence the added one: with 10000 records the remainder 0 to
        // 9999 becomes 1 to 10000. The table must hold at least one record, or the remainder has
        // no divisor.
        table.SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(table.RecordCount())));
        std::string v = table.FieldByName(field).AsString();
        keys.push_back(v.substr(0, std::min<std::size_t>(v.size(), 3 + rng() % 10)));
        // Drops trailing bytes with the high bit set, which in UTF-8 belong to characters beyond
        // ASCII. A whole accented character at the end goes too, so a key can come out shorter
        // than 3 bytes, or empty.
        while (!keys.back().empty() && (static_cast<unsigned char>(keys.back().back()) & 0x80)) {
            keys.back().pop_back(); // never cut inside a character
        }
    }
    return keys;
}

void locateLoop(benchmark::State& state, const char* field, bool noMatch)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    TClientDataSet table("cdsProduto");
    bench::DeclareOrderedItemTable(table);
    table.LoadFromPacket(packetOf(rows).json);
    std::vector<std::string> keys =
        noMatch ? std::vector<std::string>{"XYZ NADA"} : prefixesOf(table, field);
    std::size_t i = 0;
    std::size_t found = 0;
    double seconds = bench::TimedLoop(state, [&] {
        found +=
            table.Locate(field, {TVariant(keys[i++ % keys.size()])}, TLocateOptions{true, false});
    });
    state.counters["locate_us"] = seconds * 1e6;
    state.counters["found_share"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}

// The field is the first of the four keys of ORDENA.
void BM_LocateLeadingKey(benchmark::State& state)
{
    locateLoop(state, "NMPRODUTO", false);
}

// The field is not among the keys of ORDENA, so the order of the index does not help to find it.
void BM_LocateNotIndexed(benchmark::State& state)
{
    locateLoop(state, "NMRAZSOCFORN", false);
}

// As above, but with a key meant to match nothing, so the search has no row to stop at.
void BM_LocateNotIndexedNoMatch(benchmark::State& state)
{
    locateLoop(state, "NMRAZSOCFORN", true);
}

void BM_FullPass(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    TClientDataSet table("cdsProduto");
    bench::DeclareOrderedItemTable(table);
    table.OnCalcFields = [](TClientDataSet& t) {
        double v = t.FieldByName("VRPRECUNIITM").AsFloat();
        t.FieldByName("VRPRECAJUST").SetAsFloat(v);
        t.FieldByName("VRPRECUNIFILIAL").SetAsFloat(v);
    };
    table.LoadFromPacket(packetOf(rows).json);
    std::vector<platform::TField*> texts;
    std::vector<platform::TField*> numbers;
    for (const auto& f : table.Fields()) {
        (f->DataType() == TFieldType::String ? texts : numbers).push_back(f.get());
    }
    double seconds = bench::TimedLoop(state, [&] {
        std::size_t chars = 0;
        double sum = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            for (platform::TField* f : texts) {
                chars += f->AsString().size();
            }
            for (platform::TField* f : numbers) {
                sum += f->AsFloat();
            }
        }
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(sum);
    });
    state.counters["ns_per_value"] =
        seconds * 1e9 / static_cast<double>(rows * table.Fields().size());
}

} // namespace

BENCHMARK(BM_RawParse)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtModel)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtModel)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndIndex)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedLoadAndIndex)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedLoadMemory)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateLeadingKey)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateNotIndexed)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateNotIndexedNoMatch)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPass)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Every benchmark runs warm: freed memory stays with the process instead of going back to the
    // kernel between iterations, so neither the references nor the table pay first-touch page
    // faults again on every iteration (glibc would otherwise trim some sizes and keep others).
    mallopt(M_MMAP_MAX, 0);
    // Both settings have to be in place before the first benchmark allocates its data.
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
