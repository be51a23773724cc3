// The report engine on 50 000 change lines of the shipped SUP030 layout, against a reference
// measured in the same run: the layout's own SQL run straight through Qt SQL, every value of every
// row read and nothing kept. Figures:
//   BM_FirstPagePreview  query through the host's query component, every page measured, the first
//                        one painted as the preview shows it (target: under 1 s)
//   BM_PdfAllPages       every page written to a PDF file, one after the other
//   pdf_peak_MiB         memory added while writing the PDF, in a child process; its ratio to the
//                        same figure for a tenth of the rows shows that pages are not kept
#include "benchmemory.h"
#include "dtmdbgeral.h"
#include "hostclock.h"
#include "reportdocument.h"
#include "reportoutput.h"
#include "reportrunner.h"
#include "reportstore.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

using namespace ReportEngine;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
// Fixed while the number of change lines varies: 50 000 lines give each item 25 changes, and 5 000
// lines give items 0 to 999 three and the rest two.
constexpr int kItems = 2'000;

// The constructor below picks words with % 20, so the divisor has to follow the length of this
// table. The strings are UTF-8 and go through QString::fromUtf8 before use.
const char* const kWords[] = {"preço",      "unitário",  "alterado",  "quantidade", "mínima",
                              "fornecedor", "revisou",   "tabela",    "após",       "negociação",
                              "frete",      "região",    "promoção",  "lançamento", "coleta",
                              "erro",       "digitação", "embalagem", "prazo",      "entrega"};

//! A SQLite host database of the real schema with `lines` change records over kItems items.
class BenchDatabase
{
public:
    // Fills the database that dtmDBGeral opens for the whole process, which the destructor closes
    // again. Each benchmark therefore builds its own instance before its timed loop, and two
    // instances should not be alive at once.
    explicit BenchDatabase(int lines)
    {
        dtmDBGeral::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("h.db")));
        QSqlDatabase db = dtmDBGeral::database();
        QSqlQuery q(db);
        // The SQLite driver runs one statement per exec, so the script is cut at each semicolon. A
        // semicolon inside a literal or a trigger body would be cut as well.
        for (const QString& s : QString::fromUtf8(server::kSqliteMigration1).split(';')) {
            if (!s.trimmed().isEmpty()) {
                q.exec(s);
            }
        }
        // One transaction around all the inserts; otherwise SQLite would commit each row on its
        // own and the setup would take far longer.
        db.transaction();
        q.exec("INSERT INTO REGIAO VALUES ('001', 'SUL')");
        q.exec(
            "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDREGIAO) VALUES ('0001', 'MATRIZ', '001')");
        q.exec("INSERT INTO OPERADOR VALUES ('COMP01', 'ANA COMPRADORA'), ('COMP02', 'BRUNO')");
        q.exec("INSERT INTO MARCA VALUES ('001', 'MARCA UM')");
        q.exec("INSERT INTO COLEPRECO VALUES ('0001', '1', '001', 'COMP01', '2026-12-13', "
               "'2026-12-19', '2026-12-12 08:00:00')");
        QSqlQuery product(db), supplier(db), item(db), change(db);
        product.prepare("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO) VALUES (?, ?, ?)");
        supplier.prepare("INSERT INTO FORNECEDOR (CDFORNECED, NMFANTFORN) VALUES (?, ?)");
        item.prepare("INSERT INTO ITEMCOLEPRECO (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, "
                     "CDFORNECED, CDPRODUTO, DTINIVALITM, DTFINVALITM) VALUES ('0001', '1', "
                     "'001', '001', ?, ?, '2026-12-13', '2026-12-19')");
        change.prepare("INSERT INTO MOVOPITEMCOT (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, "
                       "CDFORNECED, CDPRODUTO, DTOPERAITMCOT, CDOPERADOR, DSALTERITMCOT, "
                       "DSJUSTITMCOT) VALUES ('0001', '1', '001', '001', ?, ?, ?, ?, ?, ?)");
        // Twenty suppliers, F000 to F019. Items and changes both derive theirs as i % 20, which
        // has to stay within this range.
        for (int s = 0; s < 20; ++s) {
            supplier.addBindValue(QStringLiteral("F%1").arg(s, 3, 10, QChar('0')));
            supplier.addBindValue(QStringLiteral("FORNECEDOR %1 DISTRIBUIÇÃO").arg(s));
            supplier.exec();
        }
        for (int i = 0; i < kItems; ++i) {
            // Ten digits padded with zeros, so item 37 is 0000000037. The change lines build their
            // product code with the same format, which is what ties them to an item.
            const QString code = QStringLiteral("%1").arg(i, 10, 10, QChar('0'));
            product.addBindValue(code);
            product.addBindValue(QStringLiteral("%1").arg(i, 8, 10, QChar('0')));
            product.addBindValue(QStringLiteral("PRODUTO DE TESTE NÚMERO %1 EMBALAGEM 5KG").arg(i));
            product.exec();
            item.addBindValue(QStringLiteral("F%1").arg(i % 20, 3, 10, QChar('0')));
            item.addBindValue(code);
            item.exec();
        }
        for (int n = 0; n < lines; ++n) {
            const int i = n % kItems;
            QString what;
            for (int w = 0; w < 6 + (n * 7) % 30; ++w) {
                // A step of 3 shares no factor with 20, so the first twenty words of a text are
                // all different.
                what += QString::fromUtf8(kWords[(n + w * 3) % 20]) + ' ';
            }
            change.addBindValue(QStringLiteral("F%1").arg(i % 20, 3, 10, QChar('0')));
            change.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QChar('0')));
            change.addBindValue(QStringLiteral("2026-12-%1 %2:%3:00")
                                    .arg(14 + n % 5)
                                    .arg(8 + n % 10, 2, 10, QChar('0'))
                                    .arg(n % 60, 2, 10, QChar('0')));
            change.addBindValue(n % 3 ? QStringLiteral("COMP01") : QStringLiteral("COMP02"));
            change.addBindValue(what.trimmed() + '.');
            change.addBindValue(QString::fromUtf8(kWords[n % 20]) + " do fornecedor.");
            change.exec();
        }
        db.commit();
    }
    // This body runs before m_dir is destroyed, so the database is closed by the time its
    // directory is removed.
    ~BenchDatabase() { dtmDBGeral::close(); }

