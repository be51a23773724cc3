// The launch rules of the module's three screens, driven through the C entry points as a host
// calls them, with a real MDI main frame offscreen.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03001.h"
#include "Cli_sup03001_form.h"
#include "Cli_sup03002.h"
#include "Cli_sup03002_form.h"
#include "errors.h"
#include "errorservice.h"
#include "hostapplication.h"
#include "pkg_sup03000_abi.h"
#include "recordinguiservice.h"
#include "serverfixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>
#include <memory>

extern "C" {
int IniProc(char*, int);
int Cli_sup03001_CriaJustAltCot(char*, int);
int Cli_sup03002_CriaAltItemCot(char*, int);
int Initialize(char*, int);
int Finalize(char*, int);
}

using pricelisttest::RecordingUiService;

namespace {

struct LaunchResult
{
    int code;
    QString message;
};

// Runs an entry point the way a host does, with a caller-owned buffer. The buffer starts
// uninitialised, so the entry point has to write a terminated text on success as well; an empty
// message then means that there was nothing to report.
LaunchResult call(int (*entry)(char*, int))
{
    char message[512];
    const int code = entry(message, sizeof message);
    return {code, QString::fromUtf8(message)};
}

// Objects released with deleteLater() go away only when their event is delivered. The tests do not
// return to the event loop in between, so they deliver these events here before checking that a
// screen is gone.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each test, and each data row, gets a new main window and an initialised module from init(), and
// cleanup() takes them down again. The host object and the unit variables are global, so whatever
// a test sets there must be undone before the next one starts.
class LaunchersTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iniProcTwiceGivesOneScreenInFront();
    void windowStateFollowsDisplayHeight_data();
    void windowStateFollowsDisplayHeight();
    void launchAfterCloseCreatesFreshScreen();
    void failedCreationLeavesNoScreen_data();
    void failedCreationLeavesNoScreen();
    void hostFreeingTheScreenClearsTheUnit();
    void launcherBeforeInitializeIsRefused();

    void reportScreenCreatedOnceUntilClosed_data();
    void reportScreenCreatedOnceUntilClosed();
    void viewerWithoutConsultationOpensNothing();

private:
    // Looked up anew on each call, because the frame changes when the screen is closed and
    // launched again.
    QMdiSubWindow* consultationFrame() const
    {
        return THostApplication::instance().subWindowOf(Cli_sup03000::frmConsListPrec);
    }

    QMainWindow* m_mainWindow = nullptr;
    // Child of m_mainWindow, which deletes it.
    QMdiArea* m_mdiArea = nullptr;
    RecordingUiService* m_ui = nullptr;
    // Created by the first init() and kept for the later tests, unlike the windows.
    std::unique_ptr<pricelisttest::ServerFixture> m_server;
};

void LaunchersTest::init()
{
    // The consultation screen asks the application server and the host database as it opens.
    if (!m_server)
        m_server = std::make_unique<pricelisttest::ServerFixture>(QStringLiteral("2026-12-16"));
    QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
    m_server->useForSession(QStringLiteral("0001"));
    m_ui = new RecordingUiService;
    m_mainWindow = new QMainWindow;
    m_mdiArea = new QMdiArea(m_mainWindow);
    m_mainWindow->setCentralWidget(m_mdiArea);
    m_mainWindow->resize(1024, 700);
    m_mainWindow->show();
    // The screen opens as a child window of this area, so the host object must know both before
    // the first launch.
    THostApplication::instance().setMainWindow(m_mainWindow);
    THostApplication::instance().setMdiArea(m_mdiArea);
    // A fixed height keeps the window state independent of the display on which the tests run.
    THostApplication::instance().setScreenHeightOverride([] { return 768; });
    QCOMPARE(call(Initialize).code, SUP_OK);
}

