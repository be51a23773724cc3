// A large list arriving slowly on the real consultation screen, against the application server on
// demo data whose answer the test's proxy sends in small pieces: the wait panel and the status bar
// count the rows as they come, the grid shows the first rows before the end, the view's own events
// run only for the complete table, and Cancelar or Esc part way leave nothing behind.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_itemload.h"
#include "consultationfixture.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmessages.h"
#include "waitanimation.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using pricelisttest::ConsultationFixture;

namespace {

//! Demo items per region: the current list of a region then holds some thousands of rows.
constexpr int kDemoItems = 8000;
//! The slow server's pieces: the answer of some megabytes takes about a second and a half.
constexpr std::size_t kPiece = std::size_t{16} << 10;

//! What the screen showed while GetProduto ran, sampled every few milliseconds.
struct LoadSamples
{
    bool countInPanel = false;        //!< the wait panel said "Carregando… N linhas", N > 0
    bool countInStatus = false;       //!< so did the status bar
    int firstRowsShown = 0;           //!< rows the grid showed, the first time it showed any
    bool eventsWhileArriving = false; //!< one of the view's handlers ran during the call
    bool priceLineWhileArriving = false;
    std::vector<std::string> previewKeys;  //!< "CDPRODUTO|CDFORNECED" of the first rows shown
    std::vector<std::string> previewNames; //!< their NMPRODUTO, in the order shown
};

//! The view's handlers, counted, each with the rows the table held when it ran.
struct HandlerCalls
{
    std::vector<int> afterOpen;
    std::vector<int> afterScroll;
    std::vector<int> calculated;

    int total() const
    {
        return static_cast<int>(afterOpen.size() + afterScroll.size() + calculated.size());
    }

    static void wrap(platform::TClientDataSet::Event& event, std::vector<int>& calls)
    {
        event = [inner = event, &calls](platform::TClientDataSet& t) {
            calls.push_back(t.RecordCount());
            if (inner)
                inner(t);
        };
    }

    void attach(platform::TClientDataSet& t)
    {
        wrap(t.AfterOpen, afterOpen);
        wrap(t.AfterScroll, afterScroll);
        wrap(t.OnCalcFields, calculated);
    }
};

std::string key(const platform::TClientDataSet& t)
{
    return t.FieldByName("CDPRODUTO").AsString() + "|" + t.FieldByName("CDFORNECED").AsString();
}

bool countText(const QString& text)
{
    static const QRegularExpression count(QStringLiteral("Carregando… [1-9][0-9.]* linhas?"));
    return count.match(text).hasMatch();
}

} // namespace

class TstStreamedLoad : public QObject, private ConsultationFixture
{
    Q_OBJECT

private:
    //! Samples the screen every 5 ms while the item call's wait panel is up; act (if given) runs
    //! once, the first time the grid shows rows.
    void sample(TfrmConsListPrec& s, LoadSamples& out, const HandlerCalls& calls, QTimer& timer,
                const std::function<void()>& act = {})
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, &s, [&s, &out, &calls, act] {
            TWaitPanel* panel = CurrentWaitPanel();
            if (!panel || !panel->text().startsWith(s.msgPadrao->Msg(QStringLiteral("GetProduto"))))
                return;
            out.countInPanel = out.countInPanel || countText(panel->text());
            out.countInStatus = out.countInStatus || countText(s.stbStatus->currentMessage());
            out.eventsWhileArriving = out.eventsWhileArriving || calls.total() > 0;
            out.priceLineWhileArriving =
                out.priceLineWhileArriving || !s.lblComposicaoPreco->text().isEmpty();
            platform::TClientDataSet& t = s.data.cdsProduto;
            const int shown = s.dbgProduto->model().rowCount();
            if (out.firstRowsShown == 0 && shown > 0 && t.Active()) {
                out.firstRowsShown = shown;
                for (int r = 1; r <= t.RecordCount(); ++r) {
                    const auto scope = t.ReadRecord(r);
                    out.previewKeys.push_back(key(t));
                    out.previewNames.push_back(t.FieldByName("NMPRODUTO").AsString());
                }
                if (act)
                    act();
            }
        });
        timer.start();
    }

    //! The first `count` rows the reduction keeps of the staging table (packet order), as keys.
    static std::vector<std::string> firstOfRuns(platform::TClientDataSet& staging,
                                                std::size_t count)
    {
        std::vector<std::string> kept;
        std::string last;
        for (int r = 1; r <= staging.RecordCount() && kept.size() < count; ++r) {
            const auto scope = staging.ReadRecord(r);
            const std::string code = staging.FieldByName("CDPRODUTO").AsString();
            if (code != last)
                kept.push_back(key(staging));
            last = code;
        }
        return kept;
    }

