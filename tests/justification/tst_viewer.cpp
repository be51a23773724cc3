// The justification viewer opened through its launcher from the real consultation screen (branch
// mode, branch 0004, its newest price list loaded) against the real application server. The
// change records of the current item are written into the server's SQLite file by the test, so
// each case knows what the viewer must show.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03002.h"
#include "Cli_sup03002_form.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdbedit.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "waitanimation.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

using pricelisttest::RecordingUiService;
using pricelisttest::ServerFixture;

namespace {

// Given to both the server and the host clock, so the two agree on the current day whenever the
// tests run.
const QDate kToday(2026, 12, 16);
const QString kBranch = QStringLiteral("0004");

//! One change record as the test stores it and the viewer must show it.
struct Change
{
    QString when; //!< as stored: "YYYY-MM-DD HH:MM:SS"
    // Index into m_operatorCodes and m_operatorNames, which hold two entries, so 0 or 1.
    int operatorIndex;
    QString what;
    QString why;
};

//! What the operator panel shows for one record.
struct Shown
{
    // Texts as the edits show them: day/month/year, the short Portuguese weekday, and the time
    // with seconds.
    QString data, diaSemana, hora;
};

} // namespace

// One server, one UI service and one consultation screen serve all the cases. A case stores
// records for the current item, sets m_ui->answer, and calls the launcher, which runs that answer
// on the viewer before it returns. init and cleanup restore the shared state between cases.
class TstViewer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<RecordingUiService> m_ui;
    // The test's own connection to the SQLite file that the server uses, separate from the
    // server's HTTP interface.
    QSqlDatabase m_db;
    // Parallel lists: the same index gives the code and the name of one operator.
    QStringList m_operatorCodes, m_operatorNames;

    // Valid from openConsultation until cleanupTestCase closes the screen; in between the global
    // pointer must not be null.
    TfrmConsListPrec& consultation() { return *Cli_sup03000::frmConsListPrec; }

    platform::TClientDataSet& productView() { return consultation().data.cdsProduto; }

    // Binds the values to the question marks in list order. On an SQL error QFAIL marks the test
    // failed but leaves only this helper, so the caller carries on.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant& v : values)
            query.addBindValue(v);
        if (!query.exec())
            QFAIL(qPrintable(sql + ": " + query.lastError().text()));
    }

    //! The key of the current row of a view, in the launcher's argument order.
    static QStringList keyOf(const platform::TClientDataSet& t)
    {
        // The order matters twice: argsJson compares it with the launcher's request, and
        // storeChanges binds it to the placeholders of its statements.
        QStringList key;
        for (const char* f :
             {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"})
            key << QString::fromStdString(t.FieldByName(f).AsString());
        return key;
    }

    // Gives compact JSON with every value as a string, so a branch code such as 0004 keeps its
    // zeros. Tests compare this text with the recorded arguments.
    static std::string argsJson(const QStringList& key)
    {
        nlohmann::json args = nlohmann::json::array();
        for (const QString& k : key)
            args.push_back(k.toStdString());
        return args.dump();
    }

    static QString text(const platform::TClientDataSet& t, const char* field)
    {
        return QString::fromStdString(t.FieldByName(field).AsString());
    }

    //! Replaces the change records of the item `key` with `changes`, stored in reverse so that
    //! only the server's ordering by moment can give the expected order.
    void storeChanges(const QStringList& key, const std::vector<Change>& changes)
    {
        // The columns stand in the order of keyOf, since the values are bound by position.
        const QString where = QStringLiteral(
            " WHERE CDFILIAL = ? AND NRCOLEPRECO = ? AND CDMARCA = ? AND CDREGIAO = ?"
            " AND CDFORNECED = ? AND CDPRODUTO = ?");
        QVariantList keyValues(key.begin(), key.end());
        // The cases share one database, so records left by an earlier case go first. With an empty
        // list of changes this delete is all that happens.
        exec(QStringLiteral("DELETE FROM MOVOPITEMCOT") + where, keyValues);
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            // Six key values followed by moment, operator, description and reason fill the ten
            // placeholders.
            QVariantList values = keyValues;
            values << c->when << m_operatorCodes[c->operatorIndex] << c->what << c->why;
            exec(QStringLiteral(
                     "INSERT INTO MOVOPITEMCOT (CDFILIAL, NRCOLEPRECO, CDMARCA, "
                     "CDREGIAO, CDFORNECED, CDPRODUTO, DTOPERAITMCOT, CDOPERADOR, "
                     "DSALTERITMCOT, DSJUSTITMCOT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 values);
        }
    }

    //! Three records whose descriptions are in no alphabetical order; the first at midnight.
    std::vector<Change> threeChanges() const
    {
        // By text the third description, starting with "Data", would come first, so an
        // alphabetical order would be noticed. The operators alternate 0, 1, 0, so each move
        // between neighbouring rows must change the operator shown.
        return {{"2026-12-14 00:00:00", 0, "Preço unitário alterado de 10,30 para 10,00.",
                 "Negociação com o fornecedor"},
                {"2026-12-15 09:05:07", 1, "Quantidade mínima alterada de 11 para 13.",
                 "Erro de digitação"},
                {"2026-12-15 17:30:00", 0, "Data de validade corrigida.", "Pedido do comprador"}};
    }

    //! Whether an edit shows its whole text.
    static bool textFits(const QLineEdit& edit)
    {
        constexpr int kFrameAndMargins = 8; // the style's frame and the edit's margins
        return edit.fontMetrics().horizontalAdvance(edit.text()) + kFrameAndMargins <= edit.width();
    }

    //! Every column is as wide as its widest text needs, up to the viewer's limit of 420 pixels.
    static void columnsShowTheirTexts(TfrmAltItemCot& v)
    {
        const TDBGridModel& model = v.dbgPadrao->model();
        const QFontMetrics fm = v.dbgPadrao->fontMetrics();
        for (int c = 0; c < model.columnCount(); ++c) {
            // The title counts as one of the texts, so a column with short values still has to fit
            // its heading.
            int widest = fm.horizontalAdvance(
                model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
            for (int r = 0; r < model.rowCount(); ++r) {
                widest =
                    std::max(widest, fm.horizontalAdvance(model.index(r, c).data().toString()));
            }
            const int width = v.dbgPadrao->columnWidth(c);
            // A widest text of 100 pixels asks for at least 106. One of 500 asks for exactly 420,
            // because the lower and the upper bound then meet.
            QVERIFY2(
                width >= std::min(widest + 6, 420) && width <= 420,
                qPrintable(QStringLiteral("column %1: %2 for %3").arg(c).arg(width).arg(widest)));
        }
    }

    //! The contrast ratio of two colours as accessibility guides measure it (1 to 21).
    static double contrast(const QColor& a, const QColor& b)
    {
        // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted,
        // with green counting most.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        const double la = luminance(a);
        const double lb = luminance(b);
        // Dividing the lighter by the darker makes the order of the arguments irrelevant. Black on
        // white gives 1.05 / 0.05 = 21, and equal colours give 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    static Shown shownOf(const TfrmAltItemCot& v)
    {
        return {v.edtData->text(), v.edtDiaSemana->text(), v.edtHora->text()};
    }

    //! Opens the consultation screen as the host does and loads its product view.
    void openConsultation()
    {
        // The session is prepared before the screen is created, since the screen works against
        // this server and branch.
        m_server->useForSession(kBranch, true);
        Cli_sup03000::CriaConsListasPr();
        TfrmConsListPrec& s = consultation();
        s.activateWindow();
        // The views load and close on focus changes, and focus moves reliably only in an active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&s));
        // Needed just for the dialog that the click opens. It is cleared right after, so that no
        // later dialog is accepted by accident.
        m_ui->answer = [](QDialog&) { return QDialog::Accepted; }; // the newest price list
        QTest::mouseClick(s.btpValidade, Qt::LeftButton);
        m_ui->answer = nullptr;
        s.dbgProduto->setFocus(); // leaving the filter panel loads the view
        QApplication::processEvents();
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('\n')));
        // At least two rows are needed, because showsTheItemsChanges moves to the second one.
        QVERIFY(productView().RecordCount() > 1);
    }

    //! Enters and leaves the filter panel, as a buyer does to load the views again.
    void reloadViews()
    {
        consultation().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&consultation()));
        consultation().rbtTodos->setFocus();
        QApplication::processEvents();
        // Seeing the view closed first proves that the Active check below stands for a new load
        // and not for the old rows.
        QVERIFY(!productView().Active());
        consultation().dbgProduto->setFocus();
        QApplication::processEvents();
        QVERIFY(productView().Active());
    }

private slots:
    void initTestCase()
    {
        // The order of the steps matters: the server comes first, the database connection needs
        // its file name, and the screen opened last needs the server, the clock and the UI
        // service.
        m_server = std::make_unique<ServerFixture>(kToday.toString(Qt::ISODate));
        if (!m_server->ok())
            QFAIL(qPrintable(m_server->error()));
        HostClock::SetClock([] { return FromQDate(kToday); });
        m_ui = std::make_unique<RecordingUiService>();
        // A named connection leaves Qt's default connection alone; cleanupTestCase removes it by
        // the same name.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("changes"));
        // Drops the "sqlite:" prefix, because the Qt driver expects the bare file path.
        m_db.setDatabaseName(m_server->database().mid(QStringLiteral("sqlite:").size()));
        QVERIFY2(m_db.open(), qPrintable(m_db.lastError().text()));
        // Taken from the server's own table, so the names that the viewer must show need not be
        // written into the test. The fixed order makes the choice repeatable.
        QSqlQuery operators(QStringLiteral("SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR "
                                           "ORDER BY CDOPERADOR LIMIT 2"),
                            m_db);
        while (operators.next()) {
            m_operatorCodes << operators.value(0).toString();
            m_operatorNames << operators.value(1).toString();
        }
        // threeChanges uses the indexes 0 and 1, so fewer than two operators would read past the
        // lists.
        QCOMPARE(m_operatorCodes.size(), 2);
        openConsultation();
    }

    void init()
    {
        // A case may end on the supplier view or with the views closed. Going back to the product
        // view here lets each case start from a loaded product page.
        if (!consultation().data.cdsProduto.Active() ||
            consultation().pgcPadrao->currentWidget() != consultation().tshProduto) {
            consultation().mnuProdutoClick();
            QApplication::processEvents();
        }
        productView().First();
        m_ui->clear();
        // Comes after the possible reload above, so argsOf later finds just the requests that the
        // case itself caused.
        m_server->proxy().clearRequests();
    }

    void cleanup()
    {
        // The answers capture local variables of the finished case by reference, so they must not
        // stay set.
        m_ui->answer = nullptr;
        m_server->clearFaults();
        // A depth other than zero would mean that a wait indicator was started and not ended.
        QCOMPARE(m_ui->waitDepth, 0);
        QVERIFY(!CurrentWaitPanel());
        // Waits while events are processed, since a closed viewer may be deleted only after
        // control returns to the event loop.
        QTRY_VERIFY(!Cli_sup03002::frmAltItemCot); // every viewer was released
    }

    void cleanupTestCase()
    {
        if (Cli_sup03000::frmConsListPrec) {
            // The QPointer turns null when the screen is really destroyed. That has to happen
            // while the UI service and the server still exist.
            QPointer<TfrmConsListPrec> screen = Cli_sup03000::frmConsListPrec;
            screen->close();
            QTRY_VERIFY(screen.isNull());
        }
        m_ui.reset();
        m_db.close();
        // Qt warns when a connection is removed while a QSqlDatabase still refers to it, so the
        // member lets go of it first.
        m_db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("changes"));
        dtmDBGeral::close();
        HostClock::SetClock({});
        // Released last, after the screen, the test's connection and the data module that worked
        // with it.
        m_server.reset();
    }

    // --- What the viewer shows -----------------------------------------------------------------

    void showsTheItemsChanges()
    {
        productView().Next(); // not the first row: the viewer must follow the current one
        const QStringList key = keyOf(productView());
        const std::vector<Change> changes = threeChanges();
        storeChanges(key, changes);
        const QString expectedHeader =
            QStringLiteral("Cotação / Região / Fornecedor: ") + text(productView(), "NRCOLEPRECO") +
            " / " + text(productView(), "NMREGIAO") + " / " + text(productView(), "NMRAZSOCFORN");
        // Code and name joined by a dash and cut to 73 characters; a shorter text stays whole.
        const QString expectedItem =
            (text(productView(), "CDARVPROD") + " - " + text(productView(), "NMPRODUTO")).left(73);
        // The date alone beside its time; at midnight too.
        const std::vector<Shown> expectedShown = {{"14/12/2026", "Seg", "00:00:00"},
                                                  {"15/12/2026", "Ter", "09:05:07"},
                                                  {"15/12/2026", "Ter", "17:30:00"}};
        // A failed check inside the answer leaves only the lambda it stands in. The flag is set
        // after the last check, so the test can tell whether all of them were reached.
        bool checked = false;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            // The Qt Test macros return without a value, which a lambda returning the dialog's
            // result cannot do. The inner lambda takes that return, and the click on OK below
            // still closes the viewer after a failed check.
            [&] {
                QCOMPARE(&v, Cli_sup03002::frmAltItemCot);
                QCOMPARE(m_ui->waitDepth, 0); // the animation went before the viewer shows
                v.show();
                QVERIFY(QTest::qWaitForWindowExposed(&v));
                QCOMPARE(v.windowTitle(), QStringLiteral("Justificativa de Alteração da Cotação"));
                QCOMPARE(v.lblCodTela->text(), QStringLiteral("SUP03002"));
                QCOMPARE(v.lblErro->text(), expectedHeader);
                // At least the design's size, wider for its columns, within the display.
                QVERIFY(v.width() >= 776 && v.height() == 349);
                QVERIFY(v.width() <= v.screen()->availableGeometry().width());
                columnsShowTheirTexts(v);
                QVERIFY(!v.panMenu->isVisible());
                QVERIFY(!v.grbDadosRel->isVisible());
                QVERIFY(!v.lblSemAlteracoes->isVisible());
                // The moment and operator edits take no input, yet read as plainly as text.
                for (const QLineEdit* edit : std::initializer_list<const QLineEdit*>{
                         v.edtData, v.edtDiaSemana, v.edtHora, v.dbeNmOper}) {
                    QVERIFY(!edit->isEnabled());
                    const QPalette& p = edit->palette();
                    // The edits are disabled, so the Disabled colour group is the one they are
                    // drawn with. 4.5 is the WCAG minimum for text of normal size.
                    const double ratio = contrast(p.color(QPalette::Disabled, QPalette::Text),
                                                  p.color(QPalette::Disabled, QPalette::Base));
                    QVERIFY2(ratio >= 4.5,
                             qPrintable(edit->objectName() + ' ' + QString::number(ratio)));
                }
                // Rows in the order of the packet, which the server sorts by moment.
                const TDBGridModel& grid = v.dbgPadrao->model();
                QCOMPARE(grid.rowCount(), int(changes.size()));
                for (int r = 0; r < int(changes.size()); ++r) {
                    // All the records belong to one item, so the first column repeats the same
                    // text; the description and the reason come from the record.
                    QCOMPARE(grid.index(r, 0).data().toString(), expectedItem);
                    QCOMPARE(grid.index(r, 1).data().toString(), changes[r].what);
                    QCOMPARE(grid.index(r, 2).data().toString(), changes[r].why);
                }
                // Saves a picture of the viewer when the variable names a file; without it the
                // step is skipped.
                if (qEnvironmentVariableIsSet("SUP_JUSTIFICATION_SCREENSHOT"))
                    v.grab().save(qEnvironmentVariable("SUP_JUSTIFICATION_SCREENSHOT"));
                // Read-only: a double click on a cell opens no editor.
                const QRect cell = v.dbgPadrao->visualRect(grid.index(0, 2));
                QTest::mouseDClick(v.dbgPadrao->viewport(), Qt::LeftButton, {}, cell.center());
                QVERIFY(!v.dbgPadrao->IsEditing());
                QCOMPARE(grid.index(0, 2).data().toString(), changes[0].why);
                // Moving down the grid: moment and operator follow every row together.
                v.dbgPadrao->setFocus();
                for (int r = 0; r < int(changes.size()); ++r) {
                    // Row 0 is checked as the viewer opens, with no key pressed. Each later row
                    // takes one Down, so the record number is r + 1.
                    if (r > 0)
                        QTest::keyClick(v.dbgPadrao, Qt::Key_Down);
                    QCOMPARE(v.cdsJusAltCot.RecNo(), r + 1);
                    const Shown shown = shownOf(v);
                    QCOMPARE(shown.data, expectedShown[r].data);
                    QCOMPARE(shown.diaSemana, expectedShown[r].diaSemana);
                    QCOMPARE(shown.hora, expectedShown[r].hora);
                    for (const QLineEdit* edit : {v.edtData, v.edtDiaSemana, v.edtHora}) {
                        QVERIFY2(textFits(*edit), qPrintable(edit->text()));
                    }
                    QCOMPARE(v.dbeCdOper->text(), m_operatorCodes[changes[r].operatorIndex]);
                    QCOMPARE(v.dbeNmOper->text(), m_operatorNames[changes[r].operatorIndex]);
                }
                // Going back up from the third record shows that the panel follows both
                // directions.
                QTest::keyClick(v.dbgPadrao, Qt::Key_Up);
                QCOMPARE(v.edtHora->text(), expectedShown[1].hora);
                QCOMPARE(v.dbeCdOper->text(), m_operatorCodes[changes[1].operatorIndex]);
                checked = true;
            }();
            QTest::mouseClick(v.btnOk, Qt::LeftButton);
            return v.result();
        };
        // The answer above runs inside this call, so its results are ready when the launcher
        // returns.
        Cli_sup03002::CriaAltItemCot();
        QVERIFY(checked);
        QCOMPARE(m_ui->dialogs, 1);
        // Comparing the whole list checks two things: one fetch was made, and it carried the key
        // of the second row.
        QCOMPARE(m_server->argsOf("GetMovopItemCot"), std::vector<std::string>{argsJson(key)});
        QCOMPARE(m_ui->waitTexts, QStringList{QString()}); // the indicator alone, no text
        QVERIFY(m_ui->messages.isEmpty());
    }

    void viewerIsResizedAndMaximisedWithItsGrid()
    {
        storeChanges(keyOf(productView()), threeChanges());
        bool checked = false;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            [&] {
                v.show();
                QVERIFY(QTest::qWaitForWindowExposed(&v));
                QVERIFY(v.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
                // Equal minimum and maximum sizes would fix the window even with a maximise
                // button.
                QVERIFY(v.minimumSize() != v.maximumSize());
                const QSize grid = v.dbgPadrao->size();
                v.resize(v.size() + QSize(120, 150));
                // The grid must take up exactly the growth of the window in both directions. The
                // layout may settle in a later event, hence the retry.
                QTRY_COMPARE(v.dbgPadrao->size(), grid + QSize(120, 150));
                // The button stays in the middle, the operator panel under the grid.
                QCOMPARE(v.btnOk->geometry().center().x(), v.width() / 2);
                // The grid's lower edge is translated into the viewer's coordinates, because the
                // two controls need not share a parent.
                QVERIFY(v.panOperador->geometry().top() >=
                        v.dbgPadrao->mapTo(&v, QPoint(0, v.dbgPadrao->height())).y());
                v.showMaximized();
                QTRY_VERIFY(v.isMaximized());
                checked = true;
            }();
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        QVERIFY(checked);
    }

    void emptyPacketOpensAnEmptyViewer()
    {
        // An empty list only deletes, so the server has no change records for this item.
        storeChanges(keyOf(productView()), {});
        bool checked = false;
        // Kept apart from checked: one flag covers what the empty viewer shows, the other whether
        // Enter closes it.
        bool closed = false;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            [&] {
                // The table must be open with no rows; a closed table would also show nothing, but
                // would mean that no packet was loaded.
                QVERIFY(v.cdsJusAltCot.Active());
                QCOMPARE(v.dbgPadrao->model().rowCount(), 0);
                QVERIFY(v.edtData->text().isEmpty());
                QVERIFY(v.edtDiaSemana->text().isEmpty());
                QVERIFY(v.edtHora->text().isEmpty());
                QVERIFY(v.dbeCdOper->text().isEmpty());
                v.show();
                QVERIFY(QTest::qWaitForWindowExposed(&v));
                QVERIFY(v.lblSemAlteracoes->isVisible());
                QCOMPARE(v.lblSemAlteracoes->text(),
                         QStringLiteral("Nenhuma alteração registrada para este item."));
                // The text has to lie wholly inside the grid's visible area, or part of it would
                // be cut off.
                QVERIFY(v.dbgPadrao->viewport()->rect().contains(v.lblSemAlteracoes->geometry()));
                // The heading must be filled in even though the packet holds no record.
                QVERIFY(
                    v.lblErro->text().startsWith(QStringLiteral("Cotação / Região / Fornecedor: ") +
                                                 text(productView(), "NRCOLEPRECO") + " / "));
                checked = true;
            }();
            // Enter in the grid presses the default button OK.
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog)) {
                v.dbgPadrao->setFocus();
                QTest::keyClick(v.dbgPadrao, Qt::Key_Return);
            }
            // Read before the fallback reject, so that a viewer closed by the test itself does not
            // count as closed by the key.
            closed = !dialog.isVisible();
            if (!closed)
                dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        QVERIFY(checked);
        QVERIFY(closed);
        QCOMPARE(m_ui->dialogs, 1);
    }

    // Supplies the rows for keysWorkFromTheOpening; Qt Test pairs the two by name and runs the
    // case once per row.
    void keysWorkFromTheOpening_data()
    {
        QTest::addColumn<int>("closingKey");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Esc closes") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void keysWorkFromTheOpening()
    {
        QFETCH(int, closingKey);
        QFETCH(int, result);
        storeChanges(keyOf(productView()), threeChanges());
        bool closed = false;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            [&] {
                v.show();
                QVERIFY(QTest::qWaitForWindowActive(&v));
                // The buyer reads the records with the arrow keys at once, without a Tab first.
                QTRY_COMPARE(QApplication::focusWidget(), v.dbgPadrao);
                // Sent to whatever holds the focus, not straight to the grid, so the case fails if
                // the viewer opens with the focus elsewhere. One Down leads from the first record
                // to the second, stored at 09:05:07.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                QCOMPARE(v.cdsJusAltCot.RecNo(), 2);
                QCOMPARE(v.edtHora->text(), QStringLiteral("09:05:07"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(closingKey));
                // Taken right after the key; the reject further down is there to close the viewer
                // when a check fails or the key has no effect.
                closed = !v.isVisible();
                QCOMPARE(v.result(), result);
            }();
            if (v.isVisible())
                v.reject();
            return v.result();
        };
        Cli_sup03002::CriaAltItemCot();
        QVERIFY(closed);
        QCOMPARE(m_ui->dialogs, 1);
    }

    void headerKeepsSeparatorsWithEmptyNames()
    {
        const QString region = text(productView(), "CDREGIAO");
        const QString supplier = text(productView(), "CDFORNECED");
        // The original names are kept so that they can be written back, since the other cases use
        // the same tables.
        const QString regionName = text(productView(), "NMREGIAO");
        const QString supplierName = text(productView(), "NMRAZSOCFORN");
        // One name becomes an empty string and the other NULL, so both kinds of missing text are
        // covered.
        exec(QStringLiteral("UPDATE REGIAO SET NMREGIAO = '' WHERE CDREGIAO = ?"), {region});
        exec(QStringLiteral("UPDATE FORNECEDOR SET NMRAZSOCFORN = NULL WHERE CDFORNECED = ?"),
             {supplier});
        // The screen holds rows loaded earlier, so the changed names reach it only with a new
        // load.
        reloadViews();
        // A new load need not leave the same row current, so the changed supplier is looked up
        // again.
        QVERIFY(productView().Locate("CDFORNECED", {platform::TVariant(supplier.toStdString())}));
        QString header;
        m_ui->answer = [&](QDialog& dialog) {
            header = static_cast<TfrmAltItemCot&>(dialog).lblErro->text();
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        // The names are written back before the comparison, because a failed QCOMPARE leaves the
        // case at once.
        exec(QStringLiteral("UPDATE REGIAO SET NMREGIAO = ? WHERE CDREGIAO = ?"),
             {regionName, region});
        exec(QStringLiteral("UPDATE FORNECEDOR SET NMRAZSOCFORN = ? WHERE CDFORNECED = ?"),
             {supplierName, supplier});
        // Both separators stay: the two spaces between the slashes surround the empty region, and
        // nothing follows the last one.
        QCOMPARE(header, QStringLiteral("Cotação / Região / Fornecedor: ") +
                             text(productView(), "NRCOLEPRECO") + QStringLiteral(" /  / "));
        // Brings the restored names into the screen for the cases that follow.
        reloadViews();
    }

    void openingFromTheSupplierView()
    {
        consultation().mnuFornecedorClick();
        QApplication::processEvents();
        platform::TClientDataSet& suppliers = consultation().data.cdsFornecedor;
        QVERIFY(suppliers.RecordCount() > 2);
        // The last of more than two rows, so a launcher that took the first row or the product
        // view's row would send another key.
        suppliers.Last();
        const QStringList key = keyOf(suppliers);
        storeChanges(key, {threeChanges()[1]});
        QString header;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            header = v.lblErro->text();
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        // The key must come from the supplier table, since that is the page on show.
        QCOMPARE(m_server->argsOf("GetMovopItemCot"), std::vector<std::string>{argsJson(key)});
        QCOMPARE(header, QStringLiteral("Cotação / Região / Fornecedor: ") +
                             text(suppliers, "NRCOLEPRECO") + " / " + text(suppliers, "NMREGIAO") +
                             " / " + text(suppliers, "NMRAZSOCFORN"));
    }

    void orderPriceHistoryIsOnAPageOfItsOwn()
    {
        platform::TClientDataSet& items = productView();
        const QStringList key = keyOf(items);
        // Two stores of the item's order price by the server, the second by a named buyer.
        for (const auto& [price, check] :
             {std::pair{10.5, nlohmann::json::object()},
              std::pair{20.25, nlohmann::json{{"user", "COMPRADOR2"}}}}) {
            // The argument list is the price, the six key values and then the check object, which
            // is empty for the first store and names a user for the second.
            nlohmann::json args = nlohmann::json::array({price});
            for (const QString& k : key)
                args.push_back(k.toStdString());
            args.push_back(check);
            // Posts straight to the server's port without the screen, so the history exists before
            // the viewer opens.
            const pricelisttest::HttpResponse r = pricelisttest::LoopbackHttpServer::send(
                m_server->port(), {"POST", "/rdm/Sup03000.rdmConsListPrec/SetItemCole",
                                   nlohmann::json{{"args", args}}.dump()});
            QCOMPARE(r.status, 200);
        }
        QStringList rows;
        int pageAtOpening = -1;
        bool emptyTextShown = true;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            // Read before the page is switched, to learn which page the viewer opens on.
            pageAtOpening = v.pgcPadrao->currentIndex();
            v.pgcPadrao->setCurrentWidget(v.tshHistPrecoOrdem);
            // The dialog is not shown here, so isVisible would be false in any case. isVisibleTo
            // tells whether the label would appear once the viewer is shown.
            emptyTextShown = v.lblSemPrecoOrdem->isVisibleTo(&v);
            platform::TClientDataSet& h = v.cdsHistPrecoOrdem;
            for (h.First(); !h.Eof(); h.Next())
                rows << QString::fromStdString(h.FieldByName("CDUSUARIO").AsString() + " " +
                                               h.FieldByName("VRANTERIOR").DisplayText() + " " +
                                               h.FieldByName("VRNOVO").DisplayText());
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        QCOMPARE(pageAtOpening, 0); // the change records, as always
        QCOMPARE(m_server->argsOf("GetHistPrecoOrdem"), std::vector<std::string>{argsJson(key)});
        QCOMPARE(rows.size(), 2);
        // The newest store comes first: the second one changed 10.5 to 20.25, shown with five
        // decimals and a decimal comma.
        QCOMPARE(rows[0], QStringLiteral("COMPRADOR2 10,50000 20,25000"));
        // For the older store only the new price is fixed; the user and the previous price depend
        // on the server's data.
        QVERIFY2(rows[1].endsWith(QStringLiteral(" 10,50000")), qPrintable(rows[1]));
        QVERIFY(!emptyTextShown);
    }

    void itemWithoutStoredOrderPricesSaysSo()
    {
        productView().Last(); // not the item whose order price another test stores
        storeChanges(keyOf(productView()), threeChanges());
        bool shown = false;
        QString text;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            v.pgcPadrao->setCurrentWidget(v.tshHistPrecoOrdem);
            // Requires an open table without rows, so the message stands for an empty history and
            // not for a fetch that did not happen.
            shown = v.cdsHistPrecoOrdem.Active() && v.cdsHistPrecoOrdem.IsEmpty() &&
                    v.lblSemPrecoOrdem->isVisibleTo(&v);
            text = v.lblSemPrecoOrdem->text();
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        QVERIFY(shown);
        QCOMPARE(text, QStringLiteral("Nenhum preço de venda à ordem gravado para este item."));
    }

    void pagesSwitchWithCtrlTab()
    {
        storeChanges(keyOf(productView()), threeChanges());
        // The page shown and the control with the focus after each key, by object name.
        QStringList seen;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            v.show();
            if (QTest::qWaitForWindowActive(&v)) {
                // From the records' grid, which takes a plain Tab for its own columns.
                QTest::keyClick(v.dbgPadrao, Qt::Key_Tab, Qt::ControlModifier);
                seen << v.pgcPadrao->currentWidget()->objectName()
                     << QApplication::focusWidget()->objectName();
                // Qt reports Tab with Shift as Key_Backtab, so this is Ctrl+Shift+Tab and leads
                // back to the first page.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                                Qt::ControlModifier | Qt::ShiftModifier);
                seen << v.pgcPadrao->currentWidget()->objectName()
                     << QApplication::focusWidget()->objectName();
            }
            dialog.reject();
            return dialog.result();
        };
        Cli_sup03002::CriaAltItemCot();
        // Two pairs of page and focused control: forward to the price history and its grid, then
        // back to the records and theirs.
        QCOMPARE(seen, (QStringList{"tshHistPrecoOrdem", "dbgHistPrecoOrdem", "tshFolhaDados",
                                    "dbgPadrao"}));
    }

    // --- Openings --------------------------------------------------------------------------------

    void everyOpeningCreatesAndFetchesAnew()
    {
        storeChanges(keyOf(productView()), threeChanges());
        // QPointers turn null when a viewer is destroyed, so the check below shows that both are
        // still alive.
        std::vector<QPointer<TfrmAltItemCot>> viewers;
        m_ui->answer = [&](QDialog& dialog) {
            auto& v = static_cast<TfrmAltItemCot&>(dialog);
            viewers.emplace_back(&v);
            return QDialog::Rejected; // left open, so both are alive to compare
        };
        Cli_sup03002::CriaAltItemCot();
        Cli_sup03002::CriaAltItemCot();
        QCOMPARE(m_server->argsOf("GetMovopItemCot").size(), std::size_t(2));
        QCOMPARE(viewers.size(), std::size_t(2));
        QVERIFY(viewers[0] && viewers[1]);
        QVERIFY(viewers[0] != viewers[1]);
        // The global pointer follows the latest opening, although the first viewer still exists.
        QCOMPARE(Cli_sup03002::frmAltItemCot, viewers[1].data());
        for (const auto& v : viewers) {
            QCOMPARE(v->cdsJusAltCot.RecordCount(), 3);
            // Closes the viewers left open, so that cleanup sees the global pointer become null.
            v->reject();
        }
    }

    void serverErrorShowsNoViewer()
    {
        // The fault concerns this one method; cleanup removes it for the next case.
        m_server->setFault("GetMovopItemCot",
                           {500, R"({"error":{"code":"falha","message":"Servidor em falha."}})"});
        // Counted before the launch, so that a viewer created and then abandoned would show up as
        // a difference at the end.
        const int screens = THostApplication::instance().screenCount();
        QString failure;
        // The failure is expected to leave the launcher as an exception that carries the server's
        // message.
        try {
            Cli_sup03002::CriaAltItemCot();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        QVERIFY2(failure.contains(QStringLiteral("Servidor em falha.")), qPrintable(failure));
        QCOMPARE(m_ui->dialogs, 0);
        // The wait indicator was started once, and the depth of zero below shows that it was ended
        // although the call threw.
        QCOMPARE(m_ui->waitTexts.size(), 1);
        QCOMPARE(m_ui->waitDepth, 0);
        QVERIFY(!CurrentWaitPanel());
        QVERIFY(!Cli_sup03002::frmAltItemCot);
        QCOMPARE(THostApplication::instance().screenCount(), screens);
    }

    void viewWithoutRowsOpensNothing()
    {
        // Entering the filter panel closes the views.
        consultation().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&consultation()));
        consultation().rbtTodos->setFocus();
        QApplication::processEvents();
        QVERIFY(!productView().Active());
        // With the view closed there is no current item, so the launcher must return before it
        // asks the server, starts the wait indicator or shows a message.
        Cli_sup03002::CriaAltItemCot();
        QCOMPARE(m_ui->dialogs, 0);
        QVERIFY(m_server->argsOf("GetMovopItemCot").empty());
        QVERIFY(m_ui->waitTexts.isEmpty());
        QVERIFY(m_ui->messages.isEmpty());
        consultation().dbgProduto->setFocus(); // back to the loaded view for the next case
        QApplication::processEvents();
        QVERIFY(productView().Active());
    }
};

QTEST_MAIN(TstViewer)
#include "tst_viewer.moc"