void LaunchersTest::cleanup()
{
    // Order matters: the screens go while the units are still initialised and their MDI area
    // exists, and pending deletions are delivered before Finalize.
    THostApplication::instance().destroyScreens();
    flushDeferredDeletes();
    QCOMPARE(call(Finalize).code, SUP_OK);
    TfrmConsListPrec::setFormCreateHook({});
    THostApplication::instance().setScreenHeightOverride({});
    // The host object must not keep pointers to windows that are deleted just below.
    THostApplication::instance().setMdiArea(nullptr);
    THostApplication::instance().setMainWindow(nullptr);
    delete m_mainWindow;
    delete m_ui;
}

void LaunchersTest::iniProcTwiceGivesOneScreenInFront()
{
    QCOMPARE(call(IniProc).code, SUP_OK);
    // A QPointer turns null when the form is deleted, so a screen that was destroyed and created
    // again would not pass as the same one.
    QPointer<TfrmConsListPrec> first = Cli_sup03000::frmConsListPrec;
    QVERIFY(first);
    QVERIFY(Cli_sup03000::boStCriadoCons);
    QCOMPARE(first->windowTitle(), QStringLiteral("Consulta Lista de Preço - Online"));
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("lblCodTela"))->text(),
             QStringLiteral("SUP03000"));

    // Another child window comes to the front in between.
    QMdiSubWindow* other = m_mdiArea->addSubWindow(new QWidget);
    other->show();
    m_mdiArea->setActiveSubWindow(other);
    QCOMPARE(m_mdiArea->activeSubWindow(), other);

    QCOMPARE(call(IniProc).code, SUP_OK);
    QCOMPARE(Cli_sup03000::frmConsListPrec, first.data());
    // screenCount() leaves the foreign window out, while the MDI area counts both, hence 1 here
    // and 2 below.
    QCOMPARE(THostApplication::instance().screenCount(), 1);
    QCOMPARE(m_mdiArea->subWindowList().size(), 2);
    QCOMPARE(m_mdiArea->activeSubWindow(), consultationFrame());
    QVERIFY(first->isVisible());
}

void LaunchersTest::windowStateFollowsDisplayHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<Qt::WindowState>("userState");
    QTest::addColumn<bool>("maximised");

    // Of the heights tried only 480 maximises the screen: 479 and 600 on either side leave it
    // normal.
    QTest::newRow("479 normal") << 479 << Qt::WindowNoState << false;
    QTest::newRow("480 maximised") << 480 << Qt::WindowNoState << true;
    QTest::newRow("600 normal") << 600 << Qt::WindowNoState << false;
    // The last four rows let the user change the window state first. The next launch applies the
    // height rule again, so a window maximised by the user at 479 returns to normal.
    QTest::newRow("479 after user maximised") << 479 << Qt::WindowMaximized << false;
    QTest::newRow("600 after user maximised") << 600 << Qt::WindowMaximized << false;
    QTest::newRow("600 after user minimised") << 600 << Qt::WindowMinimized << false;
    QTest::newRow("480 after user minimised") << 480 << Qt::WindowMinimized << true;
}

void LaunchersTest::windowStateFollowsDisplayHeight()
{
    QFETCH(int, height);
    QFETCH(Qt::WindowState, userState);
    QFETCH(bool, maximised);
    THostApplication::instance().setScreenHeightOverride([height] { return height; });

    QCOMPARE(call(IniProc).code, SUP_OK);
    QCOMPARE(consultationFrame()->isMaximized(), maximised);
    QVERIFY(!consultationFrame()->isMinimized());

    // Stands in for the user's action between two launches. A minimised window must also be
    // restored, whatever the height.
    consultationFrame()->setWindowState(userState);
    QCOMPARE(call(IniProc).code, SUP_OK);
    QCOMPARE(consultationFrame()->isMaximized(), maximised);
    QVERIFY(!consultationFrame()->isMinimized());
    QCOMPARE(THostApplication::instance().screenCount(), 1);
}

