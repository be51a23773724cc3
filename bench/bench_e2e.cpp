// The buyer's load end to end: `appserver` on a SQLite file of demo data, and in this process the
// real consultation screen driven offscreen the way the screen tests drive it.
// E2E/<rows>: one entry per size of the product view (appserver --init-demo --items 2*rows; the
// current week's price list holds half of a region's items). Each iteration measures:
// - direct_sql_s: the item statement of GetProduto (captured from the server's own method code)
//   stepped through all its rows straight on the SQLite file, every value read, after a
//   SetItemCole write as the server's first call has it;
// - bare_call_s: the bare GetProduto HTTP call of the same rows (libcurl, first call: a
//   SetItemCole write just before it, so the server's answer cache is cold);
// - the iteration time: the focus leaves the filter panel until every row is in the product grid
//   and it has painted, also a first call (its own write before it); ratio_vs_direct_sql and
//   ratio_vs_bare_call are that over the two references of the same run;
// - first_rows_ms: the focus leaves the panel until the grid has first painted rows (the first
//   rows shown while the rest still arrives);
// - cached_s: the same leave with the server's answer cache warm (cached_bare_s: its bare call);
// - first_paint_ms: the product grid's first paint after the load;
// - view_switch_s: the supplier tab shown until its grid has painted (GetFornecedor, first);
// - peak_rss_MiB: the process's peak memory over the load; ratio_vs_packet: that over the
//   answer's bytes.
// After the iterations: scroll_frame_ms, the scroll bar moved to a random place until the grid
// has painted; search_locate_ms, the search box's timer tick that positions the view on a typed
// product name prefix; startup_s, hostshell --screenshot until it has shown the screen and exited.
// Run: scripts/bench bench_e2e (SUP_E2E_ROWS="10000 100000 200000", SUP_E2E_ITERATIONS=3 by
// default).
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_itemload.h"
#include "benchmemory.h"
#include "brimora.h"
#include "clientdataset.h"
#include "columnstore.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "requestdecoder.h"
#include "screencreation.h"
#include "server_directsql.h"
#include "server_process.h"
#include "storagefactory.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tmaskedit.h"
#include "tnetconnection.h"
#include "uiservice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace {

using serverbench::ChildProcess;
using serverbench::TempDir;
using Clock = std::chrono::steady_clock;

const char* const kToday = "2026-12-16";
const char* const kBranch = "0001";

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

//! Answers list dialogs with the row `pick` moves to, and prints the messages instead of
//! showing them.
class BenchUi : public TUiService
{
public:
    BenchUi() { SetUiService(this); }
    ~BenchUi() override { SetUiService(nullptr); }
    BenchUi(const BenchUi&) = delete;
    BenchUi& operator=(const BenchUi&) = delete;
    void showMessage(MessageKind, QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "bench_e2e: message: %s\n", qPrintable(text));
        ++messages;
    }
    int execModal(QDialog&) override
    {
        if (pick) {
            pick();
        }
        return QDialog::Accepted;
    }
    std::function<void()> pick;
    int messages = 0;
};

//! Moves the price lists to the current week's list: it holds half of the --items of a region
//! (the other weeks a quarter of that).
void pickCurrentWeek(platform::TClientDataSet& lists)
{
    const QDate today = QDate::fromString(QString::fromLatin1(kToday), Qt::ISODate);
    const auto date = [&](const char* field) {
        const QString text = QString::fromStdString(lists.FieldByName(field).AsString());
        const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? d : QDate::fromString(text.left(10), Qt::ISODate);
    };
    for (lists.First(); !lists.Eof(); lists.Next()) {
        if (date("DTINIVALITM") <= today && today <= date("DTFINVALITM")) {
            return;
        }
    }
    throw std::runtime_error("no price list of the current week");
}