private slots:
    void initTestCase() { startFixture(kDemoItems); }
    void cleanupTestCase() { stopFixture(); }
    void cleanup() { resetAfterTest(); }

    void countAndFirstRowsBeforeTheEnd_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("every row") << "0001" << false << false;
        // 0006 asks for one row per product; it applies in branch mode.
        QTest::newRow("one row per product") << "0006" << true << true;
    }

    void countAndFirstRowsBeforeTheEnd()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(bool, reduced);
        m_server->setPace("GetProduto", kPiece, 15ms);
        TfrmConsListPrec& s = *open(branch, branchMode);
        HandlerCalls calls;
        calls.attach(s.data.cdsProduto);
        LoadSamples seen;
        QTimer timer;
        sample(s, seen, calls, timer);
        load(s, branchMode);
        timer.stop();
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));

        platform::TClientDataSet& view = s.data.cdsProduto;
        QVERIFY(view.Active());
        QVERIFY(seen.countInPanel);
        QVERIFY(seen.countInStatus);
        QVERIFY2(seen.firstRowsShown > 0, "no row shown before the end of the load");
        QVERIFY2(seen.firstRowsShown < view.RecordCount(),
                 qPrintable(QString::number(view.RecordCount())));
        QVERIFY(!seen.eventsWhileArriving);
        QVERIFY(!seen.priceLineWhileArriving);
        // Once complete: the events ran, on the whole table; the count has left the status bar.
        QCOMPARE(calls.afterOpen.size(), std::size_t(1));
        QVERIFY(!calls.afterScroll.empty());
        // The reduction creates the view and copies its rows one by one after the call, as it
        // always did; a packet load opens it with every row.
        if (!reduced) {
            QCOMPARE(calls.afterOpen.front(), view.RecordCount());
            QCOMPARE(calls.afterScroll.back(), view.RecordCount());
            for (int rows : calls.calculated)
                QCOMPARE(rows, view.RecordCount());
        }
        QVERIFY(!countText(s.stbStatus->currentMessage()));
        QVERIFY(!s.lblComposicaoPreco->text().isEmpty());
        // The rows shown first are at most a few screens, in the view's order among themselves,
        // and where reduced the first rows of the packet's first runs.
        QVERIFY(seen.firstRowsShown <= int(Cli_sup03000::kPreviewRows));
        QVERIFY(std::is_sorted(seen.previewNames.begin(), seen.previewNames.end()));
        if (reduced) {
            std::vector<std::string> expected =
                firstOfRuns(s.data.cdsProdutoAux, seen.previewKeys.size());
            std::vector<std::string> shown = seen.previewKeys;
            std::sort(shown.begin(), shown.end());
            std::sort(expected.begin(), expected.end());
            QCOMPARE(shown, expected);
        }
    }

    void cancelPartWayLeavesNothing_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Esc") << true;
    }

    void cancelPartWayLeavesNothing()
    {
        QFETCH(bool, byEsc);
        m_server->setPace("GetProduto", kPiece, 15ms);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        HandlerCalls calls;
        calls.attach(s.data.cdsProduto);
        LoadSamples seen;
        QTimer timer;
        sample(s, seen, calls, timer, [byEsc, &s] {
            if (byEsc)
                QTest::keyClick(&s, Qt::Key_Escape);
            else
                QTest::mouseClick(CurrentWaitPanel()->cancelButton(), Qt::LeftButton);
        });
        load(s, false);
        timer.stop();
        QVERIFY2(seen.firstRowsShown > 0, "the cancel must come after rows were shown");
        QCOMPARE(m_ui->messages.size(), qsizetype(1));
        QVERIFY2(m_ui->messages.front().contains(QStringLiteral("cancel"), Qt::CaseInsensitive),
                 qPrintable(m_ui->messages.front()));
        platform::TClientDataSet& view = s.data.cdsProduto;
        QVERIFY(!view.Active());
        QCOMPARE(s.dbgProduto->model().rowCount(), 0);
        QCOMPARE(calls.total(), 0);
        QVERIFY(!countText(s.stbStatus->currentMessage()));
        QVERIFY(!CurrentWaitPanel());

        // The next trigger loads the whole list, at full speed.
        m_server->clearFaults();
        m_ui->clear();
        s.medCdRegiao->setFocus();
        s.dbgProduto->setFocus();
        QApplication::processEvents();
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        QVERIFY(view.Active());
        QVERIFY(view.RecordCount() > seen.firstRowsShown);
        QCOMPARE(s.dbgProduto->model().rowCount(), view.RecordCount());
        QCOMPARE(calls.afterOpen, std::vector<int>{view.RecordCount()});
    }
};

QTEST_MAIN(TstStreamedLoad)
#include "tst_streamedload.moc"