void LaunchersTest::launchAfterCloseCreatesFreshScreen()
{
    QCOMPARE(call(IniProc).code, SUP_OK);
    QPointer<TfrmConsListPrec> first = Cli_sup03000::frmConsListPrec;
    // Marks this instance: a screen that was merely shown again would still carry the changed
    // title below.
    first->setWindowTitle(QStringLiteral("alterado pelo usuário"));

    QVERIFY(consultationFrame()->close());
    // The flag falls as soon as the window closes, but the form itself is only deleted with the
    // deferred events. The pointers are therefore checked after the flush.
    QVERIFY(!Cli_sup03000::boStCriadoCons);
    flushDeferredDeletes();
    QVERIFY(!first);
    QVERIFY(!Cli_sup03000::frmConsListPrec);
    QVERIFY(m_mdiArea->subWindowList().isEmpty());

    QCOMPARE(call(IniProc).code, SUP_OK);
    QVERIFY(Cli_sup03000::frmConsListPrec);
    QVERIFY(Cli_sup03000::boStCriadoCons);
    QCOMPARE(Cli_sup03000::frmConsListPrec->windowTitle(),
             QStringLiteral("Consulta Lista de Preço - Online"));
    QCOMPARE(THostApplication::instance().screenCount(), 1);
    QCOMPARE(m_mdiArea->subWindowList().size(), 1);
}

void LaunchersTest::failedCreationLeavesNoScreen_data()
{
    QTest::addColumn<bool>("throughMensErro");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QStringList>("shown");

    const QString text = QStringLiteral("Servidor de aplicação indisponível.");
    // The text reaches the user once on either path. A raised error is returned to the host and
    // nothing is shown; MensErro shows the text itself, so the host gets only the cancelled
    // message and another code.
    QTest::newRow("error raised") << false << int(SUP_FAILED) << text << QStringList();
    QTest::newRow("MensErro") << true << int(SUP_ABORTED) << QStringLiteral("Operação cancelada.")
                              << QStringList{text};
}

void LaunchersTest::failedCreationLeavesNoScreen()
{
    QFETCH(bool, throughMensErro);
    QFETCH(int, code);
    QFETCH(QString, returned);
    QFETCH(QStringList, shown);

    // Makes the creation fail from inside the form. If MensErro returned instead of raising, the
    // throw after it would give SUP_FAILED and the second row would not pass.
    TfrmConsListPrec::setFormCreateHook([throughMensErro](TfrmConsListPrec&) {
        if (throughMensErro) {
            MensErro(QStringLiteral("Servidor de aplicação indisponível."), true);
        }
        throw platform::EPlatformError("Servidor de aplicação indisponível.");
    });
    const LaunchResult failed = call(IniProc);
    QCOMPARE(failed.code, code);
    QCOMPARE(failed.message, returned);
    QCOMPARE(m_ui->messages, shown);
    // A failed creation has to undo everything: unit pointer, flag, host screen list and MDI
    // frame. A leftover flag or pointer would make the next launch show a screen that does not
    // exist.
    QVERIFY(!Cli_sup03000::frmConsListPrec);
    QVERIFY(!Cli_sup03000::boStCriadoCons);
    QCOMPARE(THostApplication::instance().screenCount(), 0);
    QVERIFY(m_mdiArea->subWindowList().isEmpty());

    // With the cause removed, the same launch must work without a new Initialize.
    TfrmConsListPrec::setFormCreateHook({});
    const LaunchResult next = call(IniProc);
    QCOMPARE(next.code, SUP_OK);
    QVERIFY(next.message.isEmpty());
    QVERIFY(Cli_sup03000::frmConsListPrec);
    QVERIFY(Cli_sup03000::boStCriadoCons);
    QCOMPARE(m_mdiArea->subWindowList().size(), 1);
}

void LaunchersTest::hostFreeingTheScreenClearsTheUnit()
{
    QCOMPARE(call(IniProc).code, SUP_OK);
    THostApplication::instance().destroyScreens();
    // No flush is needed here, unlike after a user's close: the unit variables must be clear as
    // soon as destroyScreens() returns.
    QVERIFY(!Cli_sup03000::frmConsListPrec);
    QVERIFY(!Cli_sup03000::boStCriadoCons);
    QCOMPARE(call(IniProc).code, SUP_OK);
    QVERIFY(Cli_sup03000::frmConsListPrec);
}

