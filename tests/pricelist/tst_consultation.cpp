// The consultation screen driven through its widgets against the real application server on a
// SQLite file of demo data (branches 0001-0008, regions 001-003; 0006 and 0007 ask for the
// one-row-per-product reduction, 0001 and 0004 show the OL columns, 0008 has no region).
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "brimora.h"
#include "consultationfixture.h"
#include "dtmdbgeral.h"
#include "errorservice.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "itempacket.h"
#include "recordinguiservice.h"
#include "screencreation.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbedit.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmaskedit.h"
#include "tnetconnection.h"
#include "tspinedit.h"
#include "waitanimation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

using pricelisttest::ConsultationFixture;
using pricelisttest::HttpResponse;
using pricelisttest::kCutOff;
using pricelisttest::kStoredThenCutOff;
using pricelisttest::kToday;
using pricelisttest::LoopbackHttpServer;
using pricelisttest::processingDate;

namespace {

// Gives expected dates in the type the date edits return from GetDate(), so that they compare
// directly. The same values also go into the expected JSON arguments of server calls.
platform::TDateTime day(int y, int m, int d)
{
    return FromQDate(QDate(y, m, d));
}

// Takes its text by value and hands back the changed copy, so the caller's string stays as it was.
// It works byte by byte, which is enough for the ASCII codes of suppliers and branches compared
// here.
std::string upper(std::string text)
{
    // std::toupper is undefined for negative arguments, and a plain char may be negative; taking
    // the byte as unsigned char keeps the argument in range.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

//! Checks VRPRECAJUST and VRPRECUNIFILIAL of every row against the price formula, with the first
//! adjustment of the row's supplier for branch (codes compared whatever their letter case);
//! returns how many rows an adjustment changed. IDJUSTALTCOT stays empty.
int pricesFollowAdjustments(platform::TClientDataSet& items, platform::TClientDataSet& adjustments,
                            const std::string& branch)
{
    // Callers ask for a result above zero, so a packet in which no price was adjusted fails them
    // too: the formula must have been at work on at least one row. A failed comparison also
    // returns 0.
    int adjusted = 0;
    // The walk moves the cursors of both tables. When the function returns normally, items stands
    // past its last row, so a caller that needs a certain row has to go there again.
    for (items.First(); !items.Eof(); items.Next()) {
        // The sums are done in long double and narrowed to double once, at the comparison, so that
        // intermediate rounding adds no difference of its own. QCOMPARE compares doubles with a
        // relative tolerance.
        const long double p = items.FieldByName("VRPRECUNIITM").AsFloat();
        const long double i = items.FieldByName("VRPERPIFORN").AsFloat();
        const std::string supplier = upper(items.FieldByName("CDFORNECED").AsString());
        // A row whose supplier has no adjustment for the branch keeps its unit price as the
        // expected value of both computed fields.
        long double expected = p;
        for (adjustments.First(); !adjustments.Eof(); adjustments.Next()) {
            // Supplier and branch must both match. Both sides are raised to capitals first, so an
            // adjustment stored for "f1" applies to an item of "F1".
            if (upper(adjustments.FieldByName("CDFORNECED").AsString()) != supplier ||
                upper(adjustments.FieldByName("CDFILIAL").AsString()) != upper(branch))
                continue;
            const long double a = adjustments.FieldByName("VRPERAJTFORNFIL").AsFloat();
            // With p = 100, i = 10 and a = 5, the "S" form takes the percentage i off before
            // adding the adjustment: 5 + (100 - 10) = 95. The other form ignores i: 100 + 5 = 105.
            expected = adjustments.FieldByName("IDCONSPERPIAJPR").AsString() == "S"
                           ? (a * p) / 100 + (p - (i * p) / 100)
                           : p + (a * p) / 100;
            // The first matching adjustment decides. Without the break a later row for the same
            // supplier and branch would replace the expected price.
            break;
        }
        const QString where =
            QString::fromStdString(supplier) + QLatin1Char(' ') + QString::fromStdString(branch);
        // QCOMPARE and QVERIFY leave the enclosing function with a plain return, which a function
        // returning int does not allow. Inside a lambda returning void they leave just the lambda,
        // so the failure has to be asked for afterwards with currentTestFailed().
        [&] {
            QCOMPARE(items.FieldByName("VRPRECAJUST").AsFloat(), static_cast<double>(expected));
            QCOMPARE(items.FieldByName("VRPRECUNIFILIAL").AsFloat(), static_cast<double>(expected));
            QVERIFY(items.FieldByName("IDJUSTALTCOT").IsNull());
        }();
        if (QTest::currentTestFailed()) {
            qWarning("prices of supplier %s", qPrintable(where));
            return 0;
        }
        // Adds 1 when the price differs from the unit price after both are narrowed to double, the
        // precision of the fields. An adjustment that cancels out is not counted: p = 100, i = 10
        // and a = 10 in the "S" form give 10 + 90 = 100.
        adjusted += static_cast<double>(expected) != static_cast<double>(p);
    }
    return adjusted;
}

//! The pixels of a grid cell that differ from its background (the colour most of it has).
struct Ink
{
    // Works in two passes: the first counts the colours of the rectangle to find its background,
    // the second collects the pixels that stand out from it. The rectangle is in image pixels and
    // must lie inside the image, which is why cellDrawing() widens the grid before taking its
    // picture.
    Ink(const QImage& image, const QRect& rect) : cell(rect)
    {
        QHash<QRgb, int> colours;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                ++colours[image.pixel(x, y)];
        // The starting value 0 is a fully transparent black that an opaque picture does not
        // contain. colours.value() answers 0 for it, so the first colour looked at replaces it and
        // the search goes on from there.
        QRgb background = 0;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            if (it.value() > colours.value(background))
                background = it.key();
        // The cell's inside: its last column and row are grid lines.
        for (int y = rect.top(); y < rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const QColor b(background);
                // The three channel differences are added, and a sum up to 60 still counts as
                // background. On white, a pixel of (240, 240, 240) gives 45 and is skipped, while
                // (230, 230, 230) gives 75 and is ink.
                if (std::abs(c.red() - b.red()) + std::abs(c.green() - b.green()) +
                        std::abs(c.blue() - b.blue()) >
                    60) {
                    pixels << c;
                    // Grows the bounding box by one pixel. The box starts null, and uniting a null
                    // rectangle with another gives the other, so no special case is needed for the
                    // first pixel; with no ink at all it stays null.
                    box |= QRect(x, y, 1, 1);
                    ++count;
                }
            }
    }
    //! Red clearly above green and blue: maroon text and its smoothed edges.
    bool reddish() const
    {
        // One such pixel is enough. Pure maroon (128, 0, 0) gives 128 and passes, whereas grey or
        // black text has equal channels and gives 0, whatever its smoothing.
        return std::any_of(pixels.cbegin(), pixels.cend(), [](const QColor& c) {
            return c.red() - std::max(c.green(), c.blue()) > 50;
        });
    }

    QRect cell;
    // The smallest rectangle around the ink, in the same image coordinates as cell, so the margins
    // of a text are plain differences between the two.
    QRect box;
    QList<QColor> pixels;
    // Rises together with pixels and so equals its size. Tests use it as a measure of how heavy a
    // text is drawn.
    int count = 0;
};

//! A loopback port on which nothing listens: a server that is down.
int unusedPort()
{
    // Port 0 lets the system choose a free port. The number is read while the probe still listens;
    // the probe's destructor then closes it, so a client connecting later finds nobody there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// A test opens the screen through the fixture for a branch and a mode, fills the filter panel with
// key and mouse events, and leaves the panel, which makes the screen load its view. It then
// compares the widgets, the tables in s.data, the dialogs and messages recorded in m_ui, and the
// arguments the server received, read with m_server->argsOf(). Most checks of request counts rely
// on cleanup() having emptied the record after the test before.
class TstConsultation : public QObject, private ConsultationFixture
{
    Q_OBJECT

private:
    //! Closes the screen; order prices left unsaved by a test are discarded.
    void closeScreen()
    {
        // The answer left by a test may hold references to that test's local variables, which no
        // longer exist when cleanup() closes the screen. Putting a new one in its place first
        // keeps the old one from being called by the question about unsaved prices.
        if (m_screen) {
            m_ui->answer = [](QDialog& d) {
                // The question is told from other dialogs by its object name, so its wording may
                // change without effect here. It gets No, which drops the prices; other dialogs
                // are rejected.
                return d.objectName() == QLatin1String("msgPrecosNaoGravados")
                           ? int(QMessageBox::No)
                           : int(QDialog::Rejected);
            };
        }
        ConsultationFixture::closeScreen();
    }

    //! Answers the next list dialog by picking its first row.
    void pickFirstRow()
    {
        // The answer stays in force for later dialogs as well until it is replaced, so helpers
        // that open a single lookup put nullptr back afterwards. With no answer set, the lookups
        // in these tests count as cancelled.
        m_ui->answer = [](QDialog&) { return QDialog::Accepted; };
    }

    //! Leaves the filter panel the way a buyer does: the focus goes to the product grid.
    void leavePanel(TfrmConsListPrec& s)
    {
        // Loading hangs on the change of focus, so the pending events are processed before
        // returning and callers can check the result at once. When a filter is missing, the screen
        // may have moved the focus on to another widget by then.
        s.dbgProduto->setFocus();
        QApplication::processEvents();
    }

    // Puts the focus back into the filter panel, which closes the loaded views; with unsaved order
    // prices the screen asks first, as enteringTheFilterPanelAsksFirst() shows. It goes through
    // the order check box, which is hidden in branch mode, so it serves screens opened outside
    // that mode.
    void enterPanel(TfrmConsListPrec& s)
    {
        s.rbtTodos->setEnabled(true);
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
    }

    // Types like a buyer, so the mask and the edit's change handlers take part. The focus stays in
    // the edit: a short code such as "2" becomes "002" after the focus moves on. An empty code
    // leaves the edit blank, because typing an empty string sends no key.
    void typeRegion(TfrmConsListPrec& s, const QString& code)
    {
        s.medCdRegiao->setFocus();
        s.medCdRegiao->selectAll();
        QTest::keyClick(s.medCdRegiao, Qt::Key_Delete);
        QTest::keyClicks(s.medCdRegiao, code);
    }

    //! The first price list of the lookup picked.
    void pickFirstList(TfrmConsListPrec& s)
    {
        // The region has to be in place already, since the lists are asked for by region. Putting
        // the answer back to nullptr afterwards means that a dialog opened later in the test is
        // not accepted by accident.
        pickFirstRow();
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        m_ui->answer = nullptr;
    }

    //! The region, a price list and the panel left: the product view loads.
    void pickListAndLoad(TfrmConsListPrec& s)
    {
        // The order matters: leaving the panel without a period is refused with a message and
        // nothing loads, as leavingThePanelChecks() shows.
        pickFirstList(s);
        leavePanel(s);
    }

    //! The usual start: the screen open for branch 0001 outside branch mode, region 002 typed,
    //! its first price list picked and the product view loaded.
    TfrmConsListPrec& openLoaded()
    {
        // Moving the focus to the order check box makes the region edit check and complete its
        // code before the lookup sends it to the server. The branch edit stays empty, so 0001
        // counts here as the processing branch only.
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickListAndLoad(s);
        return s;
    }

    //! Types an order price into the current row of the product view and confirms it.
    void postOrderPrice(TfrmConsListPrec& s, const QString& typed)
    {
        // The column is selected before the edit starts, because Alterar opens an editor just for
        // the order price column. Editor and Confirmar together lead to exactly one SetItemCole
        // call, and callers count on that.
        TDBGrid& grid = *s.dbgProduto;
        grid.SetSelectedIndex(grid.IndexOfColumn(grid.ColumnByField("VRPRECOVNDORDEM")));
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        // The editor is a widget the grid creates when the edit starts, so it is found through the
        // focus it receives and not through a member of the screen.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY2(editor, "the order price editor should have the focus");
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QTest::mouseClick(s.sbtConfirmar, Qt::LeftButton);
        QApplication::processEvents();
    }

    //! The ways a buyer takes the loaded views away or shows another one.
    void actOnTheViews(TfrmConsListPrec& s, const QString& action)
    {
        // The names come from the data tables of the tests for the payment panel and the status
        // line. A name that matches no branch fails the test, so a misspelt row cannot pass by
        // doing nothing.
        if (action == QLatin1String("menu")) {
            s.mnuFornecedor->trigger();
        } else if (action == QLatin1String("tab")) {
            // The click goes to the middle of the real tab, index 1 being the supplier view, so
            // this road runs through the tab bar's own signal and not through the menu action.
            QTabBar* tabs = s.pgcPadrao->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        } else if (action == QLatin1String("panel")) {
            enterPanel(s);
        } else if (action == QLatin1String("list lookup cancelled")) {
            QTest::mouseClick(s.btpValidade, Qt::LeftButton); // the buyer cancels the list
        } else if (action == QLatin1String("another list")) {
            pickListAndLoad(s);
        } else if (action == QLatin1String("region lookup")) {
            pickFirstRow(); // region 001 instead of 002
            QTest::mouseClick(s.btpRegiao, Qt::LeftButton);
            m_ui->answer = nullptr;
        } else {
            QFAIL(qPrintable("unknown action " + action));
        }
        QApplication::processEvents();
    }

private slots:
    // Runs once before the first test, so one server serves the whole class; cleanup() resets what
    // a test leaves on it.
    void initTestCase() { startFixture(); }

    // Qt Test calls this after each test function and each data row, also after a failed one. The
    // screen is closed first, so that whatever closing sends still belongs to the test that ended;
    // then faults and recorded requests go, and the next test counts calls from zero.
    void cleanup()
    {
        closeScreen();
        m_server->clearFaults();
        m_server->proxy().clearRequests();
        // A nonzero depth would mean that a wait panel was opened without being closed again, for
        // instance on a path left by an exception.
        QCOMPARE(m_ui->waitDepth, 0);
        QVERIFY(!CurrentWaitPanel());
    }

    void cleanupTestCase() { stopFixture(); }

    // --- Creation and first activation -------------------------------------------------------

    void creation_data()
    {
        // The region column holds what the screen fills in by itself at creation, from the
        // processing branch. It is filled in both modes, while the branch edit is filled in branch
        // mode only, hence the empty branchShown of the first two rows.
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<bool>("olShown");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("branchShown");
        // 0001: IDUTILCONSSOLIOL "N"; 0002: "S".
        QTest::newRow("not branch mode, OL shown") << "0001" << false << true << "002"
                                                   << "";
        QTest::newRow("not branch mode, OL hidden") << "0002" << false << false << "002"
                                                    << "";
        QTest::newRow("branch mode, OL shown") << "0004" << true << true << "001"
                                               << "0004";
        QTest::newRow("branch mode, OL hidden") << "0007" << true << false << "003"
                                                << "0007";
    }

    void creation()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(bool, olShown);
        QFETCH(QString, region);
        QFETCH(QString, branchShown);
        TfrmConsListPrec& s = *open(branch, branchMode);
        QCOMPARE(s.windowTitle(), QStringLiteral("Consulta Lista de Preço - Online"));
        QCOMPARE(s.lblCodTela->text(), QStringLiteral("SUP03000"));
        for (QToolButton* b : {s.sbtConfirmar, s.sbtCancelar, s.sbtIncluir, s.sbtAlterar,
                               s.sbtExcluir, s.sbtProcurar, s.sbtVerificar, s.sbtImprimir})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        // argsOf() gives one JSON text per recorded call. Comparing with a vector of one element
        // checks two things at once: the parameters were asked for exactly once, and the branch
        // was the only argument.
        QCOMPARE(m_server->argsOf("GetParaSupri"),
                 std::vector<std::string>{nlohmann::json::array({branch.toStdString()}).dump()});
        // Both grids follow the same three rules: the OL columns depend on the branch's parameter,
        // the next group shows outside branch mode, and the branch price shows in branch mode in
        // its stead.
        for (TDBGrid* grid : {s.dbgProduto, s.dbgFornecedor}) {
            const QString g = grid->objectName();
            for (const char* f :
                 {"CDPRODARVOL", "NMPRODUTOOL", "VRMINITCOLE", "QTMINITCOLE", "QTDIASPRAZOEXPED"})
                QVERIFY2(grid->ColumnByField(f)->Visible() == olShown, qPrintable(g + " " + f));
            for (const char* f : {"VRPRECECOITM", "VRPRECOITMPI", "NRSEQPRELIST", "VRPRECAJUST",
                                  "VRPRECUNIITM", "IDPRECALT"})
                QVERIFY2(grid->ColumnByField(f)->Visible() == !branchMode, qPrintable(g + " " + f));
            QCOMPARE(grid->ColumnByField("VRPRECUNIFILIAL")->Visible(), branchMode);
        }
        QCOMPARE(s.medCdRegiao->text(), region);
        // In branch mode region and branch are fixed by the processing branch, so their edits and
        // the region lookup are locked; outside it the buyer may change them.
        QCOMPARE(s.medCdRegiao->isEnabled(), !branchMode);
        QCOMPARE(s.btpRegiao->isEnabled(), !branchMode);
        QCOMPARE(s.medFilial->isEnabled(), !branchMode);
        QCOMPARE(s.medFilial->text(), branchShown);
        QCOMPARE(s.lblAcordo->isVisible(), branchMode);
        QCOMPARE(s.chbOrdPrPI->isVisible(), !branchMode);
        // Outside branch mode the branch starts empty, so the scope cannot be chosen yet.
        QCOMPARE(s.rbtTodos->isEnabled(), branchMode);
        QCOMPARE(s.rbtCompFili->isEnabled(), branchMode);
        for (QWidget* w : std::initializer_list<QWidget*>{s.speValInicial, s.speValFinal,
                                                          s.depValInicial, s.depValFinal})
            QVERIFY(!w->isEnabled());
        // First activation: valid from today, its weekday and week.
        QCOMPARE(s.boPrimAtivacao, false);
        QCOMPARE(s.depValidadeCol->GetDate(), FromQDate(kToday));
        QCOMPARE(s.edtValidadeCol->text(), QStringLiteral("Qua"));
        // Weeks start on Sunday and week 1 of 2026 starts on 4 January. Week 50 starts 49 * 7 =
        // 343 days later, on 13 December, so the Wednesday in it is the 16th.
        QCOMPARE(s.speValidadeCol->value(), 50);
        if (branchMode)
            QVERIFY(!s.edtNmRegiao->text().isEmpty());
        QVERIFY(m_ui->messages.isEmpty());
        // Nothing loaded, nothing to pay: no payment panel, no payment-term button.
        QVERIFY(!s.panPelaForma->isVisibleTo(s.tshPrazoPgto));
        // isVisibleTo() tells whether the panel would show if its tab page did, so the check does
        // not depend on which tab of the detail area is in front.
        QVERIFY(!s.panPgtoFixo->isVisibleTo(s.tshPrazoPgto));
        // The shell's window opens the screen at its design size: the controls must fit in it,
        // or the filter panel's boxes cut the region and branch names.
        QVERIFY2(s.minimumSizeHint().width() <= s.DesignSize().width(),
                 qPrintable(QString::number(s.minimumSizeHint().width())));
    }

    // The first pick, made the normal way, fills the period. The lists are then loaded again with
    // one date emptied and the lookup's follow-up handler is run, which must refuse the list with
    // a message and leave the earlier period in place.
    void aListWhoseValidityTheServerCouldNotReadIsNotTaken()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickFirstList(s);
        const int week = s.speValInicial->value();
        const platform::TDateTime start = s.depValInicial->GetDate();
        const platform::TDateTime end = s.depValFinal->GetDate();
        // Makes sure that the first pick did fill the period. Without this, comparing the dates
        // afterwards could succeed with nothing but empty values.
        QVERIFY(start > 0);
        m_ui->messages.clear();
        platform::TClientDataSet& lists = s.data.cdsListasPr;
        // Both rounds start from this copy of the packet as served, so each round has just one of
        // the two dates empty.
        const nlohmann::json served = nlohmann::json::parse(lists.SaveToPacket());
        for (const char* field : {"DTINIVALITM", "DTFINVALITM"}) {
            // The lists as the server sends those whose stored day is no day: that date empty.
            nlohmann::json packet = served;
            // Values stand in a row at the position their field has in the packet's field list, so
            // that position is looked up by name. The loop has no end test of its own: the field
            // must be in the packet.
            std::size_t at = 0;
            while (packet["fields"][at]["name"] != field)
                ++at;
            // The date is emptied in every row, so the outcome does not depend on the row the
            // table stands on after loading.
            for (nlohmann::json& row : packet["rows"])
                row[at] = nullptr;
            lists.LoadFromPacket(packet.dump());
            // The handler is called directly, as if the buyer had just picked a list. An error it
            // raises must reach the buyer as a message, which is what the next check looks for in
            // m_ui.
            RunGuarded([&] { s.btpValidadeAfterPesq(); });
            QCOMPARE(m_ui->messages,
                     QStringList{QStringLiteral("A lista de preço escolhida não tem a validade "
                                                "gravada corretamente no servidor. Escolha outra "
                                                "lista ou peça a correção da lista.")});
            QCOMPARE(s.speValInicial->value(), week);
            QCOMPARE(s.depValInicial->GetDate(), start);
            QCOMPARE(s.depValFinal->GetDate(), end);
            m_ui->messages.clear();
        }
    }

    // The missing region stops the first activation before it sets the valid-from date. The flag
    // for the first activation therefore stays true and the date stays empty, and the next
    // activation goes through the same steps and warns again.
    void branchWithoutRegionWarnsOnEveryActivation()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0008"), true);
        const QString text =
            QStringLiteral("Região não cadastrada para a filial de processamento.");
        QCOMPARE(m_ui->messages, QStringList{text});
        QVERIFY(s.boPrimAtivacao);
        QVERIFY(s.depValidadeCol->text().isEmpty());
        RunGuarded([&] { s.FormActivate(); });
        QCOMPARE(m_ui->messages, (QStringList{text, text}));
    }

