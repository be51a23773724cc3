// The report parameter screen on a host SQLite file of a few products: the range checks with
// their messages and focus, the product edits and their names, and the values the report's
// query receives for each combination of ranges.
#include "Cli_sup03001.h"
#include "Cli_sup03001_form.h"
#include "dtmdbgeral.h"
#include "errorservice.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "screencreation.h"
#include "tadoibquery.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using pricelisttest::RecordingUiService;

namespace {

// Codes chosen so that text order and number order disagree ("9" > "10").
const char* const kProducts[][3] = {
    {"0000000001", "10", "ARROZ TIPO 1 5KG"},
    {"0000000002", "9", "FEIJÃO CARIOCA 1KG"},
    {"0000000003", "20", "AÇÚCAR CRISTAL 5KG"},
};

//! A designer that records what the base screen asks of it; the real engine has its own tests.
class RecordingDesigner : public TReportDesigner
{
public:
    // One fixed name is enough to fill the list, so the tests don't depend on layout files.
    QStringList ReportNames(const QString&) override { return {QStringLiteral("Padrão")}; }
    // Notes the action and does nothing else, so a test can tell whether the screen's checks let a
    // button through without any report being run.
    QString Execute(TReportAction action, const QString&, const QString&) override
    {
        actions << action;
        return {};
    }
    QString EditReport(const QString&, const QString&) override { return {}; }
    QList<TReportAction> actions;
};

} // namespace