void LaunchersTest::launcherBeforeInitializeIsRefused()
{
    // init() has already initialised the module, so it is taken back first.
    QCOMPARE(call(Finalize).code, SUP_OK);
    const LaunchResult refused = call(IniProc);
    QCOMPARE(refused.code, SUP_NOT_READY);
    QVERIFY(refused.message.contains(QStringLiteral("Initialize")));
    QVERIFY(!Cli_sup03000::frmConsListPrec);
    // The refusal is not lasting: once initialised, the same call opens the screen.
    QCOMPARE(call(Initialize).code, SUP_OK);
    QCOMPARE(call(IniProc).code, SUP_OK);
}

void LaunchersTest::reportScreenCreatedOnceUntilClosed_data()
{
    QTest::addColumn<bool>("closeIt");
    QTest::addColumn<bool>("sameScreenNextTime");

    QTest::newRow("closed: next call creates anew") << true << false;
    QTest::newRow("left open: next call shows it again") << false << true;
}

void LaunchersTest::reportScreenCreatedOnceUntilClosed()
{
    QFETCH(bool, closeIt);
    QFETCH(bool, sameScreenNextTime);

    QList<QPointer<QDialog>> shownScreens;
    // Both start with the value that fails the checks below, so the test cannot pass if the dialog
    // was never shown.
    bool waitCursorDuringShow = true;
    bool flagDuringShow = false;
    m_ui->answer = [&](QDialog& dialog) {
        shownScreens << &dialog;
        waitCursorDuringShow = QGuiApplication::overrideCursor() != nullptr;
        flagDuringShow = Cli_sup03001::boStCriado;
        if (closeIt) {
            dialog.reject();
        }
        return dialog.result();
    };

    QCOMPARE(call(Cli_sup03001_CriaJustAltCot).code, SUP_OK);
    QVERIFY(flagDuringShow);
    QVERIFY(!waitCursorDuringShow);
    QVERIFY(!QGuiApplication::overrideCursor());
    // As with the consultation screen, the flag follows the close at once, and the pointer is
    // compared only after the flush.
    QCOMPARE(Cli_sup03001::boStCriado, !closeIt);
    flushDeferredDeletes();
    QCOMPARE(Cli_sup03001::frmJustAltCot != nullptr, !closeIt);

    QCOMPARE(call(Cli_sup03001_CriaJustAltCot).code, SUP_OK);
    QCOMPARE(shownScreens.size(), 2);
    // For the closed row the first entry is null by now, because its dialog was deleted, so it
    // differs from the second. For the open row both point to the same dialog.
    QCOMPARE(shownScreens[0] == shownScreens[1], sameScreenNextTime);
    // There is no flush after the second call, since a closed dialog must still be alive to have
    // its title and label read.
    QCOMPARE(shownScreens[1]->windowTitle(),
             QStringLiteral("Justificativa de Alteração da Cotação"));
    QCOMPARE(shownScreens[1]->findChild<QLabel*>(QStringLiteral("lblCodTela"))->text(),
             QStringLiteral("SUP03001"));
}

void LaunchersTest::viewerWithoutConsultationOpensNothing()
{
    // The viewer needs the consultation screen's current item; the openings themselves are
    // covered in tests/justification against the real server.
    int viewers = 0;
    m_ui->answer = [&](QDialog& dialog) {
        ++viewers;
        return dialog.result();
    };
    QVERIFY(!Cli_sup03000::frmConsListPrec);
    // Having nothing to show is not an error for the host: the call succeeds and no viewer is
    // created.
    QCOMPARE(call(Cli_sup03002_CriaAltItemCot).code, SUP_OK);
    QCOMPARE(viewers, 0);
    QVERIFY(!Cli_sup03002::frmAltItemCot);
}

QTEST_MAIN(LaunchersTest)
#include "tst_launchers.moc"