    void serverDownEndsTheCreation()
    {
        // The session is set by hand and the screen created directly, since this test needs to
        // catch the exception that ends the creation and open() is meant for screens that come up.
        setSession(QStringLiteral("0001"), false, m_server->port());
        m_server->setFault("GetParaSupri",
                           {500, R"({"error":{"code":"falha","message":"Servidor em falha."}})"});
        // The count before and after shows that a screen whose creation failed is not left
        // registered with the host application.
        const int before = THostApplication::instance().screenCount();
        bool raised = false;
        try {
            CreateScreen<TfrmConsListPrec>();
        } catch (const std::exception&) {
            raised = true;
        }
        QVERIFY(raised);
        QCOMPARE(THostApplication::instance().screenCount(), before);
        QVERIFY(!CurrentWaitPanel());
    }

    // --- The main road -----------------------------------------------------------------------

    void mainRoad_data()
    {
        // typedRegion is empty in branch mode because the region edit is disabled there and
        // already holds the branch's region.
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<QString>("typedRegion");
        QTest::newRow("not branch mode") << "0001" << false << "2";
        QTest::newRow("branch mode") << "0004" << true << "";
    }

    void mainRoad()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(QString, typedRegion);
        TfrmConsListPrec& s = *open(branch, branchMode);
        if (!typedRegion.isEmpty()) {
            typeRegion(s, typedRegion);
            s.chbOrdPrPI->setFocus(); // leaving the region edit puts the code in stored form
            QApplication::processEvents();
            QCOMPARE(s.medCdRegiao->text(), QStringLiteral("002"));
            QCOMPARE(s.edtNmRegiao->text(), QStringLiteral("Sudeste"));
        }
        // Read from the edit after the code has been completed, so the same variable serves as the
        // expected value in both modes, typed or preset.
        const QString region = s.medCdRegiao->text();