//! appserver on a fresh demo database of `items` items.
class DemoServer
{
public:
    explicit DemoServer(int items) : m_dir("bench_e2e")
    {
        m_db = "sqlite:" + (m_dir.path() / "demo.db").string();
        serverbench::RunOrThrow({SUP_APPSERVER_PATH, "--db", m_db, "--init-demo", "--items",
                                 std::to_string(2 * items), "--today", kToday},
                                m_dir.path() / "init.log");
        const auto portFile = m_dir.path() / "port";
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{SUP_APPSERVER_PATH, "--db", m_db, "--listen", "127.0.0.1:0",
                                     "--port-file", portFile.string(), "--access-log", "off"},
            m_dir.path() / "appserver.log");
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (m_port == 0) {
            std::error_code ec;
            if (std::filesystem::exists(portFile, ec)) {
                m_port = std::atoi(serverbench::ReadFile(portFile).c_str());
            }
            if (!m_server->running() || Clock::now() > deadline) {
                throw std::runtime_error("appserver did not start:\n" +
                                         serverbench::TailOf(m_dir.path() / "appserver.log"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::string& db() const { return m_db; }
    int port() const { return m_port; }

private:
    TempDir m_dir;
    std::string m_db;
    std::unique_ptr<ChildProcess> m_server;
    int m_port = 0;
};

//! The reference: the statement of GetProduto that reads its items, captured from the server's
//! method code for the screen's arguments, stepped directly on the database file.
class ItemStatement
{
public:
    ItemStatement(const std::string& db, const std::string& args)
    {
        const std::unique_ptr<server::Storage> storage = server::OpenStorage({db});
        const std::vector<serverbench::CapturedStatement> statements =
            serverbench::CaptureStatements(
                *storage,
                server::DecodeCall(server::Method::GetProduto, R"({"args":)" + args + "}"));
        m_direct = serverbench::OpenDirectSqlite(db.substr(std::string("sqlite:").size()));
        // The item statement is the one that reads the most rows.
        for (const serverbench::CapturedStatement& statement : statements) {
            const std::size_t rows = m_direct->run({statement});
            if (rows > m_rows) {
                m_rows = rows;
                m_items = {statement};
            }
        }
        if (m_items.empty()) {
            throw std::runtime_error("GetProduto read no item rows");
        }
    }

    //! Seconds to step it through all its rows.
    double seconds()
    {
        const auto start = Clock::now();
        if (m_direct->run(m_items) != m_rows) {
            throw std::runtime_error("the item statement read another number of rows");
        }
        return secondsSince(start);
    }
    std::size_t rows() const { return m_rows; }

private:
    std::unique_ptr<serverbench::DirectSql> m_direct;
    std::vector<serverbench::CapturedStatement> m_items;
    std::size_t m_rows = 0;
};

//! When the grid's viewport has first painted rows since start(): the paint is run inside the
//! filter, so the moment taken is when it has ended.
class FirstRowsPaint : public QObject
{
public:
    FirstRowsPaint(QWidget& viewport, platform::TClientDataSet& table)
        : m_viewport(&viewport), m_table(table)
    {
        viewport.installEventFilter(this);
    }
    ~FirstRowsPaint() override
    {
        if (m_viewport) { // gone with the screen when it closed first
            m_viewport->removeEventFilter(this);
        }
    }
    FirstRowsPaint(const FirstRowsPaint&) = delete;
    FirstRowsPaint& operator=(const FirstRowsPaint&) = delete;

    void start()
    {
        m_start = Clock::now();
        m_seconds.reset();
    }
    //! Seconds from start() to the first paint with rows; raises when there was none.
    double seconds() const
    {
        if (!m_seconds) {
            throw std::runtime_error("the grid never painted rows");
        }
        return *m_seconds;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_seconds || !m_table.Active() || m_table.IsEmpty()) {
            return false;
        }
        watched->removeEventFilter(this);
        watched->event(event);
        watched->installEventFilter(this);
        m_seconds = secondsSince(m_start);
        return true;
    }

private:
    QPointer<QWidget> m_viewport;
    platform::TClientDataSet& m_table;
    Clock::time_point m_start;
    std::optional<double> m_seconds;
};

//! The bare call: a libcurl handle of its own on a keep-alive connection, as `curl` would do it.
class BareClient
{
public:
    explicit BareClient(int port)
        : m_curl(curl_easy_init()),
          m_base("http://127.0.0.1:" + std::to_string(port) + "/rdm/Sup03000.rdmConsListPrec/")
    {
    }
    ~BareClient() { curl_easy_cleanup(m_curl); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    //! POSTs {"args": args} to the method; the answer's body. Raises on a status other than 200.
    std::string post(const std::string& method, const std::string& args)
    {
        const std::string url = m_base + method;
        const std::string body = R"({"args":)" + args + "}";
        std::string answer;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(
            m_curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* t) {
                static_cast<std::string*>(t)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &answer);
        long status = 0;
        if (curl_easy_perform(m_curl) != CURLE_OK ||
            curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            status != 200) {
            throw std::runtime_error(method + " failed (status " + std::to_string(status) +
                                     "): " + answer.substr(0, 300));
        }
        return answer;
    }

private:
    CURL* m_curl;
    std::string m_base;
};

//! The ten arguments the screen sends for its product view, built as the screen builds them.
std::string loadArgs(const TfrmConsListPrec& s)
{
    Cli_sup03000::LoadInputs in;
    in.medFilial = s.medFilial->text().toStdString();
    in.filiProc = Brimora::FiliProc().toStdString();
    in.moduFili = Brimora::ModuFili();
    in.cdRegiao = s.medCdRegiao->text().toStdString();
    in.valInicial = s.depValInicial->GetDate();
    in.valFinal = s.depValFinal->GetDate();
    in.todos = s.rbtTodos->isChecked();
    in.ordPrPI = s.chbOrdPrPI->isChecked();
    in.cdOperador = s.stCdOperador.toStdString();
    in.dataProc = [](const std::string& branch) {
        return Brimora::DataProc(QString::fromStdString(branch));
    };
    const Cli_sup03000::LoadArguments a = Cli_sup03000::deriveLoadArguments(in);
    TRemoteArgs args;
    args << a.valInicial << a.valFinal << a.dataProc << QString::fromStdString(a.cdRegiao)
         << QString::fromStdString(a.modulo) << QString::fromStdString(a.cdFilial)
         << QString::fromStdString(a.escopo) << QString::fromStdString(a.cdOperador) << a.ordPrPI
         << a.filialInformada;
    return args.toJson();
}

//! The keys of the current product row, as SetItemCole takes them after the price.
std::vector<QString> itemKeys(platform::TClientDataSet& t)
{
    std::vector<QString> keys;
    for (const char* f :
         {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
        keys.push_back(QString::fromStdString(t.FieldByName(f).AsString()));
    }
    return keys;
}

//! SetItemCole on that row with a new price each time: the server's answer cache is then cold
//! for the next read.
std::string writeArgs(const std::vector<QString>& keys, int round)
{
    TRemoteArgs args;
    args << 10.0 + round;
    for (const QString& k : keys) {
        args << k;
    }
    return args.toJson();
}

void enterPanel(TfrmConsListPrec& s)
{
    s.rbtTodos->setEnabled(true);
    s.chbOrdPrPI->setFocus();
    QApplication::processEvents();
}

//! Leaves the panel; returns when the product grid has painted.
void leavePanel(TfrmConsListPrec& s, double* paintSeconds = nullptr)
{
    s.dbgProduto->setFocus();
    QApplication::processEvents();
    const auto paint = Clock::now();
    s.dbgProduto->viewport()->repaint();
    if (paintSeconds) {
        *paintSeconds = secondsSince(paint);
    }
}

//! Mean seconds of a scroll bar move to a random place until the grid has painted.
double scrollFrameSeconds(TfrmConsListPrec& s)
{
    QScrollBar* bar = s.dbgProduto->verticalScrollBar();
    std::mt19937 rng(3);
    constexpr int kFrames = 40;
    double sum = 0;
    for (int i = 0; i < kFrames; ++i) {
        const int to = static_cast<int>(rng() % static_cast<unsigned>(bar->maximum() + 1));
        const auto start = Clock::now();
        bar->setValue(to);
        s.dbgProduto->viewport()->repaint();
        sum += secondsSince(start);
    }
    return sum / kFrames;
}

//! Mean seconds of the search box's locating tick for prefixes of product names of random rows;
//! raises when a search does not land on a row with its prefix.
double searchLocateSeconds(TfrmConsListPrec& s)
{
    platform::TClientDataSet& items = s.data.cdsProduto;
    platform::TField& name = items.FieldByName("NMPRODUTO");
    std::mt19937 rng(5);
    std::vector<QString> prefixes;
    for (int i = 0; i < 40; ++i) {
        items.SetRecNo(1 + static_cast<int>(rng() % static_cast<unsigned>(items.RecordCount())));
        prefixes.push_back(
            QString::fromStdString(name.AsString()).left(3 + static_cast<int>(rng() % 8)));
    }
    s.cbbProduto->setCurrentIndex(0); // by product name
    double sum = 0;
    for (const QString& prefix : prefixes) {
        s.medProduto->setText(prefix);
        // The search runs on the tick that ends the typing pause; the other ticks only count.
        double slowest = 0;
        for (int tick = 0; tick < 20; ++tick) {
            const auto start = Clock::now();
            s.tmrPesquisaTimer();
            slowest = std::max(slowest, secondsSince(start));
        }
        if (!QString::fromStdString(name.AsString()).startsWith(prefix)) {
            throw std::runtime_error("the search for " + prefix.toStdString() + " found " +
                                     name.AsString());
        }
        sum += slowest;
    }
    return sum / static_cast<double>(prefixes.size());
}

//! Prints a figure next to its target: "at most" (ceiling true) or "under" the bound.
void printAgainstTarget(int rows, const char* figure, double value, double bound, bool ceiling)
{
    const bool met = ceiling ? value <= bound : value < bound;
    std::fprintf(stderr, "bench_e2e: %d rows: %s %.3g (target %s %.3g: %s)\n", rows, figure, value,
                 ceiling ? "<=" : "<", bound, met ? "met" : "missed");
}

double startupSeconds(const DemoServer& server)
{
    TempDir dir("bench_e2e_shell");
    const auto start = Clock::now();
    ChildProcess shell({SUP_HOSTSHELL_PATH, "--db", server.db(), "--server",
                        "127.0.0.1:" + std::to_string(server.port()), "--branch", kBranch,
                        "--screenshot", (dir.path() / "shown.png").string()},
                       dir.path() / "shell.log");
    if (shell.wait() != 0) {
        throw std::runtime_error("hostshell --screenshot failed:\n" +
                                 serverbench::TailOf(dir.path() / "shell.log"));
    }
    return secondsSince(start);
}

void EndToEnd(benchmark::State& state, int rows)
{
    try {
        DemoServer server(rows);
        BenchUi ui;
        Brimora::TSession& session = Brimora::Session();
        session.filiProc = QString::fromLatin1(kBranch);
        session.moduFili = false;
        session.productPicture = QStringLiteral("99.99.9999;0;_");
        session.webUrl = QStringLiteral("127.0.0.1");
        session.webPort = server.port();
        session.processingDate = [](const QString&) { return 46000.0; };
        dtmDBGeral::open(QString::fromStdString(server.db()));
        HostClock::SetClock([] { return FromQDate(QDate::fromString(kToday, Qt::ISODate)); });

        const double startup = startupSeconds(server);
        // A frame as the shell's: the screen is a child window of its multiple-document area, and
        // the wait panels go over the frame.
        QMainWindow frame;
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.resize(1280, 800);
        frame.show();
        THostApplication& host = THostApplication::instance();
        host.setMainWindow(&frame);
        host.setMdiArea(area);
        TfrmConsListPrec* s = CreateScreen<TfrmConsListPrec>();
        host.showChild(s);
        s->activateWindow();
        QApplication::processEvents();
        ui.pick = [s] { pickCurrentWeek(s->data.cdsListasPr); };
        QTest::mouseClick(s->btpValidade, Qt::LeftButton);
        ui.pick = nullptr;
        leavePanel(*s); // a load to take a row's keys from
        platform::TClientDataSet& items = s->data.cdsProduto;
        if (items.RecordCount() == 0) {
            throw std::runtime_error("the product view loaded no rows");
        }
        items.First();
        const std::vector<QString> keys = itemKeys(items);
        std::fprintf(stderr, "bench_e2e: %d rows: writes to item %s/%s/%s\n", rows,
                     qPrintable(keys[0]), qPrintable(keys[1]), qPrintable(keys[5]));
        const std::string args = loadArgs(*s);
        BareClient bare(server.port());
        ItemStatement itemStatement(server.db(), args);
        FirstRowsPaint firstRows(*s->dbgProduto->viewport(), items);

        double directSum = 0, bareSum = 0, loadSum = 0, cachedSum = 0, cachedBareSum = 0;
        double paintSum = 0, firstRowsSum = 0, firstRowsMax = 0;
        double switchSum = 0, peak = 0, before = 0, after = 0;
        std::size_t packetBytes = 0;
        int round = 0;
        for (auto _ : state) {
            bare.post("SetItemCole", writeArgs(keys, ++round));
            const double direct = itemStatement.seconds();

            bare.post("SetItemCole", writeArgs(keys, ++round));
            auto start = Clock::now();
            packetBytes = bare.post("GetProduto", args).size();
            const double bareCall = secondsSince(start);

            enterPanel(*s);
            bare.post("SetItemCole", writeArgs(keys, ++round));
            bench::ResetPeakMemory();
            before = bench::StatusBytes("VmRSS:");
            double paint = 0;
            start = Clock::now();
            firstRows.start();
            leavePanel(*s, &paint);
            const double load = secondsSince(start);
            firstRowsSum += firstRows.seconds();
            firstRowsMax = std::max(firstRowsMax, firstRows.seconds());
            peak = std::max(peak, bench::StatusBytes("VmHWM:"));
            after = bench::StatusBytes("VmRSS:");
            state.SetIterationTime(load);

            enterPanel(*s);
            start = Clock::now();
            leavePanel(*s);
            cachedSum += secondsSince(start);
            start = Clock::now();
            bare.post("GetProduto", args);
            cachedBareSum += secondsSince(start);

            bare.post("SetItemCole", writeArgs(keys, ++round));
            start = Clock::now();
            s->pgcPadrao->setCurrentWidget(s->tshFornecedor);
            QApplication::processEvents();
            s->dbgFornecedor->viewport()->repaint();
            switchSum += secondsSince(start);
            s->pgcPadrao->setCurrentWidget(s->tshProduto);
            QApplication::processEvents();

            directSum += direct;
            bareSum += bareCall;
            loadSum += load;
            paintSum += paint;
        }
        state.counters["scroll_frame_ms"] = 1000 * scrollFrameSeconds(*s);
        state.counters["search_locate_ms"] = 1000 * searchLocateSeconds(*s);
        const double n = static_cast<double>(state.iterations());
        state.counters["rows"] = static_cast<double>(items.RecordCount());
        state.counters["packet_MiB"] = static_cast<double>(packetBytes) / (1 << 20);
        state.counters["direct_sql_s"] = directSum / n;
        state.counters["ratio_vs_direct_sql"] = loadSum / directSum;
        state.counters["bare_call_s"] = bareSum / n;
        state.counters["ratio_vs_bare_call"] = loadSum / bareSum;
        state.counters["first_rows_ms"] = 1000 * firstRowsSum / n;
        state.counters["first_rows_max_ms"] = 1000 * firstRowsMax;
        state.counters["cached_s"] = cachedSum / n;
        state.counters["cached_bare_s"] = cachedBareSum / n;
        state.counters["first_paint_ms"] = 1000 * paintSum / n;
        state.counters["view_switch_s"] = switchSum / n;
        state.counters["startup_s"] = startup;
        state.counters["peak_rss_MiB"] = peak / (1 << 20);
        state.counters["rss_before_MiB"] = before / (1 << 20);
        state.counters["rss_after_MiB"] = after / (1 << 20);
        state.counters["ratio_vs_packet"] = peak / static_cast<double>(packetBytes);
        printAgainstTarget(rows, "ratio_vs_direct_sql", loadSum / directSum, 1.15, true);
        if (rows == 100'000) {
            printAgainstTarget(rows, "cached_s", cachedSum / n, 0.5, false);
            printAgainstTarget(rows, "ratio_vs_packet", peak / static_cast<double>(packetBytes), 2,
                               true);
        }
        if (rows >= 200'000) {
            printAgainstTarget(rows, "first_rows_max_ms", 1000 * firstRowsMax, 100, false);
        }
        if (rows == 200'000) {
            printAgainstTarget(rows, "first_paint_ms", 1000 * paintSum / n, 50, false);
            printAgainstTarget(rows, "scroll_frame_ms", state.counters["scroll_frame_ms"], 8, true);
            printAgainstTarget(rows, "search_locate_ms", state.counters["search_locate_ms"], 1,
                               false);
        }
        if (ui.messages > 0) {
            state.SkipWithError("the screen showed a message; see above");
        }
        s->close();
        QApplication::processEvents();
        host.setMdiArea(nullptr);
        host.setMainWindow(nullptr);
        dtmDBGeral::close();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    platform::ReturnLargeBuffersOnFree(); // as the shell does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::istringstream sizes(
        qEnvironmentVariable("SUP_E2E_ROWS", "10000 100000 200000").toStdString());
    for (int items = 0; sizes >> items;) {
        benchmark::RegisterBenchmark(("E2E/" + std::to_string(items)).c_str(), EndToEnd, items)
            ->UseManualTime()
            ->Iterations(qEnvironmentVariableIntValue("SUP_E2E_ITERATIONS") > 0
                             ? qEnvironmentVariableIntValue("SUP_E2E_ITERATIONS")
                             : 3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
