// The base screens: their parts, generic actions, activation, release and failed creation.
#include "errorservice.h"
#include "hostapplication.h"
#include "screencreation.h"
#include "testui.h"
#include "tfrmdadosgerrel.h"
#include "tfrmpadraosimples.h"
#include "tfrmrotigeral.h"
#include "tmessages.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using platform::TClientDataSet;
using platform::TDataSetState;

namespace {
// Constructors of the two screen classes below add one and their destructors take one off, so a
// value other than 0 after a test means a screen was leaked. It is not reset between tests: a
// leaked screen makes the cleanup of later tests fail too.
int g_liveScreens = 0;

// A screen with its own filled table that counts its hooks. Tests that need just its parts build
// it on the stack; tests of the life cycle go through CreateScreen, where the two flags choose how
// FormCreate ends.
class TfrmTeste : public TfrmPadraoSimples
{
public:
    explicit TfrmTeste(bool failCreate = false, bool showFirst = false)
        : m_failCreate(failCreate), m_showFirst(showFirst)
    {
        ++g_liveScreens;
        FillPeople(cdsPessoa, SamplePeople());
        dtsPadrao.SetDataSet(&cdsPessoa);
        // Inside this constructor the virtual call reaches the override below, so stateChanges has
        // already moved before a test starts. Tests must compare with a value they took
        // themselves, not with 0.
        dtsPadraoStateChange();
    }
    ~TfrmTeste() override
    {
        --g_liveScreens;
        // cdsPessoa is a member of this class and is destroyed before the base class that holds
        // dtsPadrao. Detaching it here keeps the base destructor from working with a pointer to a
        // table that is gone.
        dtsPadrao.SetDataSet(nullptr);
    }
    void FormCreate() override
    {
        TfrmPadraoSimples::FormCreate();
        // Gives a test visible proof that FormCreate ran: creationFailureLeavesNoScreen looks for
        // this text on the screen it creates successfully.
        lblCodTela->setText("TST00001");
        // Showing comes before the throw on purpose. With both flags set the screen already has
        // its frame in the MDI area when creation fails, and that is the case
        // creationFailureAfterShowLeavesNoFrame needs.
        if (m_showFirst) {
            THostApplication::instance().showChild(this);
        }
        if (m_failCreate) {
            throw std::runtime_error("servidor indisponível");
        }
    }
    void FormActivate() override
    {
        TfrmPadraoSimples::FormActivate();
        ++activations;
    }
    void FormClose() override
    {
        ++closes;
        TfrmPadraoSimples::FormClose();
    }
    void dtsPadraoStateChange() override
    {
        TfrmPadraoSimples::dtsPadraoStateChange();
        ++stateChanges;
    }

    // The tests depend on the sample rows: six records, with the current one holding ANA in NOME.
    // Deleting one leaves 5.
    TClientDataSet cdsPessoa{"cdsPessoa"};
    int activations = 0;
    int closes = 0;
    int stateChanges = 0;

private:
    bool m_failCreate;
    bool m_showFirst;
};

// The same kind of probe for the report dialog: it takes part in the live count and counts
// activations, but has no table.
class TfrmRelTeste : public TfrmDadosGerRel
{
public:
    TfrmRelTeste() { ++g_liveScreens; }
    ~TfrmRelTeste() override { --g_liveScreens; }
    void FormActivate() override
    {
        TfrmDadosGerRel::FormActivate();
        ++activations;
    }
    int activations = 0;
};
} // namespace

class BaseScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also when a check failed. The test's local
    // windows are gone by then, so the host must drop its MDI area too, or the next test would
    // start with it.
    void cleanup()
    {
        THostApplication::instance().destroyScreens();
        THostApplication::instance().setMdiArea(nullptr);
        // deleteLater takes effect when control returns to an event loop, which does not happen
        // inside a test function. This delivers the pending deletions at once, so it has to come
        // before the count is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(g_liveScreens, 0);
    }

    void toolBarAndMenusHaveTheirNames_data()
    {
        // The kind column selects the branch of the test, and with it the class that findChild
        // looks for. A row with an unlisted kind would be checked as a plain widget.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* b : {"sbtConfirmar", "sbtCancelar", "sbtIncluir", "sbtAlterar",
                              "sbtExcluir", "sbtProcurar", "sbtVerificar", "sbtImprimir"}) {
            QTest::newRow(b) << b << "button";
        }
        for (const char* m :
             {"mnuImprimir", "mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar",
              "mnuVerificar", "mnuLinha3", "mnuCancelar", "mnuConfirmar"}) {
            QTest::newRow(m) << m << "action";
        }
        QTest::newRow("mnuOperacao") << "mnuOperacao"
                                     << "menu";
        QTest::newRow("mnuManutencao") << "mnuManutencao"
                                       << "menu";
        QTest::newRow("panMenu") << "panMenu"
                                 << "widget";
        QTest::newRow("lblCodTela") << "lblCodTela"
                                    << "widget";
        QTest::newRow("dbtNome") << "dbtNome"
                                 << "widget";
        QTest::newRow("mnuMenu") << "mnuMenu"
                                 << "widget";
        QTest::newRow("msgPadrao") << "msgPadrao"
                                   << "messages";
        QTest::newRow("msgMensagensPadroes") << "msgMensagensPadroes"
                                             << "messages";
    }
    void toolBarAndMenusHaveTheirNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // Built without CreateScreen, so the named parts have to exist as soon as the constructor
        // is done.
        TfrmTeste screen;
        if (kind == "button") {
            auto* button = screen.findChild<QToolButton*>(name);
            QVERIFY(button);
            QVERIFY(!button->icon().isNull());
            QVERIFY(!button->toolTip().isEmpty());
            // A button must sit directly on panMenu; one nested in a further container would fail
            // here.
            QCOMPARE(button->parentWidget(), screen.panMenu);
        } else if (kind == "action") {
            QVERIFY(screen.findChild<QAction*>(name));
        } else if (kind == "menu") {
            QVERIFY(screen.findChild<QMenu*>(name));
        } else if (kind == "messages") {
            QVERIFY(screen.findChild<TMessages*>(name));
        } else {
            QVERIFY(screen.findChild<QWidget*>(name));
        }
    }

    void maintenanceMenuOrder()
    {
        TfrmTeste screen;
        QStringList names;
        // The separator mnuLinha3 is an action of the menu as well, so it takes its own place in
        // the compared order.
        for (QAction* a : screen.mnuManutencao->actions()) {
            names << a->objectName();
        }
        QCOMPARE(names, (QStringList{"mnuIncluir", "mnuAlterar", "mnuExcluir", "mnuProcurar",
                                     "mnuVerificar", "mnuLinha3", "mnuCancelar", "mnuConfirmar"}));
        QVERIFY(screen.mnuOperacao->actions().contains(screen.mnuImprimir));
    }

    void standardMessagesBackTheScreenTable()
    {
        TfrmTeste screen;
        // The screen's table gets a single line, key before the bar and text after it. Tit_Pzs is
        // answered from that line, while Atual_Server is not in it and must come from the standard
        // messages.
        screen.msgPadrao->setLines({"Tit_Pzs|Prazo de Pagamento"});
        QCOMPARE(screen.msgPadrao->Msg("Atual_Server"),
                 QString("Atualizando dados no servidor..."));
        QCOMPARE(screen.msgPadrao->Msg("Tit_Pzs"), QString("Prazo de Pagamento"));
        QVERIFY(screen.msgMensagensPadroes->contains("Conf_Exclusao"));
    }

    void editConfirmCancelMoveTheTable_data()
    {
        QTest::addColumn<QString>("finish");
        // Confirming keeps the typed ANA MARIA; cancelling brings back the stored ANA. Button and
        // menu rows expect the same result, so both routes must act alike.
        QTest::addColumn<std::string>("nameAfter");
        QTest::newRow("confirm button") << "sbtConfirmar" << std::string("ANA MARIA");
        QTest::newRow("cancel button") << "sbtCancelar" << std::string("ANA");
        QTest::newRow("confirm menu") << "mnuConfirmar" << std::string("ANA MARIA");
        QTest::newRow("cancel menu") << "mnuCancelar" << std::string("ANA");
    }
    void editConfirmCancelMoveTheTable()
    {
        QFETCH(QString, finish);
        QFETCH(std::string, nameAfter);
        TfrmTeste screen;
        QVERIFY(screen.sbtAlterar->isEnabled());
        QVERIFY(!screen.sbtConfirmar->isEnabled());
        const int changesBefore = screen.stateChanges;
        screen.sbtAlterar->click();
        QCOMPARE(screen.cdsPessoa.State(), TDataSetState::Edit);
        QVERIFY(screen.stateChanges > changesBefore);
        QVERIFY(screen.sbtConfirmar->isEnabled() && screen.mnuConfirmar->isEnabled());
        QVERIFY(screen.sbtCancelar->isEnabled() && !screen.sbtAlterar->isEnabled());
        screen.cdsPessoa.FieldByName("NOME").SetAsString("ANA MARIA");
        // A menu name such as mnuConfirmar belongs to a QAction, not to a QToolButton, so this
        // search gives null and the action is triggered instead.
        if (auto* button = screen.findChild<QToolButton*>(finish)) {
            button->click();
        } else {
            screen.findChild<QAction*>(finish)->trigger();
        }
        QCOMPARE(screen.cdsPessoa.State(), TDataSetState::Browse);
        QCOMPARE(screen.cdsPessoa.FieldByName("NOME").AsString(), nameAfter);
        QVERIFY(screen.sbtAlterar->isEnabled() && !screen.sbtConfirmar->isEnabled());
    }

    void editOnEmptyTableIsRefused()
    {
        AnsweringUi ui;
        TfrmTeste screen;
        // Closing and creating the table again leaves it open with no rows, so the refusal comes
        // from the missing record and not from a closed table.
        screen.cdsPessoa.Close();
        screen.cdsPessoa.CreateDataSet();
        // Called directly: the button is disabled on an empty table.
        RunGuarded([&] { screen.sbtAlterarClick(); });
        QCOMPARE(screen.cdsPessoa.State(), TDataSetState::Browse);
        QCOMPARE(ui.messages, QStringList{"Não há registros para esta operação."});
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("yes") << true << 5;
        QTest::newRow("no") << false << 6;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, answerYes);
        QFETCH(int, rowsAfter);
        AnsweringUi ui;
        QString question;
        // The answer is given while the click below is still waiting in the dialog. The lambda
        // holds question and answerYes by reference, so both must outlive the click.
        ui.answer = [&](QDialog& dialog) {
            // The cast is unchecked: it relies on the confirmation being a QMessageBox.
            auto& box = static_cast<QMessageBox&>(dialog);
            question = box.text();
            box.done(answerYes ? QMessageBox::Yes : QMessageBox::No);
        };
        TfrmTeste screen;
        screen.sbtExcluir->click();
        // question stays empty if no dialog appeared, so this also proves that the user was asked
        // before the deletion.
        QCOMPARE(question, QString("Confirma a exclusão do registro?"));
        QCOMPARE(screen.cdsPessoa.RecordCount(), rowsAfter);
    }

    void creationFailureLeavesNoScreen()
    {
        AnsweringUi ui;
        const int before = THostApplication::instance().screenCount();
        // Counted in addition to the host's screens, to catch a window left behind that the host
        // no longer lists.
        const int topLevels = QApplication::topLevelWidgets().size();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreateScreen<TfrmTeste>(true));
        // No deferred deletions are delivered before this check, so the failed screen must already
        // be destroyed when the exception leaves CreateScreen.
        QCOMPARE(g_liveScreens, 0);
        QCOMPARE(THostApplication::instance().screenCount(), before);
        QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);

        // A successful creation after the failed one shows that the host still works and adds
        // exactly one screen.
        TfrmTeste* ok = CreateScreen<TfrmTeste>(false);
        QCOMPARE(ok->lblCodTela->text(), QString("TST00001"));
        QCOMPARE(THostApplication::instance().screenCount(), before + 1);
    }

    void creationFailureAfterShowLeavesNoFrame()
    {
        AnsweringUi ui;
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        THostApplication::instance().setMdiArea(area);
        main.show();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, CreateScreen<TfrmTeste>(true, true));
        QCOMPARE(g_liveScreens, 0);
        // As with the screen itself, the frame must be out of the area at once, without a turn of
        // the event loop.
        QVERIFY(area->subWindowList().isEmpty());
    }

    void closeReleasesTopLevelScreen()
    {
        QPointer<TfrmTeste> screen = CreateScreen<TfrmTeste>();
        // No MDI area is set here, so the screen is shown as a window of its own.
        THostApplication::instance().showChild(screen);
        // Activation arrives through window system events, so the count below is meaningful only
        // after this wait.
        QVERIFY(QTest::qWaitForWindowActive(screen.data()));
        QCOMPARE(screen->activations, 1);
        QVERIFY(screen->close());
        QCOMPARE(screen->closes, 1);
        // Closing merely schedules the deletion; once it is delivered, the QPointer turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
        QCOMPARE(THostApplication::instance().screenCount(), 0);
    }

    void mdiChildActivatesAndCloses()
    {
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(900, 700);
        THostApplication::instance().setMdiArea(area);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        QPointer<TfrmTeste> first = CreateScreen<TfrmTeste>();
        // The bounds must be set before showChild, which places the frame. Here 230 + 500 = 730
        // and 134 + 300 = 434 leave room in a 900 by 700 window, so the position is kept.
        first->SetDesignBounds(QPoint(230, 134), QSize(500, 300));
        THostApplication::instance().showChild(first);
        QPointer<TfrmTeste> second = CreateScreen<TfrmTeste>();
        THostApplication::instance().showChild(second);
        // Showing the second screen takes the activation away from the first but must not count as
        // another one for it.
        QCOMPARE(first->activations, 1);
        QCOMPARE(second->activations, 1);
        QCOMPARE(THostApplication::instance().subWindowOf(first)->pos(), QPoint(230, 134));

        const int firstBefore = first->activations;
        area->setActiveSubWindow(THostApplication::instance().subWindowOf(first));
        QCOMPARE(first->activations, firstBefore + 1);

        QPointer<QMdiSubWindow> frame = THostApplication::instance().subWindowOf(first);
        // Closes the frame rather than the screen: both must go, and the second screen must stay
        // in the area and in the host's count.
        frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QVERIFY(frame.isNull());
        QCOMPARE(area->subWindowList().size(), 1);
        QCOMPARE(THostApplication::instance().screenCount(), 1);
    }

    void mdiChildStaysInsideASmallArea_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("design");
        QTest::addColumn<bool>("moved");
        // With the design position (230, 134), the first row ends at 730 by 434 and fits. The
        // second would end at 230 + 827 = 1057 and 134 + 559 = 693, beyond 900 by 600. The third
        // is larger than the window itself.
        QTest::newRow("room enough: the design position")
            << QSize(1100, 800) << QSize(500, 300) << false;
        QTest::newRow("too low and too far right: moved in")
            << QSize(900, 600) << QSize(827, 559) << true;
        QTest::newRow("larger than the area: its top-left corner")
            << QSize(600, 400) << QSize(827, 559) << true;
    }

    void mdiChildStaysInsideASmallArea()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, design);
        QFETCH(bool, moved);
        QMainWindow main;
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(window);
        THostApplication::instance().setMdiArea(area);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QPointer<TfrmTeste> screen = CreateScreen<TfrmTeste>();
        screen->SetDesignBounds(QPoint(230, 134), design);
        THostApplication::instance().showChild(screen);
        const QRect frame = THostApplication::instance().subWindowOf(screen)->geometry();
        // Sub-window positions are relative to the viewport, whose rectangle starts at (0, 0), so
        // the two can be compared directly.
        const QRect room = area->viewport()->rect();
        QCOMPARE(frame.topLeft() != QPoint(230, 134), moved);
        QVERIFY(frame.left() >= 0 && frame.top() >= 0);
        // Decided by the real frame, since title bar and borders add to the design size and depend
        // on the style. If either dimension is too large, the frame must start at the corner,
        // which keeps its title bar in reach.
        if (frame.width() <= room.width() && frame.height() <= room.height())
            QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                          .arg(frame.x())
                                                          .arg(frame.y())
                                                          .arg(frame.width())
                                                          .arg(frame.height())));
        else
            QCOMPARE(frame.topLeft(), QPoint(0, 0));
    }

    void modalRoutineScreenIsDestroyedOnClose()
    {
        AnsweringUi ui;
        QPointer<TfrmRotiGeral> screen = CreateScreen<TfrmRotiGeral>();
        for (const char* name : {"grbDadosRel", "panMenu", "panBotoes", "lblCodTela"}) {
            QVERIFY2(screen->findChild<QWidget*>(name), name);
        }
        QVERIFY(screen->findChild<TMessages*>("msgPadrao"));
        // Must be set before execModal, which does not return until the dialog is closed.
        ui.answer = [](QDialog& dialog) { dialog.close(); };
        UiService().execModal(*screen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }

    void dialogScreenActivates()
    {
        QPointer<TfrmRelTeste> screen = CreateScreen<TfrmRelTeste>();
        screen->show();
        screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen.data()));
        QCOMPARE(screen->activations, 1);
        // Rejecting the dialog must be enough to have it deleted, without a frame or a modal call
        // around it.
        screen->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }

    void reportScreenSaysRunnerIsMissing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("preview") << "sbtPreview";
        QTest::newRow("print") << "sbtPrint";
        QTest::newRow("save as") << "sbtSalvarComo";
    }
    void reportScreenSaysRunnerIsMissing()
    {
        QFETCH(QString, button);
        AnsweringUi ui;
        QPointer<TfrmRelTeste> screen = CreateScreen<TfrmRelTeste>();
        screen->SetReportCode("SUP030");
        QCOMPARE(screen->lblCodRel->text(), QString("SUP030"));
        for (const char* name : {"grbDadosRel", "panMenu", "panRelat", "lblRelat", "cbbReportNames",
                                 "lblCodTela", "lblCodRel"}) {
            QVERIFY2(screen->findChild<QWidget*>(name), name);
        }
        screen->findChild<QToolButton*>(button)->click();
        // A failed comparison returns from the test, so the accesses to element 0 below are
        // reached only when there is one message.
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.kinds[0], TUiService::MessageKind::Information);
        QVERIFY(ui.messages[0].contains("não está disponível"));
        // The message leaves the screen open, so the test closes it and checks that it is
        // released.
        screen->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(screen.isNull());
    }
};

// Generates main with the application object that the widgets need, and runs the private slots as
// tests. The moc output is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(BaseScreensTest)
#include "basescreens_test.moc"