        pickFirstRow();
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        QCOMPARE(m_ui->dialogs, 1);
        QVERIFY(
            m_ui->waitTexts.contains(QStringLiteral("Recebendo listas de preços do servidor...")));
        const auto lists = m_server->argsOf("GetPesqListas");
        QCOMPARE(lists.size(), std::size_t(1));
        // The lists are asked for by region, processing branch and valid-from date, in that order.
        // The date is still today's, as the first activation set it.
        QCOMPARE(lists[0], nlohmann::json::array(
                               {region.toStdString(), branch.toStdString(), FromQDate(kToday)})
                               .dump());
        // The newest list (next week's collection, Sunday to Saturday) fills both pairs and the
        // buyer: one week.
        QCOMPARE(s.depValInicial->GetDate(), day(2026, 12, 20));
        QCOMPARE(s.depValFinal->GetDate(), day(2026, 12, 26));
        // Week 51 starts 50 * 7 = 350 days after 4 January, on 20 December. The list ends on
        // Saturday the 26th, the last day of the same week, so both week boxes show 51.
        QCOMPARE(s.speValInicial->value(), 51);
        QCOMPARE(s.speValFinal->value(), 51);
        QCOMPARE(s.edtValInicial->text(), QStringLiteral("Dom"));
        QCOMPARE(s.edtValFinal->text(), QString::fromUtf8("Sáb"));
        // The buyer comes with the list that was picked and is sent on as one of the arguments of
        // GetProduto, compared further down.
        QVERIFY(!s.stCdOperador.isEmpty());
        // The pick leaves the cursor in the panel, so that leaving it loads the view.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && s.panLista->isAncestorOf(focused),
                 qPrintable(focused ? focused->objectName() : QStringLiteral("none")));

        leavePanel(s);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        QVERIFY(s.data.cdsProduto.Active());
        QVERIFY(s.data.cdsProduto.RecordCount() > 0);
        // The supplier table is loaded on the first showing of its view, so after leaving the
        // panel with the product view in front it must still be closed.
        QVERIFY(!s.data.cdsFornecedor.Active());
        QVERIFY(s.data.cdsPerAjusteForn.Active());
        QVERIFY(
            m_ui->waitTexts.contains(QStringLiteral("Recebendo produtos da lista de preços...")));
        // The detail edits are shared by both views. Showing the other view gives them the other
        // data source, checked again below once the supplier view is in front.
        QCOMPARE(s.dbeProduto->DataSource(), &s.dtsPadrao);
        QCOMPARE(s.dbeProduto->text().isEmpty(), false);
        // Both computed prices of every row follow the adjustment of the processing branch: the
        // branch edit is empty outside branch mode and holds that branch in branch mode.
        QVERIFY(s.data.cdsPerAjusteForn.RecordCount() > 0);
        // In both modes the adjustments used are those of the processing branch, because no branch
        // was typed. The result has to be above zero, so at least one price must really have been
        // changed by an adjustment.
        QVERIFY(pricesFollowAdjustments(s.data.cdsProduto, s.data.cdsPerAjusteForn,
                                        branch.toStdString()) > 0);
        if (QTest::currentTestFailed())
            return;

        // The ten arguments as the server received them.
        const auto items = m_server->argsOf("GetProduto");
        QCOMPARE(items.size(), std::size_t(1));
        const auto args = nlohmann::json::parse(items[0]);
        // In order: period start and end, the processing date, region, module, branch, scope,
        // buyer, the order check box and whether prices are for a branch. Without a branch the
        // date is sent as 1.0, the module as "SUP" and the last argument as false.
        // typedBranchSendsItsDateAndModule() shows that typing a branch changes these even outside
        // branch mode.
        const nlohmann::json expected = {
            day(2026, 12, 20),
            day(2026, 12, 26),
            branchMode ? processingDate(branch) : 1.0,
            region.toStdString(),
            branchMode ? "CMP" : "SUP",
            branch.toStdString(),
            "T",
            s.stCdOperador.toStdString(),
            true, // the order check box starts checked (in branch mode hidden, still checked)
            branchMode};
        // Compared as JSON text, so a failure prints both lists whole. In this form the kind of a
        // number counts: 1.0 and 1 are written differently.
        QCOMPARE(QString::fromStdString(args.dump()), QString::fromStdString(expected.dump()));

        // Only the order price can be edited, and printing needs rows.
        QVERIFY(s.sbtImprimir->isEnabled());
        // The menu entry has to follow the tool button, as both start the same printing.
        QVERIFY(s.mnuImprimir->isEnabled());
        QVERIFY(s.sbtAlterar->isEnabled());
        for (QToolButton* b :
             {s.sbtIncluir, s.sbtExcluir, s.sbtVerificar, s.sbtConfirmar, s.sbtCancelar})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

        // The supplier view loads on its first showing, and not again.
        s.mnuFornecedor->trigger();
        QVERIFY(s.mnuFornecedor->isChecked());
        QVERIFY(!s.mnuProduto->isChecked());
        QVERIFY(s.data.cdsFornecedor.Active());
        QCOMPARE(s.dbeProduto->DataSource(), &s.data.dtsFornecedor);
        // Back and forth by the menu with both tables loaded. The request counts below show that
        // neither switch asked the server again.
        s.mnuProduto->trigger();
        s.mnuFornecedor->trigger();
        // Clicking the tabs with the focus in a view: the focus stays out of the filter panel.
        QTabBar* tabs = s.pgcPadrao->tabBar();
        for (int tab : {0, 1, 0}) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
            QCOMPARE(s.pgcPadrao->currentIndex(), tab);
            // Clicking a tab puts the focus into the search box of its view. Were it to fall into
            // the filter panel, that would count as entering the panel and close both views.
            QCOMPARE(QApplication::focusWidget(),
                     tab == 0 ? static_cast<QWidget*>(s.medProduto) : s.medFornecedor);
            QCOMPARE(s.mnuProduto->isChecked(), tab == 0);
        }
        QVERIFY(s.data.cdsProduto.Active());
        QVERIFY(s.data.cdsFornecedor.Active());
        // One call for each view after all the switching. A larger number would mean that a table
        // was closed and loaded again on the way.
        QCOMPARE(m_server->argsOf("GetFornecedor").size(), std::size_t(1));
        QCOMPARE(m_server->argsOf("GetProduto").size(), std::size_t(1));

        // Entering the panel again closes both views.
        s.mnuProduto->trigger();
        // A disabled widget does not take the focus, so in branch mode, where the branch edit is
        // locked, the valid-from date serves as the way into the panel.
        s.medFilial->isEnabled() ? s.medFilial->setFocus() : s.depValidadeCol->setFocus();
        QApplication::processEvents();
        QVERIFY(!s.data.cdsProduto.Active());
        QVERIFY(!s.data.cdsFornecedor.Active());
        QVERIFY(!s.data.cdsPerAjusteForn.Active());
        QVERIFY(s.medProduto->text().isEmpty());
        QVERIFY(!s.sbtImprimir->isEnabled());
        QVERIFY(!s.sbtAlterar->isEnabled());
    }

    // Typing a branch outside branch mode makes the screen ask for that branch's prices: its
    // processing date, module "CMP" and its code go out in place of 1.0, "SUP" and the processing
    // branch.
    void typedBranchSendsItsDateAndModule()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.medFilial->setFocus();
        QTest::keyClicks(s.medFilial, QStringLiteral("3"));
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        QCOMPARE(s.medFilial->text(), QStringLiteral("0003"));
        QCOMPARE(s.edtFilial->text(), QStringLiteral("Filial Rio de Janeiro"));
        QVERIFY(s.rbtCompFili->isEnabled());
        // The scope can be chosen once a valid branch is in the edit, so this comes after the
        // branch check. The choice is sent as "N", where the usual scope sends "T".
        s.rbtCompFili->setChecked(true);
        pickListAndLoad(s);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        const auto args = nlohmann::json::parse(m_server->argsOf("GetProduto").at(0));
        QCOMPARE(args[2].get<double>(), processingDate(QStringLiteral("0003")));
        QCOMPARE(args[4].get<std::string>(), std::string("CMP"));
        QCOMPARE(args[5].get<std::string>(), std::string("0003"));
        QCOMPARE(args[6].get<std::string>(), std::string("N"));
        QCOMPARE(args[9].get<bool>(), true);
        QCOMPARE(s.stCdFilial, QStringLiteral("0003"));
        // The prices follow the adjustments of the branch typed, not the processing branch's.
        QVERIFY(pricesFollowAdjustments(s.data.cdsProduto, s.data.cdsPerAjusteForn, "0003") > 0);
        if (QTest::currentTestFailed())
            return;
        // The branch typed is not what the price lists are asked for.
        QCOMPARE(
            nlohmann::json::parse(m_server->argsOf("GetPesqListas").at(0))[1].get<std::string>(),
            std::string("0001"));
    }

    // --- Presentation ----------------------------------------------------------------------

    void detailPanelAndCellsFollowTheRow()
    {
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.RecordCount() > 0);
        // Collects the payment modes seen on the way. The check after the loop needs at least two,
        // or the comparisons inside could all have gone through the same branch.
        QSet<QString> modes;
        // Moving the table's cursor is enough to refresh the detail panel; no widget is touched.
        // Mode "V" shows one payment panel, "F" the other, and an empty mode neither.
        for (t.First(); !t.Eof(); t.Next()) {
            const QString mode = QString::fromStdString(t.FieldByName("IDTPFOPGTCOL").AsString());
            modes << mode;
            QCOMPARE(s.panPelaForma->isVisibleTo(s.tshPrazoPgto), mode == QLatin1String("V"));
            QCOMPARE(s.panPgtoFixo->isVisibleTo(s.tshPrazoPgto), mode == QLatin1String("F"));
            if (mode == QLatin1String("V"))
                QCOMPARE(s.edtFormPgto->text(), QStringLiteral("Pela Forma de Pagamento"));
            if (mode == QLatin1String("F"))
                QCOMPARE(s.edtFormPgto->text(), QStringLiteral("Pagamento Fixo no dia"));
            if (mode.isEmpty())
                QCOMPARE(s.edtFormPgto->text(), QStringLiteral("Sem Forma de Pagamento"));
            const QString type = QString::fromStdString(t.FieldByName("IDTPIJURFORN").AsString());
            if (type == QLatin1String("J"))
                QCOMPARE(s.dbeTipoForn->text(), QStringLiteral("Jurídica"));
        }
        QVERIFY2(modes.size() > 1, "the demo data should hold several payment modes");
    }

    void cellDrawing()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false); // minimums shown
        auto text = [](const char* t) { return pricelisttest::Value(std::string(t)); };
        // One product, four rows in code order: agreement and marked minimum value; a
        // lower-case agreement and a marked minimum quantity; then two more "Disp." values.
        const std::vector<pricelisttest::ItemRow> rows = {
            {{"CDARVPROD", text("01")},
             {"NMPRODUTO", text("ARROZ")},
             {"IDPRECALT", text("S")},
             {"ACORDO", text("S")},
             {"VRMINITCOLE", 1234.5},
             {"IDVRMINFORN", text("R")},
             {"QTMINITCOLE", 5.0},
             {"IDQTMINFORN", text("N")},
             {"VRPRECUNIITM", 100.0}},
            {{"CDARVPROD", text("02")},
             {"NMPRODUTO", text("ARROZ")},
             {"IDPRECALT", text("N")},
             {"ACORDO", text("s")},
             {"VRMINITCOLE", 1234.5},
             {"IDVRMINFORN", text("S")},
             {"QTMINITCOLE", 5.0},
             {"IDQTMINFORN", text("R")},
             {"VRPRECUNIITM", 100.0}},
            {{"CDARVPROD", text("03")}, {"NMPRODUTO", text("ARROZ")}, {"IDPRECALT", text("s")}},
            {{"CDARVPROD", text("04")}, {"NMPRODUTO", text("ARROZ")}},
        };
        TDBGrid& grid = *s.dbgProduto;
        // The rows are loaded straight into the table without a server call, so that each mark
        // stands where the checks below expect it.
        s.data.cdsProduto.LoadFromPacket(pricelisttest::itemPacket(rows));
        // Puts the current cell on a column that none of the checks look at, so its highlight does
        // not mix with the colours counted.
        grid.SetSelectedIndex(grid.IndexOfColumn(grid.ColumnByField("CDARVPROD")));
        grid.resize(3000, 400); // every column in sight
        // The picture is taken of the viewport, without headers, so the row and column positions
        // the grid reports can be used directly as image coordinates.
        const QImage shot = grid.viewport()->grab().toImage();
        auto cell = [&](int row, const char* field) {
            const int column = grid.IndexOfColumn(grid.ColumnByField(field));
            return Ink(shot,
                       QRect(grid.columnViewportPosition(column), grid.rowViewportPosition(row),
                             grid.columnWidth(column), grid.rowHeight(row)));
        };

        // The tick for "S" only; a lower-case s and an empty value give the bar. Every pixel
        // drawn is the picture's own colour: no olive background, no smoothed fringe.
        for (int row = 0; row < 4; ++row) {
            const Ink disp = cell(row, "IDPRECALT");
            const QColor picture = row == 0 ? QColor(0, 128, 0) : QColor(255, 0, 0);
            // Without ink, the next comparison would be 0 against 0 and succeed on an empty cell.
            QVERIFY(disp.count > 0);
            QCOMPARE(disp.pixels.count(picture), disp.count);
        }
        // Maroon where the supplier marked the minimum, each marker for its own column.
        QVERIFY(cell(0, "VRMINITCOLE").reddish());
        // Row 0 marks the value with R and the quantity with N, and row 1 has S and R. Checking
        // the four cells crosswise shows that a column does not turn maroon through the other
        // column's marker.
        QVERIFY(!cell(1, "VRMINITCOLE").reddish());
        QVERIFY(!cell(0, "QTMINITCOLE").reddish());
        QVERIFY(cell(1, "QTMINITCOLE").reddish());
        // Bold for "S" only: the same name takes more ink in the agreement's row.
        const Ink agreement = cell(0, "NMPRODUTO"), lowerCase = cell(1, "NMPRODUTO"),
                  none = cell(2, "NMPRODUTO");
        // Asks for more than a tenth of extra ink, so a stray pixel does not pass for bold: with
        // 100 pixels in the normal row, the agreement's row needs at least 111.
        QVERIFY2(agreement.count > lowerCase.count * 11 / 10,
                 qPrintable(QStringLiteral("%1 %2").arg(agreement.count).arg(lowerCase.count)));
        // Both rows show the same name in the normal weight, so they must come out with exactly
        // the same number of pixels.
        QCOMPARE(lowerCase.count, none.count);
        // A price (right-aligned by its field) is written left-aligned, 3 pixels in.
        const Ink price = cell(1, "VRPRECUNIITM");
        // The text starts 3 pixels in; the range up to 5 leaves room for the blank that belongs to
        // the first digit's own shape.
        QVERIFY2(price.box.left() - price.cell.left() >= 3 &&
                     price.box.left() - price.cell.left() <= 5,
                 qPrintable(QString::number(price.box.left() - price.cell.left())));
        QVERIFY(price.box.top() - price.cell.top() >= 3);
        // A right-aligned price would end close to the cell's right edge, so a wide gap there
        // rules that out.
        QVERIFY(price.cell.right() - price.box.right() > 10);
    }

    void paymentPanelFollowsTheShownView()
    {
        // The two tables are put on rows with different payment modes, "V" in the product view and
        // "F" in the supplier view. Neither cursor moves after that, so every change of the
        // payment panel comes from switching the view.
        TfrmConsListPrec& s = openLoaded();
        QVERIFY(s.data.cdsProduto.Locate("IDTPFOPGTCOL", {std::string("V")}));
        s.mnuFornecedor->trigger();
        QVERIFY(s.data.cdsFornecedor.Locate("IDTPFOPGTCOL", {std::string("F")}));
        // A copy of the three things the buyer sees, taken afresh with each call of shown(), so a
        // comparison after a switch does not use old values.
        struct Shown
        {
            bool pelaForma;
            bool pgtoFixo;
            QString text;
        };
        auto shown = [&s] {
            return Shown{s.panPelaForma->isVisibleTo(s.tshPrazoPgto),
                         s.panPgtoFixo->isVisibleTo(s.tshPrazoPgto), s.edtFormPgto->text()};
        };
        QCOMPARE(shown().pgtoFixo, true);
        // Taken relative to the tab page with mapTo(), so that the places of the two panels can be
        // compared even if their direct parents differ.
        const QPoint fixedAt = s.panPgtoFixo->mapTo(s.tshPrazoPgto, QPoint());
        // The second round repeats the switch in both directions, to catch a panel that is right
        // the first time and not put back later.
        for (int round = 0; round < 2; ++round) {
            s.mnuProduto->trigger();
            QCOMPARE(shown().pelaForma, true);
            QCOMPARE(shown().pgtoFixo, false);
            QCOMPARE(shown().text, QStringLiteral("Pela Forma de Pagamento"));
            QCOMPARE(s.panPelaForma->mapTo(s.tshPrazoPgto, QPoint()), fixedAt); // the same place
            s.mnuFornecedor->trigger();
            QCOMPARE(shown().pelaForma, false);
            QCOMPARE(shown().pgtoFixo, true);
            QCOMPARE(shown().text, QStringLiteral("Pagamento Fixo no dia"));
        }
    }

    void paymentPanelGoesWithTheViews_data()
    {
        QTest::addColumn<bool>("supplierView");
        QTest::addColumn<QString>("action");
        QTest::newRow("panel entered, product view") << false << "panel";
        QTest::newRow("panel entered, supplier view") << true << "panel";
        QTest::newRow("price list lookup opened and cancelled") << false << "list lookup cancelled";
        QTest::newRow("another region picked, supplier view") << true << "region lookup";
    }

    void paymentPanelGoesWithTheViews()
    {
        QFETCH(bool, supplierView);
        QFETCH(QString, action);
        TfrmConsListPrec& s = openLoaded();
        if (supplierView)
            s.mnuFornecedor->trigger();
        // The table of the view in front, since the row it stands on decides which payment panel
        // shows.
        platform::TClientDataSet& t = supplierView ? s.data.cdsFornecedor : s.data.cdsProduto;
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("V")}));
        QVERIFY(s.sbtFormPgto->isVisibleTo(s.tshPrazoPgto));
        // Something has to be on display before the action; otherwise the empty texts checked
        // after it would prove nothing.
        QVERIFY(!s.lblComposicaoPreco->text().isEmpty());

        actOnTheViews(s, action);
        // Each of the four actions closes the table, and the payment panel, its text and the price
        // composition must go with it, or they would describe a row that is no longer there.
        QVERIFY(!t.Active());
        QVERIFY(!s.panPelaForma->isVisibleTo(s.tshPrazoPgto));
        QVERIFY(!s.panPgtoFixo->isVisibleTo(s.tshPrazoPgto));
        QCOMPARE(s.edtFormPgto->text(), QString());
        QCOMPARE(s.lblComposicaoPreco->text(), QString());
    }

    void statusLineGoesWithTheRowItSpeaksOf_data()
    {
        // The table pairs both outcomes of a save with different ways of leaving the row, since
        // the message must go in either case.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("action");
        QTest::newRow("stored, supplier view from the menu") << false << "menu";
        QTest::newRow("not stored, supplier view from its tab") << true << "tab";
        QTest::newRow("stored, panel entered") << false << "panel";
        QTest::newRow("not stored, another list loaded") << true << "another list";
    }

    void statusLineGoesWithTheRowItSpeaksOf()
    {
        QFETCH(bool, refused);
        QFETCH(QString, action);
        TfrmConsListPrec& s = openLoaded();
        // The fault is set after the view has loaded and names SetItemCole alone, so it touches
        // nothing but the save.
        if (refused)
            m_server->setFault("SetItemCole",
                               {400, R"({"error":{"code":"x","message":"Recusado."}})"});
        postOrderPrice(s, QStringLiteral("12"));
        QCOMPARE(s.stbStatus->currentMessage(),
                 refused ? QStringLiteral("Preço de venda à ordem não gravado.")
                         : QStringLiteral("Preço de venda à ordem gravado."));
        m_server->clearFaults();

        actOnTheViews(s, action);
        QCOMPARE(s.stbStatus->currentMessage(), QString());
        // Back on the product view, the message does not come back with it.
        s.mnuProduto->trigger();
        QCOMPARE(s.stbStatus->currentMessage(), QString());
    }

    // Measures texts with the fonts the widgets use, to find columns and edits too narrow for the
    // demo data. The region and the branch are filled in first so that their name boxes have
    // something to show.
    void columnsAndEditsShowTheirContentWhole()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false); // every column shown
        typeRegion(s, QStringLiteral("002"));
        s.medFilial->setFocus();
        QTest::keyClicks(s.medFilial, QStringLiteral("0003"));
        s.chbOrdPrPI->setFocus();
        pickListAndLoad(s);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        // The text's width must leave 4 pixels of the edit's inner width free, which keeps it
        // clear of the margins a line edit has inside its frame.
        auto fits = [](const QLineEdit* edit) {
            return edit->fontMetrics().horizontalAdvance(edit->text()) <=
                   edit->contentsRect().width() - 4;
        };
        for (const QLineEdit* edit : {s.edtNmRegiao, s.edtFilial})
            QVERIFY2(fits(edit), qPrintable(edit->objectName() + ": " + edit->text()));
        // Showing the supplier view once loads its table; the product view then comes back to the
        // front, because the loop below starts with it.
        s.mnuFornecedor->trigger();
        s.mnuProduto->trigger();
        for (auto [grid, table] : {std::pair{s.dbgProduto, &s.data.cdsProduto},
                                   std::pair{s.dbgFornecedor, &s.data.cdsFornecedor}}) {
            if (grid == s.dbgFornecedor)
                s.mnuFornecedor->trigger();
            // Headers and cells may have different fonts, and agreement rows are drawn in bold,
            // which is wider. Each text is therefore measured with the font it is drawn in.
            const QFontMetrics titles(grid->horizontalHeader()->font());
            QFont bold = grid->font();
            bold.setBold(true);
            const QFontMetrics normal(grid->font()), agreement(bold);
            for (const auto& column : grid->Columns()) {
                // A hidden column has no text to cut.
                if (!column->Visible())
                    continue;
                const QString where =
                    grid->objectName() + " " + QString::fromStdString(column->FieldName());
                QVERIFY2(titles.horizontalAdvance(column->Title()) < column->Width(),
                         qPrintable(where + " title"));
                for (table->First(); !table->Eof(); table->Next()) {
                    // The field gives the value of the table's current row, which is why the loop
                    // moves the table's cursor and not a row number.
                    const QString text = QString::fromStdString(column->Field()->EditText());
                    const bool isAgreement = table->FieldByName("ACORDO").AsString() == "S";
                    // The 3 pixels are the left inset of the cell text, the same one that
                    // cellDrawing() checks in the picture.
                    const int width =
                        (isAgreement ? agreement : normal).horizontalAdvance(text) + 3;
                    QVERIFY2(width <= column->Width(), qPrintable(where + ": " + text));
                }
            }
            // The detail panel's edits, row by row.
            for (table->First(); !table->Eof(); table->Next())
                for (const QLineEdit* edit : s.tshPrazoPgto->findChildren<QLineEdit*>())
                    if (edit->isVisibleTo(s.tshPrazoPgto))
                        QVERIFY2(fits(edit), qPrintable(edit->objectName() + ": " + edit->text()));
        }
    }

    // --- Order price ---------------------------------------------------------------------

    void orderPrice_data()
    {
        // typed goes in with the buyer's decimal comma and sent is the number expected in the
        // call: "12,5" becomes 12.5, and a cleared cell is sent as 0 and not as an empty value.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent");
        QTest::addColumn<bool>("refused");
        QTest::newRow("value") << "12,5" << 12.5 << false;
        QTest::newRow("cleared sends 0") << "" << 0.0 << false;
        QTest::newRow("refused by the server") << "7" << 7.0 << true;
    }

    void orderPrice()
    {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        QFETCH(bool, refused);
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.Active() && !t.IsEmpty());
        QCOMPARE(m_server->argsOf("SetItemCole").size(), std::size_t(0));

        // Another column selected: the edit starts, no cell can be typed into.
        s.dbgProduto->SetSelectedIndex(
            s.dbgProduto->IndexOfColumn(s.dbgProduto->ColumnByField("NMPRODUTO")));
        // Alterar puts the table into edit state whatever column is selected, but the grid allows
        // typing just in the order price column.
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        QCOMPARE(t.State(), platform::TDataSetState::Edit);
        QVERIFY(!s.dbgProduto->Options().testFlag(TDBGridOption::dgEditing));
        QVERIFY(s.sbtConfirmar->isEnabled() && s.sbtCancelar->isEnabled());
        QVERIFY(!s.sbtAlterar->isEnabled());
        // Brings the table back to browsing, so that the next Alterar starts a new edit in the
        // right column.
        QTest::mouseClick(s.sbtCancelar, Qt::LeftButton);

        // The order price column: its editor opens on the current row.
        s.dbgProduto->SetSelectedIndex(
            s.dbgProduto->IndexOfColumn(s.dbgProduto->ColumnByField("VRPRECOVNDORDEM")));
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        QVERIFY(s.dbgProduto->Options().testFlag(TDBGridOption::dgEditing));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY2(editor, "the order price editor should have the focus");
        editor->selectAll();
        // The old price is removed by its own key press, because typing the empty text of the
        // "cleared" row sends no key and would leave the old value in the editor.
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        if (refused)
            m_server->setFault("SetItemCole",
                               {500, R"({"error":{"code":"x","message":"Preço recusado."}})"});
        QTest::mouseClick(s.sbtConfirmar, Qt::LeftButton);

        // One post makes one call. The checks below read the keys from the table, which is
        // possible because the post leaves the cursor on the same row.
        const auto calls = m_server->argsOf("SetItemCole");
        QCOMPARE(calls.size(), std::size_t(1));
        const auto args = nlohmann::json::parse(calls[0]);
        // The price, six keys that name the item, and an object with two members. "attempt"
        // identifies the try and must not be empty; "expected" is checked here for being present,
        // and its value in anotherBuyersChangeIsAConflict().
        QCOMPARE(args.size(), std::size_t(8));
        QVERIFY(!args[7].at("attempt").get<std::string>().empty());
        QVERIFY(args[7].contains("expected"));
        QCOMPARE(args[0].get<double>(), sent);
        QCOMPARE(args[1].get<std::string>(), t.FieldByName("CDFILIAL").AsString());
        QCOMPARE(args[2].get<std::string>(), t.FieldByName("NRCOLEPRECO").AsString());
        QCOMPARE(args[3].get<std::string>(), t.FieldByName("CDMARCA").AsString());
        QCOMPARE(args[4].get<std::string>(), t.FieldByName("CDREGIAO").AsString());
        QCOMPARE(args[5].get<std::string>(), t.FieldByName("CDFORNECED").AsString());
        QCOMPARE(args[6].get<std::string>(), t.FieldByName("CDPRODUTO").AsString());
        // The edit ends after a refusal too: the typed price stays in the row as a change that is
        // not yet stored, which the change count tells apart.
        QCOMPARE(t.State(), platform::TDataSetState::Browse);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsFloat(), sent);
        if (refused) {
            QCOMPARE(m_ui->messages, QStringList{QStringLiteral("Preço recusado.")});
            // A refused price stays in the table's change log, so the count is 1. An accepted one
            // is merged into the stored data and the count returns to 0.
            QCOMPARE(t.ChangeCount(), 1);
        } else {
            QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
            QCOMPARE(t.ChangeCount(), 0);
        }
    }

    // Follows three edits on one screen: typing in a column that cannot be edited, a post without
    // a change, and a refused price followed by an accepted one on another row.
    void orderPriceEditsOnlyItsCellAndARefusalStaysPending()
    {
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        TDBGrid& grid = *s.dbgProduto;
        auto select = [&grid](const char* field) {
            grid.SetSelectedIndex(grid.IndexOfColumn(grid.ColumnByField(field)));
        };

        // Typing into the product name changes nothing and opens no editor.
        const std::string name = t.FieldByName("NMPRODUTO").AsString();
        select("NMPRODUTO");
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        // With no editor open, the keys have to go to the grid itself. Typing there is what would
        // open an editor if the column allowed one.
        grid.setFocus();
        QTest::keyClicks(&grid, QStringLiteral("XY"));
        QApplication::processEvents();
        QVERIFY(!grid.IsEditing());
        QCOMPARE(t.FieldByName("NMPRODUTO").AsString(), name);
        QTest::mouseClick(s.sbtCancelar, Qt::LeftButton);
        QCOMPARE(t.ChangeCount(), 0);

        // A post without a change still sends the value the row has.
        select("VRPRECOVNDORDEM");
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        QTest::mouseClick(s.sbtConfirmar, Qt::LeftButton);
        auto calls = m_server->argsOf("SetItemCole");
        QCOMPARE(calls.size(), std::size_t(1));
        auto args = nlohmann::json::parse(calls[0]);
        QCOMPARE(args[0].get<double>(), t.FieldByName("VRPRECOVNDORDEM").AsFloat());
        QCOMPARE(args[6].get<std::string>(), t.FieldByName("CDPRODUTO").AsString());
        QCOMPARE(s.stbStatus->currentMessage(), QStringLiteral("Preço de venda à ordem gravado."));

        // A refused value stays pending: an accepted post of another row does not merge it.
        m_server->setFault("SetItemCole", {400, R"({"error":{"code":"x","message":"Recusado."}})"});
        postOrderPrice(s, QStringLiteral("8"));
        QCOMPARE(m_ui->messages, QStringList{QStringLiteral("Recusado.")});
        QCOMPARE(t.ChangeCount(), 1);
        // The number is kept before the cursor moves on, so the refused row can be visited again
        // at the end.
        const int refusedRow = t.RecNo();
        m_server->clearFaults();
        t.Next();
        postOrderPrice(s, QStringLiteral("9"));
        // One call for the post without a change, one for the refused 8 and one for the accepted
        // 9. The pending 8 was not sent again along with the 9.
        QCOMPARE(m_server->argsOf("SetItemCole").size(), std::size_t(3));
        // Accepting the 9 merges that row alone. If it merged the whole table, the count would be
        // 0 and the refused 8 would look stored.
        QCOMPARE(t.ChangeCount(), 1);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsFloat(), 9.0);
        QCOMPARE(s.lblPendentes->text(), QStringLiteral("1 preço não gravado"));
        t.SetRecNo(refusedRow);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsFloat(), 8.0);
        QVERIFY(t.RecordChanged());
    }

    //! Opens the product view and starts editing the order price of the current row.
    QLineEdit* editOrderPrice(TfrmConsListPrec& s, const QString& typed)
    {
        // Leaves the typed text in the open editor and sends nothing, so the test decides between
        // Enter, Esc or closing the screen. The view must be loaded already.
        TDBGrid& grid = *s.dbgProduto;
        grid.SetSelectedIndex(grid.IndexOfColumn(grid.ColumnByField("VRPRECOVNDORDEM")));
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // QVERIFY cannot be used in a function that returns a pointer, so a missing editor is
        // reported as nullptr and callers check the result.
        if (!editor)
            return nullptr;
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        return editor;
    }

    //! Enter in the order price editor; returns once the row is posted (or the post failed).
    static bool pressEnter(TfrmConsListPrec& s)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The post happens after the key event has returned, so the table's state is watched until
        // it leaves Edit or the default time runs out. A refused price also ends the edit, so true
        // does not mean that the price was stored.
        return QTest::qWaitFor(
            [&s] { return s.data.cdsProduto.State() != platform::TDataSetState::Edit; });
    }

    // Ends in the same state as openLoaded(): branch 0001 outside branch mode, region 002, first
    // price list, product view loaded. The tests of pending prices start here.
    TfrmConsListPrec& loadedProductView()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickListAndLoad(s);
        return s;
    }

    void enterPostsTheOrderPrice()
    {
        TfrmConsListPrec& s = loadedProductView();
        // Enter alone has to post; Confirmar is not clicked anywhere in this test.
        QVERIFY(editOrderPrice(s, QStringLiteral("77")));
        QVERIFY(pressEnter(s));
        QCOMPARE(m_server->argsOf("SetItemCole").size(), std::size_t(1));
        QCOMPARE(s.data.cdsProduto.State(), platform::TDataSetState::Browse);
        QCOMPARE(s.data.cdsProduto.FieldByName("VRPRECOVNDORDEM").AsFloat(), 77.0);
        QCOMPARE(s.stbStatus->currentMessage(), QStringLiteral("Preço de venda à ordem gravado."));
    }

    void orderPriceNotStoredStaysPendingUntilStoredOrUndone_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("stored"); // what the server did, whatever the client heard
        QTest::newRow("refused") << "refused" << false;
        QTest::newRow("cut off before the server") << "cut off" << false;
        QTest::newRow("stored, the answer cut off") << "stored then cut off" << true;
    }

    void orderPriceNotStoredStaysPendingUntilStoredOrUndone()
    {
        QFETCH(QString, fault);
        QFETCH(bool, stored);
        TfrmConsListPrec& s = loadedProductView();
        platform::TClientDataSet& t = s.data.cdsProduto;
        // The field object reads the row the table stands on each time it is asked, so it follows
        // the edit as long as the cursor stays where it is.
        const platform::TField& price = t.FieldByName("VRPRECOVNDORDEM");
        const QString before = QString::fromStdString(price.AsString());
        // The fault stays set through both edits below, which is why the second try is refused as
        // well, until clearFaults() lets the last one through.
        m_server->setFault(
            "SetItemCole",
            fault == QLatin1String("refused")
                ? HttpResponse{500, R"({"error":{"code":"x","message":"Recusado."}})"}
            : fault == QLatin1String("cut off") ? kCutOff
                                                : kStoredThenCutOff);
        QVERIFY(editOrderPrice(s, QStringLiteral("150")));
        QVERIFY(pressEnter(s));
        QCOMPARE(price.AsFloat(), 150.0);
        // The answer was lost but the price was stored. The screen has to find that out and show
        // the save as done, without a message and without leaving the price pending.
        if (stored) {
            // The server was asked: the attempt was applied, so the screen says so.
            QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
            QCOMPARE(s.pendingOrderPrices.count(), 0);
            QVERIFY(!t.RecordChanged());
            QCOMPARE(s.stbStatus->currentMessage(),
                     QStringLiteral("Preço de venda à ordem gravado."));
            return;
        }
        QCOMPARE(m_ui->messages.size(), 1);
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        QCOMPARE(s.lblPendentes->text(), QStringLiteral("1 preço não gravado"));
        QVERIFY(s.lblPendentes->isVisible());
        // The tip of the pending cell repeats the message the buyer saw, so the reason can still
        // be read after the box is closed.
        QCOMPARE(s.orderPriceTip(t), QStringLiteral("Não gravado: ") + m_ui->messages[0]);
        QVERIFY(s.mnuGravarPendentes->isEnabled());

        // Cancelar on the pending cell puts the stored value back.
        QVERIFY(s.sbtCancelar->isEnabled());
        QTest::mouseClick(s.sbtCancelar, Qt::LeftButton);
        QCOMPARE(QString::fromStdString(price.AsString()), before);
        // With the stored value back in the row nothing is left to send, so the pending count and
        // its label go too.
        QCOMPARE(s.pendingOrderPrices.count(), 0);
        QVERIFY(!s.lblPendentes->isVisible());

        // Refused again, then sent again by "Gravar pendentes" once the server takes it, with
        // the same attempt as the try before.
        QVERIFY(editOrderPrice(s, QStringLiteral("150")));
        QVERIFY(pressEnter(s));
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        m_server->clearFaults();
        s.mnuGravarPendentes->trigger();
        QApplication::processEvents();
        QCOMPARE(s.pendingOrderPrices.count(), 0);
        QVERIFY(!t.RecordChanged());
        // The last call is the one made by "Gravar pendentes" and the one before it the failed
        // try. An equal attempt in both lets the server recognise the same save sent twice; a new
        // one would make it look like another change.
        const auto calls = m_server->argsOf("SetItemCole");
        const auto last = nlohmann::json::parse(calls.back());
        QCOMPARE(last[0].get<double>(), 150.0);
        QVERIFY(last[7]["attempt"] == nlohmann::json::parse(calls[calls.size() - 2])[7]["attempt"]);
    }

    void messagesNameTheBuyersWordsNotTheMethod()
    {
        TfrmConsListPrec& s = loadedProductView();
        // The limit is lowered after the view has loaded, since the load itself would fail with
        // it. From here on, the answer to the save is the first one too large to accept.
        TNetLimits limits = s.netConsListPrec->limits();
        limits.maxAnswerBytes = 8; // every answer is refused
        s.netConsListPrec->setLimits(limits);
        QVERIFY(editOrderPrice(s, QStringLiteral("5")));
        QVERIFY(pressEnter(s));
        QCOMPARE(m_ui->messages.size(), 1);
        // The message has to say what the buyer was doing, in the buyer's words, and not name the
        // server method that was called.
        QVERIFY2(m_ui->messages[0].contains(QStringLiteral("para gravar o preço de venda à ordem")),
                 qPrintable(m_ui->messages[0]));
        QVERIFY2(!m_ui->messages[0].contains(QStringLiteral("SetItemCole")),
                 qPrintable(m_ui->messages[0]));
        QCOMPARE(s.pendingOrderPrices.count(), 1);
    }

    void escCancelsTheEditAndPutsBackTheStoredValue()
    {
        TfrmConsListPrec& s = loadedProductView();
        platform::TClientDataSet& t = s.data.cdsProduto;
        const std::string before = t.FieldByName("VRPRECOVNDORDEM").AsString();
        // In the editor: the edit ends, nothing is sent.
        QVERIFY(editOrderPrice(s, QStringLiteral("33")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The edit ends after the key event has returned, so the check is repeated until it holds
        // or its time runs out.
        QTRY_COMPARE(t.State(), platform::TDataSetState::Browse);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsString(), before);
        QVERIFY(m_server->argsOf("SetItemCole").empty());
        // On a pending cell, outside the editor: the stored value comes back.
        m_server->setFault("SetItemCole", {500, R"({"error":{"code":"x","message":"Recusado."}})"});
        QVERIFY(editOrderPrice(s, QStringLiteral("44")));
        QVERIFY(pressEnter(s));
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        // The next Esc must reach the grid and not an editor, because undoing a pending price from
        // outside the editor is a road of its own.
        QVERIFY(!s.dbgProduto->IsEditing());
        s.dbgProduto->setFocus();
        QTest::keyClick(s.dbgProduto, Qt::Key_Escape);
        QCOMPARE(s.pendingOrderPrices.count(), 0);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsString(), before);
        QVERIFY(!t.RecordChanged());
        // The same in the editor opened again on the pending cell.
        QVERIFY(editOrderPrice(s, QStringLiteral("55")));
        QVERIFY(pressEnter(s));
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        QVERIFY(editOrderPrice(s, QStringLiteral("66")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The editor held 66 over a pending 55. Esc drops both and brings back the price from
        // before the two edits, not the 55.
        QTRY_COMPARE(s.pendingOrderPrices.count(), 0);
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsString(), before);
    }

    void enteringTheFilterPanelAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Não") << int(QMessageBox::No);
        QTest::newRow("Cancelar") << int(QMessageBox::Cancel);
    }

    void enteringTheFilterPanelAsksFirst()
    {
        QFETCH(int, answer);
        TfrmConsListPrec& s = loadedProductView();
        m_server->setFault("SetItemCole", {500, R"({"error":{"code":"x","message":"Recusado."}})"});
        QVERIFY(editOrderPrice(s, QStringLiteral("21")));
        QVERIFY(pressEnter(s));
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        int asked = 0;
        // Counts the question about unsaved prices by its object name and answers it as the data
        // row says. The lambda refers to local variables; closeScreen() replaces it before it
        // could be called after this function has ended.
        m_ui->answer = [&asked, answer](QDialog& d) {
            asked += d.objectName() == QLatin1String("msgPrecosNaoGravados");
            return answer;
        };
        enterPanel(s);
        QCOMPARE(asked, 1);
        // Cancel must leave everything as it was: the view loaded, the price pending and its value
        // in the row. No lets the panel close the view and drops the pending price with it.
        if (answer == QMessageBox::Cancel) {
            QVERIFY(s.data.cdsProduto.Active());
            QCOMPARE(s.pendingOrderPrices.count(), 1);
            QCOMPARE(s.data.cdsProduto.FieldByName("VRPRECOVNDORDEM").AsFloat(), 21.0);
        } else {
            QVERIFY(!s.data.cdsProduto.Active());
            QCOMPARE(s.pendingOrderPrices.count(), 0);
        }
    }

    // The other buyer's save goes to the server by a request of its own, so the screen still holds
    // the price it read earlier. Its own save then names an old value as expected, and the server
    // can tell that the price has changed in between.
    void anotherBuyersChangeIsAConflict()
    {
        TfrmConsListPrec& s = loadedProductView();
        platform::TClientDataSet& t = s.data.cdsProduto;
        // Another buyer stores 12,34 on the same item after this screen read it.
        nlohmann::json args = nlohmann::json::array({12.34});
        for (const char* f :
             {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"})
            args.push_back(t.FieldByName(f).AsString());
        // Sends the price and the six keys without the object holding attempt and expected; the
        // server accepts the shorter form too, as the status 200 confirms.
        const HttpResponse other = LoopbackHttpServer::send(
            m_server->port(), {"POST", "/rdm/Sup03000.rdmConsListPrec/SetItemCole",
                               nlohmann::json{{"args", args}}.dump()});
        QCOMPARE(other.status, 200);

        QVERIFY(editOrderPrice(s, QStringLiteral("50")));
        QVERIFY(pressEnter(s));
        QCOMPARE(m_ui->messages,
                 QStringList{QStringLiteral(
                     "O preço de venda à ordem deste item foi alterado por outro usuário para "
                     "12,34000. Confira e grave de novo.")});
        QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsFloat(), 50.0); // the buyer's, pending
        QCOMPARE(s.pendingOrderPrices.count(), 1);
        // Sent again, it is compared with the other buyer's value, which it has now seen.
        s.mnuGravarPendentes->trigger();
        QApplication::processEvents();
        // After the conflict the screen knows the 12.34 and sends it as the expected value, so the
        // second save replaces a price the buyer has been told about.
        QCOMPARE(s.pendingOrderPrices.count(), 0);
        QVERIFY(nlohmann::json::parse(m_server->argsOf("SetItemCole").back())[7]["expected"] ==
                nlohmann::json(12.34));
    }

    void closingWithUnsavedOrderPricesAsks_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("answer");
        for (const char* road : {"menu", "window button"}) {
            // addRow() builds the row's name from the pattern, so the two roads and the three
            // answers give six named cases.
            QTest::addRow("%s, Sim", road) << road << int(QMessageBox::Yes);
            QTest::addRow("%s, Não", road) << road << int(QMessageBox::No);
            QTest::addRow("%s, Cancelar", road) << road << int(QMessageBox::Cancel);
        }
    }

    void closingWithUnsavedOrderPricesAsks()
    {
        QFETCH(QString, road);
        QFETCH(int, answer);
        TfrmConsListPrec& s = loadedProductView();
        // The value stays in the open editor without Enter. A price still being typed has to count
        // as unsaved when the screen closes.
        QVERIFY(editOrderPrice(s, QStringLiteral("77")));
        QString asked;
        m_ui->answer = [&asked, answer](QDialog& d) {
            if (auto* box = qobject_cast<QMessageBox*>(&d))
                asked = box->text();
            // Shown for real, so the focus goes where it goes for a buyer who answers.
            QTimer::singleShot(50, &d, [&d, answer] { d.done(answer); });
            // Runs the dialog's own event loop and returns the result given to done(). The timer
            // has the dialog as its context, so it cannot fire after the dialog is gone.
            return d.exec();
        };
        // Becomes null when the screen is destroyed. After Yes or No the reference s may be dead,
        // so from there on this pointer is the one to ask.
        QPointer<TfrmConsListPrec> screen = &s;
        if (road == QLatin1String("menu"))
            s.mnuSair->trigger();
        else if (QMdiSubWindow* frame = THostApplication::instance().subWindowOf(&s))
            frame->close(); // its title bar's button
        else
            s.close(); // a window of its own: the window manager's button
        QApplication::processEvents();
        QCOMPARE(asked,
                 QStringLiteral("Há preços de venda à ordem não gravados. Gravar antes de sair?"));
        // Read before the answers are told apart, because all of them are checked by it: Yes sends
        // the price once, No and Cancel send nothing.
        const std::size_t sent = m_server->argsOf("SetItemCole").size();
        if (answer == QMessageBox::Cancel) {
            // Gives focus changes still waiting in the queue a chance to happen, so that a late
            // jump into the filter panel would be seen by the next checks.
            QApplication::processEvents();
            QVERIFY(!screen.isNull());
            QCOMPARE(sent, std::size_t(0));
            QVERIFY2(!s.panLista->isAncestorOf(QApplication::focusWidget()),
                     "the focus went into the filter panel, whose entry empties the views");
            QCOMPARE(s.data.cdsProduto.State(), platform::TDataSetState::Edit);
            QCOMPARE(s.data.cdsProduto.FieldByName("VRPRECOVNDORDEM").AsFloat(), 77.0);
            return;
        }
        QTRY_VERIFY(screen.isNull());
        // The screen has closed and destroyed itself. Clearing the fixture's pointer keeps
        // cleanup() from trying to close it again.
        m_screen = nullptr;
        QCOMPARE(sent, std::size_t(answer == QMessageBox::Yes ? 1 : 0));
        if (sent)
            QCOMPARE(nlohmann::json::parse(m_server->argsOf("SetItemCole")[0])[0].get<double>(),
                     77.0);
    }

    void orderPriceErrorKeepsTheEdit_data()
    {
        // The rows differ in where the price is refused: in the editor, by the server, or because
        // no connection is possible. The focus must come back to the cell in each case.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fault"); // empty: the value is refused before any post
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("postByMoving"); // the buyer goes down a row instead of confirming
        QTest::newRow("negative, refused by the server")
            << "-5"
            << "refused"
            << "O preço de venda à ordem não pode ser negativo." << false;
        QTest::newRow("refused, posted by moving to the next row")
            << "-5"
            << "refused"
            << "O preço de venda à ordem não pode ser negativo." << true;
        QTest::newRow("letters") << "abc"
                                 << ""
                                 << "'abc' não é um valor numérico válido." << false;
        QTest::newRow("server down") << "7"
                                     << "down"
                                     << "Não foi possível conectar" << false;
    }

    void orderPriceErrorKeepsTheEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, postByMoving);
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        t.Next();
        t.Next(); // not the first row: the focus must come back to this one
        // Record numbers start at 1 and the grid's rows at 0, hence the row - 1 when the current
        // cell is compared below.
        const int row = t.RecNo();
        const int column =
            s.dbgProduto->IndexOfColumn(s.dbgProduto->ColumnByField("VRPRECOVNDORDEM"));
        s.dbgProduto->SetSelectedIndex(column);
        QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY2(editor, "the order price editor should have the focus");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, typed);
        if (fault == QLatin1String("refused"))
            m_server->setFault("SetItemCole",
                               {400, R"({"error":{"code":"x","message":"O preço de venda à )"
                                     R"(ordem não pode ser negativo."}})"});
        // The connection is pointed at a dead port for the save alone. The real port is put back
        // afterwards, so that the rest of the test and the closing of the screen work with the
        // running server.
        const int port = s.netConsListPrec->port();
        if (fault == QLatin1String("down"))
            s.netConsListPrec->setPort(unusedPort());
        // A person reads the message in a real box: the focus leaves the screen and comes back.
        m_ui->modalMessages = true;
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the editor hands its text over once the key is done
        // Moving down posts the row as a side effect, otherwise Confirmar does it. With letters
        // neither is needed: the text is refused as soon as Enter hands it to the field.
        if (postByMoving)
            QTest::keyClick(s.dbgProduto, Qt::Key_Down);
        else if (!fault.isEmpty())
            QTest::mouseClick(s.sbtConfirmar, Qt::LeftButton);
        QApplication::processEvents();
        m_ui->modalMessages = false;
        s.netConsListPrec->setPort(port);

        QCOMPARE(m_ui->messages.size(), 1);
        QVERIFY2(m_ui->messages[0].contains(message), qPrintable(m_ui->messages[0]));
        QVERIFY(t.Active());
        // Moving down must not get past a row whose save failed, so the table still stands on the
        // row edited.
        QCOMPARE(t.RecNo(), row);
        // The screen's focus (what it has again once it is the active window) is in the grid.
        QTRY_VERIFY(s.focusWidget() == s.dbgProduto || s.dbgProduto->isAncestorOf(s.focusWidget()));
        QCOMPARE(s.dbgProduto->currentIndex().row(), row - 1);
        QCOMPARE(s.dbgProduto->currentIndex().column(), column);
        QCOMPARE(s.stbStatus->currentMessage(),
                 QString::fromUtf8("Preço de venda à ordem não gravado."));
        if (fault.isEmpty()) {
            // Refused before the post: the typed text is still in the open editor.
            auto* reopened = qobject_cast<QLineEdit*>(s.focusWidget());
            QVERIFY(reopened);
            // The refused text stays in the editor, so that the buyer can correct it and need not
            // type it again.
            QCOMPARE(reopened->text(), typed);
        } else {
            QCOMPARE(t.FieldByName("VRPRECOVNDORDEM").AsFloat(), typed.toDouble());
            // The value was accepted by the table but not by the server, so it is in the row and
            // counts as one change not stored.
            QCOMPARE(t.ChangeCount(), 1);
            if (fault == QLatin1String("refused")) { // the call named the item edited
                const auto args = nlohmann::json::parse(m_server->argsOf("SetItemCole").at(0));
                QCOMPARE(args[0].get<double>(), typed.toDouble());
                QCOMPARE(args[6].get<std::string>(), t.FieldByName("CDPRODUTO").AsString());
            }
        }
    }

    // --- Incremental search ----------------------------------------------------------------

    void search_data()
    {
        // choice is the index in the search combo: 0 searches by name without a mask, 1 by code
        // through a mask. searched is the text the box holds after typing, which differs from
        // typed when letters are raised.
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("searched");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("foundPrefix"); // empty: the current row stays
        // Demo codes are eight digits stored without the picture's dots.
        QTest::newRow("code through the mask") << 1 << "0803"
                                               << "0803"
                                               << "CDARVPROD"
                                               << "0803";
        // Names are stored in capitals; typed unaccented letters are raised, accented ones
        // are not, so a word typed with a lower-case accent matches nothing.
        QTest::newRow("lower case raised") << 0 << "maca"
                                           << "MACA"
                                           << "NMPRODUTO"
                                           << "MACA";
        QTest::newRow("accent kept")
            << 0 << QString::fromUtf8("macarrã") << QString::fromUtf8("MACARRã") << "NMPRODUTO"
            << "";
    }

    void search()
    {
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QString, searched);
        QFETCH(QString, field);
        QFETCH(QString, foundPrefix);
        TfrmConsListPrec& s = openLoaded();
        // Loading the view leaves the focus in its search box, so the buyer can start typing at
        // once.
        QCOMPARE(QApplication::focusWidget(), s.medProduto);
        s.cbbProduto->setCurrentIndex(choice);
        QCOMPARE(s.medProduto->editMask().isEmpty(), choice == 0);
        platform::TClientDataSet& t = s.data.cdsProduto;
        // Starts from the first row, so that "the current row stays" has a known meaning when
        // nothing is found.
        t.First();
        const std::string firstRow = t.FieldByName(qPrintable(field)).AsString();
        s.medProduto->setFocus();
        // In a masked edit each character fills the position under the cursor, so typing has to
        // start at the first one.
        QTest::keyClick(s.medProduto, Qt::Key_Home);
        for (const QChar c : typed) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(s.medProduto, c.toLatin1());
            } else { // QTest types ASCII only; an accented key arrives as its text
                QTest::sendKeyEvent(QTest::Click, s.medProduto, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
        QCOMPARE(s.medProduto->text(), searched);
        // The search runs on a timer after the last key and the timer stops once it has been done.
        // Waiting for that avoids a fixed pause.
        QTRY_VERIFY(!s.tmrPesquisa->isActive());
        const QString current = QString::fromStdString(t.FieldByName(qPrintable(field)).AsString());
        if (foundPrefix.isEmpty())
            QCOMPARE(current.toStdString(), firstRow);
        else
            QVERIFY2(current.startsWith(foundPrefix), qPrintable(current));
        QCOMPARE(s.inContPesquisa, 0);
    }

    // Typing must not start a search with each key. The test counts the timer's ticks since the
    // last change of the text and records the count each time the table scrolls.
    void searchLocatesOnceOnTheEleventhTickAfterTheLastKey()
    {
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        t.Last();
        const QString target = QString::fromStdString(t.FieldByName("NMPRODUTO").AsString());
        t.First();
        const QString prefix = target.left(5);
        // If the first row matched already, the search would not need to move and no scroll would
        // be recorded.
        QVERIFY(!QString::fromStdString(t.FieldByName("NMPRODUTO").AsString()).startsWith(prefix));

        // Ticks since the last change of the text; the screen's own handler runs first.
        int ticks = 0;
        connect(s.medProduto, &QLineEdit::textChanged, this, [&ticks] { ticks = 0; });
        // Slots run in the order they were connected, so the screen's handler comes before this
        // counter. When it locates on the 11th tick, ten ticks have been counted here.
        connect(s.tmrPesquisa, &QTimer::timeout, this, [&ticks] { ++ticks; });
        std::vector<int> locates; // ticks counted before the one that located
        const auto previous = t.AfterScroll;
        // Takes the place of the screen's own handler for a while and calls it after recording, so
        // the detail panel goes on following the row.
        t.AfterScroll = [&](platform::TClientDataSet& table) {
            locates.push_back(ticks);
            previous(table);
        };
        s.medProduto->setFocus();
        // The text goes in as four letters, a pause and the fifth letter. Each change sets the
        // tick count back to 0, so a search that did not start over after the pause would show up
        // as a different count or a second locate.
        QTest::keyClicks(s.medProduto, prefix.left(4));
        QTest::qWait(40); // a short pause inside the typing: no search yet
        QTest::keyClicks(s.medProduto, prefix.mid(4));
        QTRY_VERIFY(!s.tmrPesquisa->isActive());
        // The handler refers to local variables and so must be removed before the function ends;
        // closing the screen may scroll the table again.
        t.AfterScroll = previous;
        QCOMPARE(locates, std::vector<int>{10}); // one locate, on the 11th tick
        QVERIFY(QString::fromStdString(t.FieldByName("NMPRODUTO").AsString()).startsWith(prefix));
        QCOMPARE(s.inContPesquisa, 0);
    }

    void leavingTheSearchChecksTheFilters()
    {
        TfrmConsListPrec& s = openLoaded();
        QCOMPARE(QApplication::focusWidget(), s.medProduto);
        // Leaving the search box for the grid is a second place where the filters are checked,
        // apart from leaving the panel. With the region gone, the buyer is sent back to the region
        // edit.
        s.medCdRegiao->setText(QString()); // by program: the region goes, the views close
        s.dbgProduto->setFocus();
        QApplication::processEvents();
        QCOMPARE(m_ui->messages, QStringList{QStringLiteral("Região deve ser informada.")});
        QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
    }

    void gridsOpenTheJustificationViewer()
    {
        TfrmConsListPrec& s = openLoaded();
        auto select = [&s](TDBGrid* grid, const char* field) {
            grid->SetSelectedIndex(grid->IndexOfColumn(grid->ColumnByField(field)));
        };
        // The buyer closes each viewer, and its close releases it.
        QPointer<QDialog> viewer;
        // The dialog is closed by reject() before the answer is returned, because its closing is
        // what releases it. Returning Rejected alone would leave the viewer alive, and released()
        // would fail.
        m_ui->answer = [&viewer](QDialog& shown) {
            viewer = &shown;
            shown.reject();
            return QDialog::Rejected;
        };
        auto released = [&viewer] {
            // Objects given to deleteLater() are normally destroyed when control returns to the
            // event loop. Sending these events by hand lets the check see it at once.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return viewer.isNull();
        };
        // Drops the dialogs counted while the view was being loaded, so the counts below start
        // from zero.
        m_ui->clear();
        select(s.dbgProduto, "NMPRODUTO");
        s.dbgProduto->setFocus();
        QTest::keyClick(s.dbgProduto, Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(m_ui->dialogs, 1);
        QVERIFY(released());
        select(s.dbgProduto, "VRPRECOVNDORDEM");
        QTest::keyClick(s.dbgProduto, Qt::Key_Space);
        QCOMPARE(m_ui->dialogs, 1); // the order price column is edited in place
        s.mnuFornecedor->trigger();
        select(s.dbgFornecedor, "VRPRECOVNDORDEM");
        s.dbgFornecedor->setFocus();
        QTest::keyClick(s.dbgFornecedor, Qt::Key_Space);
        // The same column opens the viewer in the supplier grid, since the order price is edited
        // in place in the product grid only.
        QCOMPARE(m_ui->dialogs, 2);
        QVERIFY(released());
        m_ui->answer = nullptr;
    }

    // --- Payment terms -------------------------------------------------------------------

    void paymentTermsFetchedOncePerSupplierAndProduct()
    {
        TfrmConsListPrec& s = openLoaded();
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("V")}));
        QVERIFY(s.sbtFormPgto->isVisibleTo(s.tshPrazoPgto));
        m_ui->clear();
        QTest::mouseClick(s.sbtFormPgto, Qt::LeftButton);
        QCOMPARE(m_ui->dialogs, 1);
        QVERIFY(m_ui->waitTexts.contains(
            QStringLiteral("Recebendo prazos de pagamento da lista de preços...")));
        const auto calls = m_server->argsOf("GetPrazoPgto");
        QCOMPARE(calls.size(), std::size_t(1));
        // The terms are asked for with six keys of the current row, in the order the server method
        // takes them: branch, price collection, region, supplier, product and brand.
        const nlohmann::json expected = {
            t.FieldByName("CDFILIAL").AsString(),  t.FieldByName("NRCOLEPRECO").AsString(),
            t.FieldByName("CDREGIAO").AsString(),  t.FieldByName("CDFORNECED").AsString(),
            t.FieldByName("CDPRODUTO").AsString(), t.FieldByName("CDMARCA").AsString()};
        QCOMPARE(QString::fromStdString(calls[0]), QString::fromStdString(expected.dump()));
        QVERIFY(s.data.cdsPrazoPgto.Active());

        // Again on the same item, and by F9 in the payment-form name: no new call.
        QTest::mouseClick(s.sbtFormPgto, Qt::LeftButton);
        s.dbeCdFormPgto->setFocus();
        QTest::keyClick(s.dbeCdFormPgto, Qt::Key_F9, Qt::ShiftModifier);
        // The first click, the second click and the F9 key each opened the list. Only the first of
        // them needed the server.
        QCOMPARE(m_ui->dialogs, 3);
        QCOMPARE(m_server->argsOf("GetPrazoPgto").size(), std::size_t(1));

        // A server error shows its message and no list; the terms loaded stay.
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("V")}));
        const std::string product = t.FieldByName("CDPRODUTO").AsString();
        bool other = false;
        // Looks for a row of another product, because the terms loaded would be reused for the
        // same one. The break leaves the table's cursor on the row found.
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("CDPRODUTO").AsString() != product) {
                other = true;
                break;
            }
        }
        QVERIFY2(other, qPrintable(QStringLiteral("%1 rows, all of product %2")
                                       .arg(t.RecordCount())
                                       .arg(QString::fromStdString(product))));
        m_server->setFault("GetPrazoPgto",
                           {500, R"({"error":{"code":"x","message":"Prazos indisponíveis."}})"});
        m_ui->clear();
        // click() works on a hidden button too, and the row found may have a payment mode in which
        // the button does not show.
        s.sbtFormPgto->click();
        QCOMPARE(m_ui->messages, QStringList{QStringLiteral("Prazos indisponíveis.")});
        QCOMPARE(m_ui->dialogs, 0);
        // The failed call has not emptied the terms: the table still holds those of the product
        // asked for before.
        QCOMPARE(s.data.cdsPrazoPgto.FieldByName("CDPRODUTO").AsString(), product);
    }

    void paymentTermsReuseComparesSupplierAndProductExactly()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        auto text = [](const char* t) { return pricelisttest::Value(std::string(t)); };
        // Varies just the parts the reuse might look at. Branch, collection, region, name and
        // payment mode are the same in every row, so a new fetch can come only from supplier,
        // product or brand.
        auto item = [&](const char* code, const char* supplier, const char* product,
                        const char* brand) {
            return pricelisttest::ItemRow{
                {"CDFILIAL", text("0001")},   {"NRCOLEPRECO", text("0000000001")},
                {"CDREGIAO", text("002")},    {"CDFORNECED", text(supplier)},
                {"CDPRODUTO", text(product)}, {"CDMARCA", text(brand)},
                {"CDARVPROD", text(code)},    {"NMPRODUTO", text("ARROZ")},
                {"NMFANTFORN", text("ALFA")}, {"IDTPFOPGTCOL", text("V")}};
        };
        // In code order: the first item, another brand of it, its supplier's code in lower case,
        // another product of the supplier.
        s.data.cdsProduto.LoadFromPacket(pricelisttest::itemPacket(
            {item("01", "F1", "P1", "B1"), item("02", "F1", "P1", "B2"),
             item("03", "f1", "P1", "B1"), item("04", "F1", "P2", "B1")}));
        s.data.cdsFornecedor.LoadFromPacket(
            pricelisttest::itemPacket({item("01", "F3", "P3", "B1")}));
        // The server answers with terms of the item asked for.
        auto answerFor = [&](const platform::TClientDataSet& row) {
            const std::string terms = pricelisttest::packetOf(
                Cli_sup03000::prazoPgtoFields(),
                {{{"CDFORNECED", text(row.FieldByName("CDFORNECED").AsString().c_str())},
                  {"CDPRODUTO", text(row.FieldByName("CDPRODUTO").AsString().c_str())},
                  {"VRPERCPGTCOL", 100.0},
                  {"NRDIASPGTCOL", 28.0}}});
            // A fault with status 200 serves as a prepared answer. The terms name the supplier and
            // product of the given row, as the reuse is decided by what the loaded terms contain.
            m_server->setFault("GetPrazoPgto", {200, R"({"result":)" + terms + "}"});
        };
        platform::TClientDataSet& t = s.data.cdsProduto;
        // The first row fetches F1/P1, and the second differs in brand alone and reuses it. "f1"
        // in the third is not "F1" and fetches again, and P2 in the fourth makes it three.
        const int fetches[] = {1, 1, 2, 3}; // after a click on each row
        for (int row = 0; row < 4; ++row) {
            t.SetRecNo(row + 1);
            answerFor(t);
            s.sbtFormPgto->click();
            QCOMPARE(m_server->argsOf("GetPrazoPgto").size(), std::size_t(fetches[row]));
        }
        QCOMPARE(m_ui->dialogs, 4);

        // The supplier page asks for its own current item, and reuses it.
        s.mnuFornecedor->trigger();
        answerFor(s.data.cdsFornecedor);
        s.sbtFormPgto->click();
        s.sbtFormPgto->click();
        const auto calls = m_server->argsOf("GetPrazoPgto");
        // Three fetches from the product page and one here. The second click finds the terms of
        // F3/P3 loaded already.
        QCOMPARE(calls.size(), std::size_t(4));
        const auto args = nlohmann::json::parse(calls.back());
        QCOMPARE(args[3].get<std::string>(), std::string("F3"));
        QCOMPARE(args[4].get<std::string>(), std::string("P3"));
    }

    // --- One row per product -----------------------------------------------------------------

    void reduction_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<bool>("reduced");
        // 0006 and 0007 ask for the reduction; it applies in branch mode only.
        QTest::newRow("switch S in branch mode") << "0006" << true << true;
        QTest::newRow("switch S outside branch mode") << "0006" << false << false;
        QTest::newRow("switch N in branch mode") << "0004" << true << false;
    }

    void reduction()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(bool, reduced);
        TfrmConsListPrec& s = *open(branch, branchMode);
        if (!branchMode) {
            typeRegion(s, QStringLiteral("003"));
            s.chbOrdPrPI->setFocus();
        }
        pickListAndLoad(s);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        platform::TClientDataSet& view = s.data.cdsProduto;
        QVERIFY(view.Active());
        // The staging table receives the full packet, from which the view is built with one row
        // per product. Without the reduction the packet goes straight into the view and the
        // staging table stays closed.
        QCOMPARE(s.data.cdsProdutoAux.Active(), reduced);
        // The grid shows as current the row the table is on, the one the detail panel describes.
        QCOMPARE(s.dbgProduto->currentIndex().row(), view.RecNo() - 1);
        QCOMPARE(s.dbeProduto->text(),
                 QString::fromStdString(view.FieldByName("CDARVPROD").DisplayText()));
        if (!reduced)
            return;
        // Count the runs of equal product codes in the packet the staging table holds.
        platform::TClientDataSet& staging = s.data.cdsProdutoAux;
        // A run is a stretch of neighbouring rows with the same product code, so codes A, A, B, A
        // make three runs. The view must have one row for each.
        int runs = 0;
        std::string last;
        for (staging.First(); !staging.Eof(); staging.Next()) {
            const std::string code = staging.FieldByName("CDPRODUTO").AsString();
            if (code != last)
                ++runs;
            last = code;
        }
        // With as many rows as runs there would be nothing to reduce, and the comparison after
        // this one would hold for an untouched copy as well.
        QVERIFY(staging.RecordCount() > runs); // the demo data has products on several lists
        QCOMPARE(view.RecordCount(), runs);
        // Building the reduced rows must not leave changes in the view's log, where they would
        // look like prices still to be stored.
        QCOMPARE(view.ChangeCount(), 0);
        QCOMPARE(m_server->argsOf("SetItemCole").size(), std::size_t(0));
    }

    // --- Filter checks and where the focus goes ----------------------------------------------

    void leavingThePanelChecks_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("pickList");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("empty region") << "" << false << "Região deve ser informada."
                                      << "medCdRegiao";
        QTest::newRow("unknown region") << "9" << false << "Região não cadastrada."
                                        << "medCdRegiao";
        // The price-list lookup, a stop of the tab chain, takes the focus for the period.
        QTest::newRow("no price list")
            << "001" << false << "Data de validade inicial deve ser informada."
            << "btpValidade";
    }

    void leavingThePanelChecks()
    {
        QFETCH(QString, region);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, region);
        // For "9" the region edit refuses the code the moment it is left and takes the focus back,
        // so that message is checked and cleared before the panel's own check is tried.
        if (region.isEmpty() || region == QLatin1String("9")) {
            // The region edit itself lets an empty code go; an unknown one is refused at once.
            s.chbOrdPrPI->setFocus();
            QApplication::processEvents();
            if (!region.isEmpty()) {
                QCOMPARE(m_ui->messages, QStringList{message});
                QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
                m_ui->clear();
            }
        }
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        // Leaves nothing but the message of leaving the panel for the comparison below, whatever
        // the region edit has said before.
        m_ui->clear();
        leavePanel(s);
        QCOMPARE(m_ui->messages, QStringList{message});
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(!s.data.cdsProduto.Active());
        // The filters are checked before anything is asked for, so a refused panel costs no call
        // to the server.
        QCOMPARE(m_server->argsOf("GetProduto").size(), std::size_t(0));
    }

    // A branch is valid together with the region typed, not by itself. 0001 exists, but with
    // region 001 it is refused, its name box stays empty and the focus returns to the branch edit.
    void branchOfAnotherRegionIsRefused()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("001"));
        s.medFilial->setFocus();
        QTest::keyClicks(s.medFilial, QStringLiteral("0001")); // a branch of region 002
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        QCOMPARE(m_ui->messages,
                 QStringList{QStringLiteral("Filial não cadastrada para a região informada.")});
        QCOMPARE(QApplication::focusWidget(), s.medFilial);
        QVERIFY(s.edtFilial->text().isEmpty());
        // Emptying the branch again disables the scope.
        s.medFilial->clear();
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        QVERIFY(!s.rbtTodos->isEnabled());
    }

    void regionChangeDiscardsTheListAndTheBranch()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickFirstRow();
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        QVERIFY(s.data.cdsListasPr.Active());
        QVERIFY(!s.depValInicial->text().isEmpty());
        // Passing through a region edit already in stored form changes nothing.
        s.medCdRegiao->setFocus();
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        QVERIFY(s.data.cdsListasPr.Active());
        QVERIFY(!s.depValInicial->text().isEmpty());
        // A code that the check rewrites ("2" -> "002") is a change: the period goes.
        s.medCdRegiao->setFocus();
        s.medCdRegiao->setText(QStringLiteral("2"));
        // Period and branch are filled again after the region's text has changed. What empties
        // them below is therefore the check made on leaving the region edit, and not the change of
        // the text.
        s.depValInicial->SetDate(day(2026, 12, 21));
        s.depValFinal->SetDate(day(2026, 12, 27));
        s.medFilial->setText(QStringLiteral("0002"));
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        QCOMPARE(s.medCdRegiao->text(), QStringLiteral("002"));
        QCOMPARE(s.edtNmRegiao->text(), QStringLiteral("Sudeste"));
        QVERIFY(!s.data.cdsListasPr.Active());
        QVERIFY(s.depValInicial->text().isEmpty());
        QVERIFY(s.speValInicial->text().isEmpty());
        QVERIFY(s.depValFinal->text().isEmpty());
        QVERIFY(s.medFilial->text().isEmpty());
    }

    // A cancelled lookup keeps the lists it fetched, so opening it again uses them. They hold for
    // one valid-from date: a new date closes the table and the next lookup asks the server.
    void priceListsFetchedOncePerValidFrom()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(s.btpValidade, Qt::LeftButton); // cancelled
        }
        QCOMPARE(m_server->argsOf("GetPesqListas").size(), std::size_t(1));
        s.depValidadeCol->SetDate(day(2026, 12, 17));
        QVERIFY(!s.data.cdsListasPr.Active());
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        QCOMPARE(m_server->argsOf("GetPesqListas").size(), std::size_t(2));
    }

    // --- Week/date pairs ---------------------------------------------------------------------

    void weekToDate_data()
    {
        // A week typed moves the date to that week's Sunday. In 2026 week n starts 7 * (n - 1)
        // days after 4 January: week 5 on 1 February, week 52 on 27 December. The year is that of
        // the date shown, and a week the year does not have falls back to its last one.
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("week");
        QTest::addColumn<QDate>("date");
        // 2026 starts its week 1 on Sunday 4 January and has 52 weeks; 2023 has 53.
        QTest::newRow("week 1") << QDate(2026, 6, 1) << "1" << 1 << QDate(2026, 1, 4);
        QTest::newRow("week 1 from late December")
            << QDate(2026, 12, 30) << "1" << 1 << QDate(2026, 1, 4);
        QTest::newRow("53 in a 52-week year")
            << QDate(2026, 6, 1) << "53" << 52 << QDate(2026, 12, 27);
        QTest::newRow("60 becomes 53 then 52")
            << QDate(2026, 6, 1) << "60" << 52 << QDate(2026, 12, 27);
        QTest::newRow("0 then 5 is week 5") << QDate(2026, 6, 1) << "05" << 5 << QDate(2026, 2, 1);
        QTest::newRow("53 in a 53-week year")
            << QDate(2023, 6, 1) << "53" << 53 << QDate(2023, 12, 31);
        QTest::newRow("empty date takes today's year") << QDate() << "2" << 2 << QDate(2026, 1, 11);
        QTest::newRow("week typed over a January day of the year before's last week")
            << QDate(2027, 1, 2) << "52" << 52 << QDate(2027, 12, 26);
    }

    void weekToDate()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, typed);
        QFETCH(int, week);
        QFETCH(QDate, date);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        // A date value of 0 empties the edit, which gives the case of a week typed with no date to
        // take the year from.
        s.depValidadeCol->SetDate(shown.isValid() ? FromQDate(shown) : 0);
        // Typed over the shown week: erasing it first would empty the date (and its year).
        s.speValidadeCol->setFocus();
        s.speValidadeCol->selectAll();
        QTest::keyClicks(s.speValidadeCol, typed);
        QCOMPARE(s.speValidadeCol->value(), week);
        QCOMPARE(ToQDate(s.depValidadeCol->GetDate()), date);
        // Every date in the table is the first day of its week, so the weekday box always shows
        // Sunday here.
        QCOMPARE(s.edtValidadeCol->text(), QStringLiteral("Dom"));
    }

    void weekLeftAtZeroBecomesWeekOne()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        s.depValidadeCol->SetDate(FromQDate(QDate(2026, 6, 1)));
        s.speValidadeCol->setFocus();
        s.speValidadeCol->selectAll();
        QTest::keyClicks(s.speValidadeCol, QStringLiteral("0"));
        QCOMPARE(s.speValidadeCol->text(), QStringLiteral("0")); // waits for the next digit
        // A single 0 is kept while the spin has the focus, since "05" may be on its way. Leaving
        // the spin ends the waiting, and the 0 becomes week 1 with its Sunday, 4 January 2026.
        s.chbOrdPrPI->setFocus();
        QCOMPARE(s.speValidadeCol->value(), 1);
        QCOMPARE(ToQDate(s.depValidadeCol->GetDate()), QDate(2026, 1, 4));
    }

    void weekAndDateClearEachOther()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        s.speValidadeCol->setFocus();
        QTest::keyClick(s.speValidadeCol, Qt::Key_End);
        // The spin takes no minus sign, so its text stays as it was.
        QTest::keyClicks(s.speValidadeCol, QStringLiteral("-"));
        QCOMPARE(s.speValidadeCol->text(), QStringLiteral("50"));
        // Two presses, one for each digit of 50. An empty week means no date, so the date edit
        // must be empty as well.
        QTest::keyClick(s.speValidadeCol, Qt::Key_Backspace);
        QTest::keyClick(s.speValidadeCol, Qt::Key_Backspace);
        QVERIFY(s.speValidadeCol->text().isEmpty());
        QVERIFY(s.depValidadeCol->text().isEmpty());

        // Typing a date blanks the week until the date edit is left.
        s.depValidadeCol->setFocus();
        QTest::keyClick(s.depValidadeCol, Qt::Key_Home);
        // The slashes belong to the edit's picture, so eight digits are enough to fill it.
        QTest::keyClicks(s.depValidadeCol, QStringLiteral("01012027"));
        QCOMPARE(s.depValidadeCol->text(), QStringLiteral("01/01/2027"));
        QVERIFY(s.speValidadeCol->text().isEmpty());
        s.chbOrdPrPI->setFocus();
        QApplication::processEvents();
        // 1 January 2027, a Friday, still belongs to the last week of 2026.
        QCOMPARE(s.speValidadeCol->value(), 52);
        QCOMPARE(s.edtValidadeCol->text(), QStringLiteral("Sex"));
    }

    void typedDateKeepsItsDay_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("week");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<bool>("ontoTheWeek"); // left for the week spin, else for the next box
        // Days of early January that belong to the last week of the year before, and the last
        // days of a year, over several turns of the year (with 52 and 53 weeks).
        const struct
        {
            const char* name;
            const char* typed;
            int week;
            const char* weekday;
        } cases[] = {{"02/01/2027, week 52 of 2026", "02012027", 52, "Sáb"},
                     {"01/01/2000, week 52 of 1999", "01012000", 52, "Sáb"},
                     {"02/01/2021, week 52 of 2020", "02012021", 52, "Sáb"},
                     {"06/01/2024, week 53 of 2023", "06012024", 53, "Sáb"},
                     {"31/12/2026, last week of its year", "31122026", 52, "Qui"},
                     {"31/12/2023, week 53", "31122023", 53, "Dom"},
                     {"01/01/2023, a Sunday: week 1", "01012023", 1, "Dom"}};
        // Each date is tried by both ways out of the date edit. Going onto the week spin is the
        // harder one, as the spin then receives the focus with the new week in it.
        for (const auto& c : cases) {
            for (const bool ontoTheWeek : {true, false}) {
                QTest::addRow("%s, %s", c.name, ontoTheWeek ? "onto the week" : "to the next box")
                    << QString::fromLatin1(c.typed) << c.week << QString::fromUtf8(c.weekday)
                    << ontoTheWeek;
            }
        }
    }

    // A date sets the week and a week sets the date, so a typed date could be overwritten by its
    // own week. Typing week 52 over 2 January 2027 leads to 26 December 2027, as weekToDate()
    // shows; leaving that same date with week 52 filled in by the screen must keep 2 January.
    void typedDateKeepsItsDay()
    {
        QFETCH(QString, typed);
        QFETCH(int, week);
        QFETCH(QString, weekday);
        QFETCH(bool, ontoTheWeek);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        s.depValidadeCol->setFocus();
        QTest::keyClick(s.depValidadeCol, Qt::Key_Home);
        QTest::keyClicks(s.depValidadeCol, typed);
        const QDate date = QDate::fromString(typed, QStringLiteral("ddMMyyyy"));
        if (ontoTheWeek) {
            // The week spin stands before the date in the tab chain, so Shift+Tab leads onto it.
            QTest::keyClick(s.depValidadeCol, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY(s.speValidadeCol->hasInputFocus());
        } else {
            s.chbOrdPrPI->setFocus();
        }
        QApplication::processEvents();
        QCOMPARE(ToQDate(s.depValidadeCol->GetDate()), date);
        QCOMPARE(s.speValidadeCol->value(), week);
        QCOMPARE(s.edtValidadeCol->text(), weekday);
    }

    // --- Failures leave the screen usable ----------------------------------------------------

    void failingLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("messagePart");
        // The first answer is an error from the server. The second arrives with status 200 but
        // declares CDPRODUTO as a number, so the failure happens while the table is loaded, and
        // the message names the table.
        QTest::newRow("server error")
            << 500 << R"({"error":{"code":"x","message":"Falha no servidor."}})"
            << "Falha no servidor.";
        QTest::newRow("packet of a wrong type")
            << 200
            << R"({"result":[{"fields":[{"name":"CDPRODUTO","type":"float"}],"rows":[]},)"
               R"({"fields":[{"name":"CDFORNECED","type":"string","size":21},)"
               R"({"name":"CDFILIAL","type":"string","size":4},)"
               R"({"name":"DTINIAJPRFORFIL","type":"datetime"},)"
               R"({"name":"DTFINAJPRFORFIL","type":"datetime"},)"
               R"({"name":"VRPERAJTFORNFIL","type":"float"},)"
               R"({"name":"IDCONSPERPIAJPR","type":"string","size":1}],"rows":[]}]})"
            << "cdsProduto";
    }

    void failingLoad()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, messagePart);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        m_server->setFault("GetProduto", {status, body.toStdString()});
        pickListAndLoad(s);
        QCOMPARE(m_ui->messages.size(), 1);
        QVERIFY2(m_ui->messages[0].contains(messagePart), qPrintable(m_ui->messages[0]));
        QVERIFY(!s.data.cdsProduto.Active());
        // The wait panel opened for the load must also be closed when the load ends in an error,
        // or it would stay over the screen.
        QVERIFY(!CurrentWaitPanel());
        QCOMPARE(m_ui->waitDepth, 0);

        // The next try, with the server healthy again, loads.
        m_server->clearFaults();
        m_ui->clear();
        // Loading is started by leaving the panel, so the panel has to be entered once more. The
        // region and the period are still filled in, and no new pick is needed.
        enterPanel(s);
        leavePanel(s);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        QVERIFY(s.data.cdsProduto.Active());
    }

    void failingPriceListFetchKeepsTheListsClosed()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        m_server->setFault("GetPesqListas",
                           {503, R"({"error":{"code":"y","message":"Banco indisponível."}})"});
        // The answer would accept a lookup if one came up. A count of 0 dialogs therefore shows
        // that the lookup was not opened at all after the failed fetch.
        pickFirstRow();
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        QCOMPARE(m_ui->messages, QStringList{QStringLiteral("Banco indisponível.")});
        QCOMPARE(m_ui->dialogs, 0);
        QVERIFY(!s.data.cdsListasPr.Active());
        m_server->clearFaults();
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        QCOMPARE(m_ui->dialogs, 1);
        QVERIFY(s.data.cdsListasPr.Active());
    }

    // --- Views and the filter panel ----------------------------------------------------------

    void switchFromFilterGroupWaitsForLeavingThePanel()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickFirstList(s);
        // With the focus in a filter box the buyer may still be changing filters, so switching the
        // view only notes which one is wanted. Its table is loaded when the panel is left.
        s.medFilial->setFocus();
        QApplication::processEvents();
        s.mnuFornecedor->trigger();
        QVERIFY(!s.data.cdsFornecedor.Active());
        leavePanel(s);
        QVERIFY(s.data.cdsFornecedor.Active());
        // Leaving the panel loads the view in front and not both.
        QVERIFY(!s.data.cdsProduto.Active());

        // From the order check box, directly on the panel, the switch loads at once.
        enterPanel(s);
        s.mnuProduto->trigger();
        QVERIFY(s.data.cdsProduto.Active());
        leavePanel(s);
        // The switch had loaded the product view already, so leaving the panel afterwards must not
        // fetch it a second time.
        QCOMPARE(m_server->argsOf("GetProduto").size(), std::size_t(1));
    }

    void closingTheSupplierTableEmptiesBothSearchBoxes()
    {
        TfrmConsListPrec& s = openLoaded();
        s.mnuFornecedor->trigger();
        QVERIFY(s.data.cdsFornecedor.Active());
        s.medProduto->setText(QStringLiteral("A"));
        s.medFornecedor->setText(QStringLiteral("B"));
        // The table is closed directly and not through the panel, which shows that emptying the
        // boxes hangs on the closing itself. Both boxes go, also the one of the product view.
        s.data.cdsFornecedor.Close();
        QVERIFY(s.medProduto->text().isEmpty());
        QVERIFY(s.medFornecedor->text().isEmpty());
    }

    void windowStateChangesKeepTheViews_data()
    {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<bool>("thenHiddenByProgram");
        QTest::newRow("maximised, then hidden and shown") << Qt::WindowMaximized << true;
        QTest::newRow("minimised") << Qt::WindowMinimized << false;
    }

    // Changing the window's state takes the focus away from the grid and gives it back. If it
    // passed through the filter panel in a way that counted as entering it, the views would be
    // emptied.
    void windowStateChangesKeepTheViews()
    {
        QFETCH(Qt::WindowState, state);
        QFETCH(bool, thenHiddenByProgram);
        // In the host's frame, as the shell shows the screen.
        QMainWindow frame;
        frame.menuBar()->addMenu(QStringLiteral("Janela")); // a maximised screen's buttons go there
        showHostFrame(frame);
        // Whatever the outcome, the screen goes before its frame.
        const std::unique_ptr<QObject, std::function<void(QObject*)>> leave(this, [this](QObject*) {
            // Runs when the test function is left, also by a failed check. The pointer to this is
            // there because a unique_ptr calls its deleter for a non-null pointer only; the test
            // object itself is not deleted.
            closeScreen();
            THostApplication::instance().setMdiArea(nullptr);
        });
        // Focus changes reach the widgets of the active window, so the frame has to be active
        // before the screen is used.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        QMdiSubWindow* sub = THostApplication::instance().subWindowOf(&s);
        QVERIFY(sub);
        typeRegion(s, QStringLiteral("002"));
        s.chbOrdPrPI->setFocus();
        pickListAndLoad(s);
        platform::TClientDataSet& t = s.data.cdsProduto;
        // A row paid on a fixed day: the payment-terms button, next in the tab chain, is hidden.
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("F")}));
        const int row = t.RecNo();
        s.dbgProduto->setFocus();
        QApplication::processEvents();
        QCOMPARE(m_server->argsOf("GetProduto").size(), std::size_t(1));

        // The buttons of the frame's title bar, as the buyer clicks them.
        QStyleOptionTitleBar bar;
        bar.initFrom(sub);
        bar.titleBarFlags = sub->windowFlags();
        bar.titleBarState = int(sub->windowState());
        bar.subControls = QStyle::SC_All;
        // The title bar begins inside the frame's border. Border and height are asked of the
        // style, so the button is found whatever style the tests run with.
        const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, &bar, sub);
        bar.rect = QRect(border, border, sub->width() - 2 * border,
                         sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub));
        const QRect button = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar,
                                                          state == Qt::WindowMaximized
                                                              ? QStyle::SC_TitleBarMaxButton
                                                              : QStyle::SC_TitleBarMinButton,
                                                          sub);
        QTest::mouseMove(sub, button.center()); // the frame acts on the control under the mouse
        QTest::mouseClick(sub, Qt::LeftButton, {}, button.center());
        QApplication::processEvents();
        // The window state is a set of flags, so just the flag under test is compared.
        QCOMPARE(sub->windowState() & state, state);
        sub->showNormal();
        QApplication::processEvents();
        // The buyer changed the window, not the filters: nothing was emptied or fetched again.
        QVERIFY(t.Active());
        QCOMPARE(t.RecNo(), row);
        // Still the one call made by the first load. Closing and loading again would leave the
        // table active as well, and only the count would show it.
        QCOMPARE(m_server->argsOf("GetProduto").size(), std::size_t(1));

        if (!thenHiddenByProgram)
            return;
        // Hidden and shown by program, nothing gives the focus back: it stays where Qt put it,
        // in the panel, and there the buyer is now.
        sub->hide();
        QApplication::processEvents();
        QVERIFY(s.panLista->isAncestorOf(QApplication::focusWidget()));
        // The focus has landed in the panel while the window is hidden, and this does not yet
        // count as entering it. The views close when the window is shown again.
        QVERIFY(t.Active());
        sub->show();
        QApplication::processEvents();
        QVERIFY(s.panLista->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!t.Active());
    }

    void frozenColumnsFollowTheRowAndKeepTheSidewaysPlace()
    {
        TfrmConsListPrec& s = openLoaded();
        TDBGrid& grid = *s.dbgProduto;
        // The fixed columns are a second table view inside the grid. It has a row tint and mouse
        // clicks of its own, so it has to be kept in step with the grid.
        auto* frozen = grid.findChild<QTableView*>(QStringLiteral("dbgProdutoFixas"));
        QVERIFY(frozen);
        const int product = grid.IndexOfColumn(grid.ColumnByField("NMPRODUTO"));
        const int brand = grid.IndexOfColumn(grid.ColumnByField("NMMARCA"));
        // What the display shows: the window's last paint, not a fresh rendering.
        auto shown = [&](int row) {
            QApplication::processEvents();
            const QRect cell = frozen->visualRect(grid.model().index(row, product));
            // The point lies 4 pixels in from the cell's top right corner, where the background
            // shows and left-aligned text is unlikely to reach. It is given in the window's
            // coordinates because the window is what is grabbed.
            const QPoint at =
                frozen->viewport()->mapTo(s.window(), cell.topRight() + QPoint(-4, 4));
            return s.screen()->grabWindow(s.window()->winId()).toImage().pixelColor(at);
        };
        // The current cell outside the frozen columns, as when the buyer works in the brand.
        grid.setCurrentIndex(grid.model().index(1, brand));
        const QColor tinted = shown(1);
        const QColor plain = shown(0);
        // If both rows had the same colour, the comparisons after this one could not tell a row
        // drawn as current from any other.
        QVERIFY(tinted != plain);
        grid.setCurrentIndex(grid.model().index(3, brand));
        QCOMPARE(shown(1), plain); // the row left is no longer drawn as the current one
        QCOMPARE(shown(3), tinted);

        // Scrolled sideways, a click on a frozen cell moves the row and keeps the columns shown.
        QScrollBar* sideways = grid.horizontalScrollBar();
        sideways->setValue(sideways->maximum());
        QVERIFY(sideways->value() > 0);
        const QRect cell = frozen->visualRect(grid.model().index(5, product));
        QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, cell.center());
        // Row 5 of the grid is record 6 of the table, as the records are counted from 1.
        QCOMPARE(s.data.cdsProduto.RecNo(), 6);
        QCOMPARE(sideways->value(), sideways->maximum());

        // With the keys: left from the first column shown beside the frozen ones brings the
        // column under them out beside them; Home, into the frozen ones, keeps the place.
        QHeaderView& heads = *grid.horizontalHeader();
        // Takes the column just right of the fixed ones. Its visual index is used, that is its
        // place on the screen, because columns may stand in another order than in the model.
        const int firstShown = heads.visualIndex(heads.logicalIndexAt(frozen->width() + 2));
        // Confirms that the grid is scrolled so far that columns lie hidden under the fixed ones;
        // otherwise the Left key would have nothing to bring out.
        QVERIFY(firstShown > 2);
        grid.setFocus();
        grid.setCurrentIndex(grid.model().index(5, heads.logicalIndex(firstShown)));
        QTest::keyClick(&grid, Qt::Key_Left);
        const QModelIndex left = grid.currentIndex();
        QCOMPARE(heads.visualIndex(left.column()), firstShown - 1);
        // Allows one pixel for the grid line. A column further left would be the current one and
        // yet be covered by the fixed columns.
        QVERIFY2(grid.visualRect(left).left() >= frozen->width() - 1,
                 qPrintable(QString::number(grid.visualRect(left).left())));
        sideways->setValue(sideways->maximum());
        QTest::keyClick(&grid, Qt::Key_Home);
        // Home goes to the first column, which is one of the fixed ones and in sight already, so
        // the scroll position has no reason to change.
        QCOMPARE(heads.visualIndex(grid.currentIndex().column()), 0);
        QCOMPARE(sideways->value(), sideways->maximum());
    }

    void closeDropsTheConnectionAndTheFlag()
    {
        // The flag is set by hand before the screen opens, so that a false afterwards can only
        // come from the closing.
        Cli_sup03000::boStCriadoCons = true;
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        QVERIFY(s.netConsListPrec->Connected());
        closeScreen();
        QVERIFY(!Cli_sup03000::boStCriadoCons);
        // A new screen repeats the whole creation, parameters included.
        open(QStringLiteral("0001"), false);
        // Closing within a test keeps the recorded requests, which cleanup() alone empties, so the
        // calls of both creations are counted.
        QCOMPARE(m_server->argsOf("GetParaSupri").size(), std::size_t(2));
    }
};

// Supplies the main() that creates a QApplication and runs the private slots as tests. The include
// after it brings in the code generated for Q_OBJECT, which is needed here because the class is
// defined in a source file and not in a header.
QTEST_MAIN(TstConsultation)
#include "tst_consultation.moc"