private:
    QTemporaryDir m_dir;
};

// Loaded on the first call and shared from then on. The benchmarks call it before their loops,
// which keeps the loading out of the timings.
const TReportLayout& shippedLayout()
{
    static const TReportLayout layout = [] {
        const TReportStore store;
        const auto stored =
            store.find(QStringLiteral("SUP030"), QStringLiteral("Justificativa de Alteração da "
                                                                "Cotação"));
        return TReportStore::load(*stored);
    }();
    return layout;
}

// Passed to RunQuery as its callback and called directly by BM_RawQuery, so the engine and the
// reference ask with the same values. The flag is left as the caller set it.
void giveParameters(TParams& params, bool&)
{
    const std::map<QString, QString> texts = {
        {"P_CDREGIAO", "001"}, {"L_DATA", "T"},      {"L_PRODUTO", "T"},
        {"P_CDPRODINI", " "},  {"P_CDPRODFIN", " "}, {"P_PRODINI", " "},
        {"P_PRODFIN", " "},    {"P_NMPRODINI", " "}, {"P_NMPRODFIN", " "}};
    for (const auto& [name, value] : texts) {
        params.ParamByName(name).SetAsString(value);
    }
    // The same week as DTINIVALITM and DTFINVALITM of the inserted items; change both places
    // together.
    params.ParamByName("P_DTINIVALITM").SetAsDateTime(FromQDate(QDate(2026, 12, 13)));
    params.ParamByName("P_DTFINVALITM").SetAsDateTime(FromQDate(QDate(2026, 12, 19)));
    params.ParamByName("P_DTOPERINI").SetAsInteger(1);
    params.ParamByName("P_DTOPERFIN").SetAsDateTime(FromQDate(QDate(2026, 12, 31)));
}

// Figures left by finished benchmarks for later ones to compare with, so the order in which
// benchmarks run matters.
std::map<std::string, double>& references()
{
    static std::map<std::string, double> r;
    return r;
}

// Adds no counter when the reference is absent or zero, as when a filter runs one benchmark alone.
void setRatio(benchmark::State& state, const std::string& reference, double value)
{
    const auto it = references().find(reference);
    if (it != references().end() && it->second > 0) {
        state.counters["ratio_vs_" + reference] = value / it->second;
    }
}

//! Memory added while the PDF of `document` is written.
double pdfPeakBytes(const TReportDocument& document, const QString& path)
{
    return bench::ChildPeakBytes([&] { WritePdf(document, path, QStringLiteral("bench")); });
}