// The screen is tested with its real checks and queries but a recording designer in place of the
// engine. The database, the clock and the designer factory are set once; each test then gets a new
// UI service and a new screen. Tests that change the product table must restore it, because later
// tests read the same rows.
class TstReportScreen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingUiService> m_ui;
    QPointer<TfrmJustAltCot> m_screen;
    // Not owned. The factory passes the designer on as a unique_ptr and keeps only its address
    // here, replaced each time a screen asks for one; use it only while that screen lives.
    RecordingDesigner* m_designer = nullptr;

    TfrmJustAltCot& screen() { return *m_screen; }

    // Sets the four texts without moving the focus, so the checks that run on leaving an edit are
    // not started by it. That also means the product names are not filled; a test that needs them
    // calls Validacao() or leaves the edit.
    void fill(const QString& dateIni, const QString& dateFin, const QString& prodIni,
              const QString& prodFin)
    {
        screen().depDataIni->setText(dateIni);
        screen().depDataFinal->setText(dateFin);
        screen().medCdProdIni->setText(prodIni);
        screen().medCdProdFin->setText(prodFin);
    }

    //! A date-time to the tenth of a millisecond, so that a wrong time of day shows.
    static QString moment(double dateTime) { return QString::number(dateTime, 'f', 9); }

    // Gives an empty name when nothing has the focus, so a failed comparison shows that instead of
    // reading a null widget.
    QString focused() const
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        dtmDBGeral::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("host.db")));
        QSqlQuery q(dtmDBGeral::database());
        // CDARVPROD is the code typed on the screen and CDPRODUTO the row's key: typing "10" has
        // to find the row 0000000001. Both are text, which makes the order of the codes a text
        // order.
        QVERIFY(q.exec("CREATE TABLE PRODUTO (CDPRODUTO VARCHAR(10) PRIMARY KEY,"
                       " CDARVPROD VARCHAR(20), NMPRODUTO VARCHAR(50))"));
        for (const auto& p : kProducts) {
            // Preparing again for each product starts the bindings afresh, so the three values go
            // to the three placeholders in order.
            q.prepare("INSERT INTO PRODUTO VALUES (?, ?, ?)");
            for (const char* v : p)
                q.addBindValue(QString::fromUtf8(v));
            QVERIFY(q.exec());
        }
        // Three quarters of a day is 18:00. The time of day matters: with no dates given, the
        // report's final date is this moment and not midnight.
        HostClock::SetClock([] { return FromQDate(QDate(2026, 12, 16)) + 0.75; });
        // Must be installed before the first screen is created in init(), as the screens ask it
        // for their designer. The address is taken before the unique_ptr is handed over.
        TfrmDadosGerRel::SetReportDesignerFactory([this](TfrmDadosGerRel&) {
            auto designer = std::make_unique<RecordingDesigner>();
            m_designer = designer.get();
            return designer;
        });
    }
    void cleanupTestCase()
    {
        // The factory captures this test object, so it is removed before the object goes away.
        TfrmDadosGerRel::SetReportDesignerFactory({});
        HostClock::SetClock({});
        dtmDBGeral::close();
    }

    void init()
    {
        m_ui = std::make_unique<RecordingUiService>();
        m_screen = CreateScreen<TfrmJustAltCot>();
        screen().show();
        QApplication::setActiveWindow(m_screen);
        QVERIFY(QTest::qWaitForWindowActive(m_screen));
        // Drops what was recorded while the screen opened, so each test counts its messages and
        // dialogs from zero.
        m_ui->clear();
    }
    void cleanup()
    {
        if (m_screen)
            m_screen->reject();
        // Carries out the deletion that closing the screen posted. The check on the next line then
        // holds every test to the rule that a closed screen is released and not merely hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_screen.isNull());
        m_ui.reset();
    }

    void opensOnTheReportList()
    {
        // The focus starts on the list and not on the first edit, so a buyer who wants everything
        // can go straight on to the buttons.
        QCOMPARE(focused(), QStringLiteral("cbbReportNames"));
        QCOMPARE(screen().cbbReportNames->currentText(), QStringLiteral("Padrão"));
        QVERIFY(screen().edtNmProdIni->text().isEmpty());
    }

    // Positions inside the parameter area and the report-name panel, all within the client area.
    void partsStandWhereTheScreenPlacesThem()
    {
        QCOMPARE(screen().size(), QSize(416, 213));
        // The two group boxes meet exactly: 44 + 68 = 112, where the second one begins. Moving or
        // resizing one without the other opens a gap or an overlap.
        QCOMPARE(screen().grbData->geometry(), QRect(4, 44, 407, 68));
        QCOMPARE(screen().GroupBox1->geometry(), QRect(4, 112, 407, 68));
        QCOMPARE(screen().cbbReportNames->x(), 60);
        QCOMPARE(screen().cbbReportNames->width(), 348);
        for (QWidget* part :
             std::initializer_list<QWidget*>{screen().GroupBox1, screen().cbbReportNames,
                                             screen().lblCodTela, screen().sbtEditarRelatorio}) {
            // Geometry is relative to the parent, so each part's corner is mapped to the screen's
            // coordinates before it is compared with the client area.
            const QRect shown(part->mapTo(m_screen, QPoint()), part->size());
            QVERIFY2(screen().rect().contains(shown), qPrintable(part->objectName()));
            QVERIFY2(
                QRect(screen().grbDadosRel->mapTo(m_screen, QPoint()), screen().grbDadosRel->size())
                        .contains(shown) ||
                    part->parentWidget() == screen().panMenu,
                qPrintable(part->objectName()));
            QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
        }
        QCOMPARE(screen().lblCodTela->text(), QStringLiteral("SUP03001"));
        // The weekday and name displays take no input but read like text, not greyed out.
        for (const QLineEdit* display : {screen().edtDataIni, screen().edtDataFinal,
                                         screen().edtNmProdIni, screen().edtNmProdFin}) {
            // Disabled keeps these edits out of the Tab order and away from typing; the disabled
            // text colour must equal the active one or the names would look greyed out.
            QVERIFY(!display->isEnabled());
            QCOMPARE(display->palette().color(QPalette::Disabled, QPalette::Text),
                     display->palette().color(QPalette::Active, QPalette::Text));
        }
    }

    // Keyboard only: Tab goes through the ranges, the list and every tool-bar button; Space
    // presses the one that has the focus.
    void tabReachesEveryAction()
    {
        // Starts from the first date edit because the screen opens with the focus on the report
        // list, in the middle of the chain.
        screen().depDataIni->setFocus(Qt::TabFocusReason);
        QStringList order{focused()};
        // Nine steps after the starting edit give ten names. The key goes to whichever widget has
        // the focus at that moment, so a widget that swallows Tab would show up as a repeated
        // name.
        for (int step = 0; step < 9; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << focused();
        }
        QCOMPARE(order, (QStringList{"depDataIni", "depDataFinal", "medCdProdIni", "medCdProdFin",
                                     "cbbReportNames", "sbtPreview", "sbtPrint", "sbtSalvarComo",
                                     "sbtEditarRelatorio", "sbtSair"}));
        screen().sbtPreview->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen().sbtPreview, Qt::Key_Space);
        // Exactly one action: Space has to press the button once, and the ranges are empty, so no
        // check stands in the way.
        QCOMPARE(m_designer->actions, QList<TReportAction>{TReportAction::Preview});
    }

    // Each row gives the four edits, the single message expected and where the focus ends. An
    // empty message stands for input that passes. Because the recorded messages must equal that
    // one message, a row also shows that checking stops at the first failure.
    void validation_data()
    {
        QTest::addColumn<QString>("dateIni");
        QTest::addColumn<QString>("dateFin");
        QTest::addColumn<QString>("prodIni");
        QTest::addColumn<QString>("prodFin");
        QTest::addColumn<QString>("message"); // empty: the report action runs
        QTest::addColumn<QString>("focus");   // checked only after a failure
        const QString none;
        // Dates
        QTest::newRow("everything empty") << none << none << none << none << none << none;
        QTest::newRow("only final date") << none << "16/12/2026" << none << none
                                         << "Data da operação inicial deve ser informada."
                                         << "depDataIni";
        QTest::newRow("only initial date")
            << "16/12/2026" << none << none << none << "Data da operação final deve ser informada."
            << "depDataFinal";
        // The boundary of the date check: equal dates are a valid range of one day.
        QTest::newRow("equal dates") << "16/12/2026"
                                     << "16/12/2026" << none << none << none << none;
        QTest::newRow("initial one day after final")
            << "17/12/2026"
            << "16/12/2026" << none << none
            << "Data da operação inicial deve ser menor ou igual a data da operação final."
            << "depDataIni";
        // The text has the right shape but February has no 31st, so the date itself is refused
        // before the two dates are compared.
        QTest::newRow("not a date")
            << "31/02/2026"
            << "16/12/2026" << none << none
            << "Data inválida: 31/02/2026. Informe a data no formato dd/mm/aaaa."
            << "depDataIni";
        // Products
        QTest::newRow("only initial product")
            << none << none << "10" << none << "Produto Final deve ser informado."
            << "medCdProdFin";
        QTest::newRow("only final product") << none << none << none << "10"
                                            << "Produto inicial deve ser informado."
                                            << "medCdProdIni";
        // As text "9" is greater than "10", since "9" is compared with "1" first. The range is
        // refused although the numbers rise, and the next row passes although they fall.
        QTest::newRow("9 after 10 as text")
            << none << none << "9"
            << "10"
            << "Produto inicial deve ser menor ou igual ao produto final."
            << "medCdProdFin";
        QTest::newRow("10 before 9 as text") << none << none << "10"
                                             << "9" << none << none;
        QTest::newRow("equal codes") << none << none << "20"
                                     << "20" << none << none;
        // A code that is not found sends the focus to the other edit of the pair, here the final
        // one. The row after the next does the same the other way round.
        QTest::newRow("unknown initial code") << none << none << "77"
                                              << "9"
                                              << "Produto '77' não cadastrado."
                                              << "medCdProdFin";
        QTest::newRow("unknown final code") << none << none << "10"
                                            << "77"
                                            << "Produto '77' não cadastrado."
                                            << "medCdProdIni";
        // Both ranges are half filled here, and only the date message may appear.
        QTest::newRow("dates checked before products")
            << none << "16/12/2026"
            << "10" << none << "Data da operação inicial deve ser informada."
            << "depDataIni";
    }
    void validation()
    {
        QFETCH(QString, dateIni);
        QFETCH(QString, dateFin);
        QFETCH(QString, prodIni);
        QFETCH(QString, prodFin);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        fill(dateIni, dateFin, prodIni, prodFin);
        // Puts the focus on a widget that no expected result names, so the focus found after a
        // failure was set by the check itself.
        screen().cbbReportNames->setFocus();
        m_ui->clear();
        // Preview, print and save-as must obey the same checks. The records are cleared for each
        // button, so one that skips the checks can't hide behind the result of the button before
        // it.
        for (const char* button : {"sbtPreview", "sbtPrint", "sbtSalvarComo"}) {
            m_designer->actions.clear();
            m_ui->clear();
            screen().findChild<QToolButton*>(button)->click();
            if (message.isEmpty()) {
                QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
                // One call and not merely some: a click that ran the action twice would fail here.
                QCOMPARE(m_designer->actions.size(), 1);
            } else {
                QCOMPARE(m_ui->messages, QStringList{message});
                // A failed check has to stop the action as well as report the fault.
                QVERIFY2(m_designer->actions.isEmpty(), button);
                QCOMPARE(focused(), focus);
            }
        }
    }

    void leavingAValidInitialProductFillsItsName()
    {
        screen().medCdProdIni->setFocus();
        QTest::keyClicks(screen().medCdProdIni, "20");
        // Moving the focus is what starts the check of the edit being left; the name appears
        // without any button being pressed.
        screen().medCdProdFin->setFocus();
        QVERIFY(m_ui->messages.isEmpty());
        // The final code is still empty at this point. Leaving an edit checks only what has been
        // typed, and the missing end of the range is reported when an action is asked for.
        QCOMPARE(screen().edtNmProdIni->text(), QStringLiteral("AÇÚCAR CRISTAL 5KG"));
        screen().sbtPreview->click();
        QCOMPARE(m_ui->messages, QStringList{"Produto Final deve ser informado."});
        QCOMPARE(focused(), QStringLiteral("medCdProdFin"));
        // The name written by the check stays after the failure; typing empties it again.
        QCOMPARE(screen().edtNmProdIni->text(), QStringLiteral("AÇÚCAR CRISTAL 5KG"));
        screen().medCdProdIni->setFocus();
        // The name belongs to the code as it was checked, so a change of one character must clear
        // it: "2" is not the product "20".
        QTest::keyClick(screen().medCdProdIni, Qt::Key_Backspace);
        QVERIFY(screen().edtNmProdIni->text().isEmpty());
    }

    void leavingAnUnknownFinalProductFocusesTheInitialOne()
    {
        screen().medCdProdFin->setFocus();
        QTest::keyClicks(screen().medCdProdFin, "55");
        // The list gets the focus first, and the failed check then takes it away again to the
        // initial product.
        screen().cbbReportNames->setFocus();
        QCOMPARE(m_ui->messages, QStringList{"Produto '55' não cadastrado."});
        QCOMPARE(focused(), QStringLiteral("medCdProdIni"));
    }

    // Each message is read in a real modal box, as a buyer reads it: the screen loses the
    // activation and gets it back, and the focus is where the check's table puts it, not on the
    // edit being left.
    void aFailedCheckFocusesAsItsTableSays_data()
    {
        QTest::addColumn<QStringList>("filled"); // dates and products, in fill()'s order
        // The same pair of codes can end in different places depending on how the check was
        // started: with "9" and "10", leaving the final edit leads to the initial one, and leaving
        // the initial edit leads to the final one.
        QTest::addColumn<QString>("left");       // the edit left with Tab; empty: "Visualizar"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString prodMe = QStringLiteral("Produto inicial deve ser menor ou igual ao produto "
                                              "final.");
        QTest::newRow("leaving the final product, initial after it")
            << QStringList{"", "", "9", "10"} << "medCdProdFin" << prodMe << "medCdProdIni";
        QTest::newRow("leaving the initial product, initial after the final")
            << QStringList{"", "", "9", "10"} << "medCdProdIni" << prodMe << "medCdProdFin";
        QTest::newRow("leaving an unknown final product")
            << QStringList{"", "", "", "77"} << "medCdProdFin"
            << "Produto '77' não cadastrado."
            << "medCdProdIni";
        QTest::newRow("leaving an unknown initial product")
            << QStringList{"", "", "77", ""} << "medCdProdIni"
            << "Produto '77' não cadastrado."
            << "medCdProdFin";
        // Unlike the products, a date that does not exist keeps the focus on its own edit, where
        // it has to be corrected.
        QTest::newRow("leaving a date that does not exist")
            << QStringList{"31/02/2026", "", "", ""} << "depDataIni"
            << "Data inválida: 31/02/2026. Informe a data no formato dd/mm/aaaa."
            << "depDataIni";
        QTest::newRow("only the final date") << QStringList{"", "16/12/2026", "", ""} << ""
                                             << "Data da operação inicial deve ser informada."
                                             << "depDataIni";
        QTest::newRow("only the initial date") << QStringList{"16/12/2026", "", "", ""} << ""
                                               << "Data da operação final deve ser informada."
                                               << "depDataFinal";
        QTest::newRow("initial date after the final")
            << QStringList{"17/12/2026", "16/12/2026", "", ""} << ""
            << "Data da operação inicial deve ser menor ou igual a data da operação final."
            << "depDataIni";
        QTest::newRow("only the initial product") << QStringList{"", "", "10", ""} << ""
                                                  << "Produto Final deve ser informado."
                                                  << "medCdProdFin";
    }
    void aFailedCheckFocusesAsItsTableSays()
    {
        QFETCH(QStringList, filled);
        QFETCH(QString, left);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Filling by setText() starts no check, so the message counted below comes from leaving
        // the edit or from the button.
        fill(filled[0], filled[1], filled[2], filled[3]);
        m_ui->clear();
        // On only for the action under test. The box takes the activation from the screen, and
        // with it the focus events that a merely recorded message would not cause.
        m_ui->modalMessages = true;
        if (left.isEmpty()) {
            QTest::mouseClick(screen().sbtPreview, Qt::LeftButton);
        } else {
            // The edit gets the focus before the Tab key, because a check on leaving needs an edit
            // that was entered first.
            auto* edit = screen().findChild<QWidget*>(left);
            edit->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(edit, Qt::Key_Tab);
        }
        m_ui->modalMessages = false;
        QCOMPARE(m_ui->messages, QStringList{message});
        // The window manager gives the screen its activation back once the box is gone.
        m_screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_screen));
        QCOMPARE(focused(), focus);
        // Compared again after the activation has come back: the focus changes around the box must
        // not run the check a second time and show its message twice.
        QCOMPARE(m_ui->messages.size(), 1);
    }

    void pickingAProductFillsCodeThenName()
    {
        m_ui->answer = [](QDialog& dialog) {
            // The list dialog: the third row in CDARVPROD order ("10", "20", "9") is "9".
            auto* view = dialog.findChild<QAbstractItemView*>();
            // Any dialog without a list is refused, so an unexpected one leaves the edit empty and
            // the test fails instead of hanging.
            if (!view)
                return int(QDialog::Rejected);
            view->setCurrentIndex(view->model()->index(2, 0));
            return int(QDialog::Accepted);
        };
        screen().sbtProdFin->click();
        // The dialog fills the code as the buyer would type it, not the row's key, and the name
        // comes with it.
        QCOMPARE(screen().medCdProdFin->text(), QStringLiteral("9"));
        QCOMPARE(screen().edtNmProdFin->text(), QStringLiteral("FEIJÃO CARIOCA 1KG"));
    }

    // Both edits have to react to both ways of opening a lookup. The key and its modifiers are
    // kept as plain integers in the table and turned back into Qt's types when the key is sent.
    void lookupKeysOpenTheProductList_data()
    {
        QTest::addColumn<bool>("initial");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("initial, F2") << true << int(Qt::Key_F2) << int(Qt::NoModifier);
        QTest::newRow("final, F2") << false << int(Qt::Key_F2) << int(Qt::NoModifier);
        QTest::newRow("initial, Alt+Down") << true << int(Qt::Key_Down) << int(Qt::AltModifier);
        QTest::newRow("final, Alt+Down") << false << int(Qt::Key_Down) << int(Qt::AltModifier);
    }

    void lookupKeysOpenTheProductList()
    {
        QFETCH(bool, initial);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_ui->answer = [](QDialog& dialog) {
            auto* view = dialog.findChild<QAbstractItemView*>();
            if (!view)
                return int(QDialog::Rejected);
            // Index 2 is the third row in text order, "9"; its name is the one compared below.
            view->setCurrentIndex(view->model()->index(2, 0));
            return int(QDialog::Accepted);
        };
        TMaskEdit* edit = initial ? screen().medCdProdIni : screen().medCdProdFin;
        QLineEdit* name = initial ? screen().edtNmProdIni : screen().edtNmProdFin;
        // The keys are handled by the edit, so it has the focus first, as it would when the buyer
        // presses them.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // One key press opens one dialog; a key handled by both the edit and the screen would
        // count two.
        QCOMPARE(m_ui->dialogs, 1);
        QCOMPARE(edit->text(), QStringLiteral("9"));
        QCOMPARE(name->text(), QStringLiteral("FEIJÃO CARIOCA 1KG"));
    }

    // The product list is read by the lookup buttons alone; a code is checked in the database,
    // so a product added after the list was read is accepted.
    void productCodesAreCheckedInTheDatabase()
    {
        screen().medCdProdIni->setFocus();
        QTest::keyClicks(screen().medCdProdIni, "20");
        QTest::keyClick(screen().medCdProdIni, Qt::Key_Tab);
        QCOMPARE(screen().edtNmProdIni->text(), QStringLiteral("AÇÚCAR CRISTAL 5KG"));
        // Checking "20" found its name without opening the list query, so the check has a query of
        // its own.
        QVERIFY(!screen().qryProduto->Active());
        m_ui->answer = [](QDialog&) { return int(QDialog::Rejected); };
        screen().sbtProdFin->click();
        QCOMPARE(m_ui->dialogs, 1);
        // The list stays open after the dialog is refused. That is the state needed for the next
        // step: rows already read, which can't contain the product about to be added.
        QVERIFY(screen().qryProduto->Active());

        QSqlQuery q(dtmDBGeral::database());
        // Code 30 exists in the table but not in the list read above, so only a check against the
        // database can accept it.
        QVERIFY(q.exec("INSERT INTO PRODUTO VALUES ('0000000004', '30', 'CAFÉ TORRADO 500G')"));
        screen().medCdProdFin->setFocus();
        QTest::keyClicks(screen().medCdProdFin, "30");
        QTest::keyClick(screen().medCdProdFin, Qt::Key_Tab);
        // Deleted before the comparisons, because a failing one returns at once and would leave
        // the fourth product for the tests that follow. The name edit has been filled by then and
        // keeps its text.
        QVERIFY(q.exec("DELETE FROM PRODUTO WHERE CDPRODUTO = '0000000004'"));
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QCOMPARE(screen().edtNmProdFin->text(), QStringLiteral("CAFÉ TORRADO 500G"));
    }

    void weekdaysFollowTheDates()
    {
        // The weekday follows the text as it changes, with no need to leave the edit; 16/12/2026
        // is a Wednesday.
        screen().depDataIni->setText("16/12/2026");
        QCOMPARE(screen().edtDataIni->text(), QStringLiteral("Quarta"));
        screen().depDataIni->setFocus();
        QTest::keyClick(screen().depDataIni, Qt::Key_Backspace);
        // An incomplete date is the date 0 of the edit: its weekday is shown as for an empty one.
        QCOMPARE(screen().edtDataIni->text(), QStringLiteral("Sábado"));
    }

    // The weekday beside each date edit, as the buyer types: emptied by every key, the weekday
    // of the date once it is whole, and the weekday of the edit's date 0 (30/12/1899, a Saturday)
    // for an edit emptied again, as the screen shows it when it opens.
    void typedDatesShowTheirWeekdays()
    {
        QCOMPARE(screen().edtDataIni->text(), QStringLiteral("Sábado"));
        QCOMPARE(screen().edtDataFinal->text(), QStringLiteral("Sábado"));
        // The two dates go through the same steps, each with the weekday display beside it.
        for (auto [edit, weekday] : {std::pair{screen().depDataIni, screen().edtDataIni},
                                     std::pair{screen().depDataFinal, screen().edtDataFinal}}) {
            QTest::mouseClick(edit, Qt::LeftButton);
            // Seven of the eight digits; the edit's mask supplies the slashes. The year still
            // lacks its last digit, so no weekday may be shown yet.
            QTest::keyClicks(edit, "1612202");
            QVERIFY(weekday->text().isEmpty());
            // The eighth digit completes 16/12/2026 and the weekday appears while the focus is
            // still in the edit.
            QTest::keyClicks(edit, "6");
            QCOMPARE(weekday->text(), QStringLiteral("Quarta"));
            QTest::keyClick(edit, Qt::Key_Tab);
            // Leaving the edit checks the date again and must not blank or change a weekday that
            // is already right.
            QCOMPARE(weekday->text(), QStringLiteral("Quarta"));
            edit->setFocus();
            // Selecting everything makes one Delete empty the whole date, so the edit goes from a
            // full date to none in a single key.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QCOMPARE(weekday->text(), QStringLiteral("Sábado"));
        }
    }

    // Each row fills the ranges, lists the parameters the report's query declares, and gives the
    // kind and value each should receive. The rows are put together from blocks: one for the
    // consultation screen's values, one for the dates and one for the products, in the order in
    // which the names are declared.
    void parameters_data()
    {
        QTest::addColumn<QString>("dateIni");
        QTest::addColumn<QString>("dateFin");
        QTest::addColumn<QString>("prodIni");
        QTest::addColumn<QString>("prodFin");
        QTest::addColumn<QStringList>("declared");
        QTest::addColumn<QStringList>("expected"); // NAME=kind:value, in declared order
        const QStringList all{"P_CDREGIAO",  "P_DTINIVALITM", "P_DTFINVALITM", "L_DATA",
                              "P_DTOPERINI", "P_DTOPERFIN",   "L_PRODUTO",     "P_CDPRODINI",
                              "P_CDPRODFIN", "P_PRODINI",     "P_PRODFIN",     "P_NMPRODINI",
                              "P_NMPRODFIN"};
        // Twenty "Z" are added to the final code so that the text comparison takes in the codes
        // beginning with it: "20" as a bound would stop before "2015", while "20ZZZ…" lies after
        // it. The separate P_PRODFIN keeps the code without them.
        const QString z20(20, 'Z');
        // The same moment as the clock set in initTestCase(); changing one without the other
        // breaks the rows without dates.
        const double now = FromQDate(QDate(2026, 12, 16)) + 0.75;
        const QString d15 = moment(FromQDate(QDate(2026, 12, 15)));
        const QString d16 = moment(FromQDate(QDate(2026, 12, 16)));
        // No consultation screen is open in these tests, so there is no region to pass on, and the
        // validity dates are null but still of the date kind.
        const QStringList noConsultation{"P_CDREGIAO=texto:", "P_DTINIVALITM=data:<null>",
                                         "P_DTFINVALITM=data:<null>"};
        // With no product range the flag is "T" and the other texts are a single space, not an
        // empty text and not null.
        const QStringList blankProducts{
            "L_PRODUTO=texto:T", "P_CDPRODINI=texto: ", "P_CDPRODFIN=texto: ", "P_PRODINI=texto: ",
            "P_PRODFIN=texto: ", "P_NMPRODINI=texto: ", "P_NMPRODFIN=texto: "};
        // With a range the flag is "X" and the names are those the checks wrote into the name
        // edits.
        const QStringList givenProducts{"L_PRODUTO=texto:X",
                                        "P_CDPRODINI=texto:10",
                                        "P_CDPRODFIN=texto:20" + z20,
                                        "P_PRODINI=texto:10",
                                        "P_PRODFIN=texto:20",
                                        "P_NMPRODINI=texto:ARROZ TIPO 1 5KG",
                                        "P_NMPRODFIN=texto:AÇÚCAR CRISTAL 5KG"};
        // With no dates the lower bound is the whole number 1, sent as an integer and not as a
        // date, and the upper bound is the present moment with its time of day.
        const QStringList allDates{"L_DATA=texto:T", "P_DTOPERINI=inteiro:1",
                                   "P_DTOPERFIN=data:" + moment(now)};
        // Given dates are passed as dates at midnight; the final one gets no time of day.
        const QStringList givenDates{"L_DATA=texto:X", "P_DTOPERINI=data:" + d15,
                                     "P_DTOPERFIN=data:" + d16};
        QTest::newRow("all dates, all products")
            << ""
            << ""
            << ""
            << "" << all << noConsultation + allDates + blankProducts;
        QTest::newRow("date range, all products")
            << "15/12/2026"
            << "16/12/2026"
            << ""
            << "" << all << noConsultation + givenDates + blankProducts;
        QTest::newRow("all dates, product range")
            << ""
            << ""
            << "10"
            << "20" << all << noConsultation + allDates + givenProducts;
        QTest::newRow("both ranges") << "15/12/2026"
                                     << "16/12/2026"
                                     << "10"
                                     << "20" << all << noConsultation + givenDates + givenProducts;
        // Flags decided whether or not the flag parameter itself is declared.
        QTest::newRow("some declared, no flags")
            << "15/12/2026"
            << "16/12/2026"
            << "10"
            << "20" << QStringList{"P_DTOPERFIN", "P_CDPRODFIN", "P_NMPRODINI"}
            << QStringList{"P_DTOPERFIN=data:" + d16, "P_CDPRODFIN=texto:20" + z20,
                           "P_NMPRODINI=texto:ARROZ TIPO 1 5KG"};
        // Both flags are absent here, yet the values still have to be those for "all".
        QTest::newRow("some declared, all")
            << ""
            << ""
            << ""
            << "" << QStringList{"P_DTOPERINI", "P_PRODFIN"}
            << QStringList{"P_DTOPERINI=inteiro:1", "P_PRODFIN=texto: "};
    }
    void parameters()
    {
        QFETCH(QString, dateIni);
        QFETCH(QString, dateFin);
        QFETCH(QString, prodIni);
        QFETCH(QString, prodFin);
        QFETCH(QStringList, declared);
        QFETCH(QStringList, expected);
        fill(dateIni, dateFin, prodIni, prodFin);
        screen().Validacao(); // fills the product names as the actions do
        TParams params;
        // Every parameter starts as an empty text, so a kind of date or integer in the result can
        // only have been set by the handler.
        for (const QString& name : declared)
            params.CreateParam(name, TParamKind::Text);
        // A parameter the screen knows nothing about: the handler must pass over it without giving
        // it a value or failing.
        params.CreateParam(QStringLiteral("P_OUTRO"), TParamKind::Text);
        bool handled = false;
        screen().rpddPadraoBeforeGetQueryParams(params, handled);
        // Still false, so the handler only fills in values and leaves the base screen to carry on
        // with the query.
        QVERIFY(!handled);
        QStringList got;
        for (const TParam& p : params.Items()) {
            // Checked here and kept out of the comparison, since the expected lists name only the
            // declared parameters.
            if (p.Name() == QLatin1String("P_OUTRO")) {
                QVERIFY(p.IsNull());
                continue;
            }
            // Null is asked first, because a null date still has a kind and would otherwise print
            // as a number. Dates are printed with nine decimals of a day, so 18:00 and midnight
            // can't be taken for each other.
            const QString value = p.IsNull()                              ? QStringLiteral("<null>")
                                  : p.ValueKind() == TParamKind::DateTime ? moment(p.AsDateTime())
                                                                          : p.AsString();
            got << p.Name() + '=' + ParamKindName(p.ValueKind()) + ':' + value;
        }
        QCOMPARE(got, expected);
    }

    // The consultation screen's print button opens this screen modally from inside its own
    // handler, so the buyer's actions here run inside that handler's guard. A check that failed
    // there was kept, unshown to the guard, and raised again by the next handler that ran, such
    // as the change handler of a key typed into a date edit, through Qt's event handling.
    void aFailedCheckInsideTheLauncherLeavesNothingBehind()
    {
        // Set only if an exception comes out of the key press below; outliving the dialog, it can
        // be read after the launcher has returned.
        bool escaped = false;
        m_ui->answer = [&](QDialog& dialog) {
            auto* shown = qobject_cast<TfrmJustAltCot*>(&dialog);
            // The buyer's keys and clicks come from the screen's own modal loop, as they do
            // on the real screen.
            QTimer::singleShot(0, &dialog, [&dialog, shown, &escaped] {
                // Runs as soon as the loop started by exec() below turns. A dialog that is not the
                // report screen is simply refused.
                if (shown) {
                    // An initial date three days after the final one makes the preview click fail
                    // its check, which should be reported there and then.
                    shown->depDataIni->setText("17/12/2026");
                    shown->depDataFinal->setText("14/12/2026");
                    shown->sbtPreview->click();
                    try {
                        // This key runs the date edit's change handler, the next handler after the
                        // failed check. Catching the exception here keeps it from passing through
                        // Qt's event loop and turns it into a plain test failure.
                        QTest::keyClick(shown->depDataIni, Qt::Key_Backspace);
                    } catch (...) {
                        escaped = true;
                    }
                }
                // Ends the loop, so it has to be reached on every path; without it exec() would
                // never return.
                dialog.reject();
            });
            // A real modal loop instead of a ready answer, since the case under test needs
            // handlers that run inside the launcher's own guarded call.
            return dialog.exec();
        };
        RunGuarded([] { Cli_sup03001::CriaJustAltCot(); });
        // The one message shows that the failure was told to the buyer once, inside the launcher,
        // and was not raised again on the way out.
        QCOMPARE(m_ui->messages,
                 QStringList{"Data da operação inicial deve ser menor ou igual a data da "
                             "operação final."});
        QVERIFY(!escaped);
    }

    // The launcher twice, as the print button calls it: the buyer types a code and closes the
    // screen; the next opening is another screen, with empty codes and names.
    void reopeningGivesANewEmptyScreen()
    {
        // Guarded pointers, so that the end of the test can see whether each screen was really
        // deleted.
        QList<QPointer<TfrmJustAltCot>> opened;
        QStringList codesAtOpening;
        m_ui->answer = [&](QDialog& dialog) {
            auto* shown = qobject_cast<TfrmJustAltCot*>(&dialog);
            if (!shown)
                return int(QDialog::Rejected);
            opened << shown;
            // Read before anything is typed: the code and the name joined by a bar, so an empty
            // screen gives just "|".
            codesAtOpening << shown->medCdProdIni->text() + '|' + shown->edtNmProdIni->text();
            // Leaves a code and a name behind on purpose; if the second opening reused this
            // screen, it would record "10|ARROZ TIPO 1 5KG".
            shown->medCdProdIni->setText(QStringLiteral("10"));
            shown->Vd_ProdIni(false); // fills the name, as leaving the edit does
            shown->reject();
            return int(QDialog::Rejected);
        };
        for (int opening = 0; opening < 2; ++opening) {
            RunGuarded([] { Cli_sup03001::CriaJustAltCot(); });
            // The launcher's flag must be down again after each closing, not only at the end.
            QVERIFY(!Cli_sup03001::boStCriado);
            // The closed screen is deleted before the next opening. Without this the deletion
            // would still be waiting, and the guarded pointers checked below would not be null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(codesAtOpening, (QStringList{"|", "|"}));
        QVERIFY(opened[0].isNull()); // released when it was closed
        QVERIFY(opened[1].isNull());
    }
};

QTEST_MAIN(TstReportScreen)
#include "tst_reportscreen.moc"