// ---- Reference ----------------------------------------------------------------------------------

void BM_RawQuery(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BenchDatabase db(lines);
    const TReportLayout& layout = shippedLayout();
    TParams params;
    for (const TLayoutParameter& p : layout.parameters) {
        params.CreateParam(p.name, p.kind);
    }
    bool handled = false;
    giveParameters(params, handled);
    // The same text with positional marks, bound the same way.
    QString sql = layout.queryFor(QStringLiteral("QSQLITE")).join('\n');
    // One entry per mark, repeats included, because positional marks are bound one by one: a text
    // with :P_A, :P_B and :P_A again needs three values.
    QStringList order;
    static const QRegularExpression mark(QStringLiteral(R"(:([A-Z_]+))"));
    for (auto it = mark.globalMatch(sql); it.hasNext();) {
        order << it.next().captured(1);
    }
    // Only after the names are collected, since this removes them from the text.
    sql.replace(mark, QStringLiteral("?"));
    long long rows = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QSqlQuery q(dtmDBGeral::database());
        // Lets Qt drop each row once it has been read instead of caching the result.
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QString& name : order) {
            q.addBindValue(BindValue(*params.FindParam(name)));
        }
        q.exec();
        // Reset on each pass, so the counter shows the rows of one run and not their sum.
        rows = 0;
        const int columns = q.record().count();
        while (q.next()) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(q.value(c));
            }
            ++rows;
        }
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // Mean seconds per pass. If five passes take 2.0 s, 0.4 is stored, and a preview of 0.6 s then
    // reports a ratio of 1.5.
    references()["raw_query"] = total / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
}

// ---- The engine ---------------------------------------------------------------------------------

void BM_FirstPagePreview(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BenchDatabase db(lines);
    const TReportLayout& layout = shippedLayout();
    int pages = 0;
    double total = 0;
    for (auto _ : state) {
        // The clock covers the query, the building of the document and the painting, all repeated
        // on each pass.
        const auto t0 = Clock::now();
        const auto run = RunQuery(layout, QStringLiteral("bench"), giveParameters);
        const TReportDocument document(layout, *run);
        // 297 mm / 25.4 * 96 gives 1123 pixels, and 210 mm gives 794.
        QImage image(1123, 794, QImage::Format_RGB32); // A4 landscape at 96 dpi, zoom 100 %
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image's bits are taken.
            QPainter painter(&image);
            document.beginPage(painter);
            document.paintPage(painter, 0);
        }
        benchmark::DoNotOptimize(image.bits());
        total += std::chrono::duration<double>(Clock::now() - t0).count();
        pages = document.pageCount();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    state.counters["first_page_s"] = seconds;
    state.counters["pages"] = pages;
    setRatio(state, "raw_query", seconds);
}

void BM_PdfAllPages(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    BenchDatabase db(lines);
    const TReportLayout& layout = shippedLayout();
    // Query and document are prepared once, outside the loop, so pdf_s counts the writing alone.
    const auto run = RunQuery(layout, QStringLiteral("bench"), giveParameters);
    const TReportDocument document(layout, *run);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("r.pdf"));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        WritePdf(document, path, layout.title);
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double seconds = total / static_cast<double>(state.iterations());
    // Writes the whole PDF once more, outside the timed loop, to the same path.
    const double peak = pdfPeakBytes(document, path);
    state.counters["pages"] = document.pageCount();
    state.counters["pdf_s"] = seconds;
    state.counters["ms_per_page"] = seconds * 1000 / document.pageCount();
    state.counters["pdf_peak_MiB"] = peak / kMiB;
    state.counters["pdf_MiB"] = static_cast<double>(QFileInfo(path).size()) / kMiB;
    const std::string key = "pdf_peak_" + std::to_string(lines / 1000) + "k_lines";
    // Looked up before this run's own peak is stored, so the 5 000 line run is not compared with
    // itself. For the 50 000 line run, a ratio near 10 would mean that memory grows in step with
    // the rows.
    setRatio(state, "pdf_peak_5k_lines", peak);
    references()[key] = peak;
}

} // namespace

// Runs first because the preview's ratio needs raw_query.
BENCHMARK(BM_RawQuery)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstPagePreview)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The small run has to stay ahead of the large one, which divides by its peak.
BENCHMARK(BM_PdfAllPages)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PdfAllPages)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
