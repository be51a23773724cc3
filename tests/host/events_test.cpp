// The event framework driven by real focus changes and keys: enter and exit order of controls
// and containers, aborting exits, change events for program changes, key-press handlers, and
// the container helpers of unit Consiste.
#include "consiste.h"
#include "focustracker.h"
#include "hostevents.h"
#include "recordingui.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using HostEvents::onChange;
using HostEvents::onEnter;
using HostEvents::onExit;

namespace {

//! panLista { grbRegiao { medCdRegiao, medFilial }, grbOutro { edtOutro } }, edtFora
struct Screen
{
    // The window is held by value and owns the widgets below through the parenting done by their
    // layouts, so the raw pointers need no delete and are valid as long as the Screen lives.
    QWidget window;
    QWidget* panLista;
    QGroupBox* grbRegiao;
    QGroupBox* grbOutro;
    QLineEdit* medCdRegiao;
    QLineEdit* medFilial;
    QLineEdit* edtOutro;
    QLineEdit* edtFora;
    // Filled by the logging handlers as object name plus "Enter" or "Exit", in the order they run.
    // Tests compare the whole list, so an extra event fails them just as a missing one does.
    QStringList log;

    // The object names set here serve twice: as the prefix of the log entries and as the keys by
    // which the data-driven tests find their controls. Renaming a widget means changing the
    // expected lists too.
    Screen()
    {
        auto* layout = new QVBoxLayout(&window);
        panLista = new QWidget;
        panLista->setObjectName(QStringLiteral("panLista"));
        auto* panLayout = new QVBoxLayout(panLista);
        grbRegiao = new QGroupBox(QStringLiteral("Região"));
        grbRegiao->setObjectName(QStringLiteral("grbRegiao"));
        auto* regLayout = new QVBoxLayout(grbRegiao);
        medCdRegiao = new QLineEdit;
        medCdRegiao->setObjectName(QStringLiteral("medCdRegiao"));
        medFilial = new QLineEdit;
        medFilial->setObjectName(QStringLiteral("medFilial"));
        regLayout->addWidget(medCdRegiao);
        regLayout->addWidget(medFilial);
        grbOutro = new QGroupBox(QStringLiteral("Outro"));
        grbOutro->setObjectName(QStringLiteral("grbOutro"));
        auto* outLayout = new QVBoxLayout(grbOutro);
        edtOutro = new QLineEdit;
        edtOutro->setObjectName(QStringLiteral("edtOutro"));
        outLayout->addWidget(edtOutro);
        panLayout->addWidget(grbRegiao);
        panLayout->addWidget(grbOutro);
        edtFora = new QLineEdit;
        edtFora->setObjectName(QStringLiteral("edtFora"));
        layout->addWidget(panLista);
        layout->addWidget(edtFora);

        // The tracker is created before the first handler is registered;
        // trackerIsCreatedOnFirstUse covers the case where a window has none yet.
        new TFocusTracker(&window);
        // These logging handlers are registered before any that a test adds to the same control.
        // That is why "panListaExit" is in the log even when the test's own exit handler on
        // panLista throws.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 panLista, grbRegiao, grbOutro, medCdRegiao, medFilial, edtOutro, edtFora}) {
            // Captured by value in the handlers, because this local ends with the loop pass while
            // the handlers run much later.
            const QString name = w->objectName();
            onEnter(w, [this, name] { log << name + QStringLiteral("Enter"); });
            onExit(w, [this, name] { log << name + QStringLiteral("Exit"); });
        }
    }

    // Brings the window up with the focus on the given control and an empty log. It returns false
    // when the window never becomes active or the focus ends elsewhere, so callers must check the
    // result before testing a move.
    bool show(QWidget* first)
    {
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks in the tests mean nothing before this point.
        if (!QTest::qWaitForWindowActive(&window)) {
            return false;
        }
        // Giving the first control the focus may itself run enter handlers. The log is cleared
        // after it, so a test sees just the events of its own move.
        first->setFocus(Qt::TabFocusReason);
        log.clear();
        return QApplication::focusWidget() == first;
    }
};

} // namespace

// The tests share no state: the class has no fields, and each test builds its own window on the
// stack.
class EventsTest : public QObject
{
    Q_OBJECT
private slots:
    void focusMovesRunExitsInnerFirstAndEntersOuterFirst_data();
    void focusMovesRunExitsInnerFirstAndEntersOuterFirst();
    void tabKeyMovesLikeSetFocus();
    void abortingExitKeepsTheFocusAndSuppressesTheEnter();
    void abortingExitKeepsTheFocusWhereTheHandlerPutIt();
    void abortingExitWithARealMessageBoxShowsItOnce();
    void abortingExitFocusesAfterARealMessageBox_data();
    void abortingExitFocusesAfterARealMessageBox();
    void exitHandlerMovingTheFocusRedirectsTheMove();
    void leavingTheWindowRunsNothing();
    void trackerIsCreatedOnFirstUse();
    void programChangesRunChangeHandlers();
    void failingChangeHandlerInsideAnExitEndsTheAction();
    void keyPressHandlersSwallowAndChangeCharacters();
    void setChildEnabledAndSelectFirstControl();
};

// The expected lists follow from which containers hold one end of the move but not the other. From
// medCdRegiao to edtFora both grbRegiao and panLista are left; from medFilial to edtOutro panLista
// holds both ends and so stays silent.
void EventsTest::focusMovesRunExitsInnerFirstAndEntersOuterFirst_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("out of two containers")
        << "medCdRegiao"
        << "edtFora"
        << QStringList{"medCdRegiaoExit", "grbRegiaoExit", "panListaExit", "edtForaEnter"};
    QTest::newRow("into two containers")
        << "edtFora"
        << "edtOutro"
        << QStringList{"edtForaExit", "panListaEnter", "grbOutroEnter", "edtOutroEnter"};
    QTest::newRow("between group boxes of one panel")
        << "medFilial"
        << "edtOutro"
        << QStringList{"medFilialExit", "grbRegiaoExit", "grbOutroEnter", "edtOutroEnter"};
    QTest::newRow("inside one group box")
        << "medCdRegiao"
        << "medFilial" << QStringList{"medCdRegiaoExit", "medFilialEnter"};
}

// Runs one row: both controls are looked up by object name, and since show() empties the log, the
// list compared holds the events of the second setFocus alone.
void EventsTest::focusMovesRunExitsInnerFirstAndEntersOuterFirst()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    Screen s;
    QVERIFY(s.show(s.window.findChild<QWidget*>(from)));
    s.window.findChild<QWidget*>(to)->setFocus(Qt::TabFocusReason);
    QCOMPARE(s.log, expected);
}

void EventsTest::tabKeyMovesLikeSetFocus()
{
    Screen s;
    QVERIFY(s.show(s.medFilial));
    // A real key event lets Qt's own tab chain choose the target. medFilial is the last edit in
    // grbRegiao, so Tab must cross into grbOutro and give the same events as a direct setFocus
    // between the two.
    QTest::keyClick(s.medFilial, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), s.edtOutro);
    QCOMPARE(s.log,
             (QStringList{"medFilialExit", "grbRegiaoExit", "grbOutroEnter", "edtOutroEnter"}));
}

// The failing handler sits on the outermost container, so the two inner exits have already run
// when the move is aborted. The log therefore shows three exits and no edtForaEnter, although the
// focus ends where it began.
void EventsTest::abortingExitKeepsTheFocusAndSuppressesTheEnter()
{
    RecordingUi ui;
    Screen s;
    // Captured by reference: setting it to true further down changes what the registered handler
    // does on the second try.
    bool regionValid = false;
    onExit(s.panLista, [&] {
        if (!regionValid) {
            MensErro(QStringLiteral("Região deve ser informada."));
        }
    });
    QVERIFY(s.show(s.medCdRegiao));

    s.edtFora->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
    QCOMPARE(ui.messages, QStringList{"Região deve ser informada."});
    QCOMPARE(s.log, (QStringList{"medCdRegiaoExit", "grbRegiaoExit", "panListaExit"}));

    // Back in the panel, nothing is entered again; the next try leaves it.
    s.log.clear();
    regionValid = true;
    // The second try runs the same three exits again, since the aborted move left medCdRegiao as
    // the current control. The message count staying at 1 shows that the handler passed this time.
    s.edtFora->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), s.edtFora);
    QCOMPARE(s.log,
             (QStringList{"medCdRegiaoExit", "grbRegiaoExit", "panListaExit", "edtForaEnter"}));
    QCOMPARE(ui.messages.size(), 1);
}

void EventsTest::abortingExitKeepsTheFocusWhereTheHandlerPutIt()
{
    RecordingUi ui;
    Screen s;
    onExit(s.panLista, [&] {
        // The focus is moved while the exit is still running, and then the handler fails. The
        // failure ends the original move but does not undo this choice, and no enter events are
        // logged for medFilial or grbRegiao.
        s.medFilial->setFocus();
        // A plain std::runtime_error, not one raised through MensErro, must also end up as a
        // message to the user.
        throw std::runtime_error("Filial não cadastrada para a região informada.");
    });
    QVERIFY(s.show(s.edtOutro));
    s.edtFora->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), s.medFilial);
    QCOMPARE(ui.messages, QStringList{"Filial não cadastrada para a região informada."});
    QCOMPARE(s.log, (QStringList{"edtOutroExit", "grbOutroExit", "panListaExit"}));

    // The handler's choice is where the screen now stands: leaving it runs its exit.
    s.log.clear();
    // Both edits are in grbRegiao, so the group box logs nothing. The medFilialExit entry proves
    // that medFilial became the current control although it was never logged as entered.
    s.medCdRegiao->setFocus(Qt::TabFocusReason);
    QCOMPARE(s.log, (QStringList{"medFilialExit", "medCdRegiaoEnter"}));
}

void EventsTest::abortingExitWithARealMessageBoxShowsItOnce()
{
    Screen s;
    onExit(s.panLista, [] { MensErro(QStringLiteral("Região deve ser informada.")); });
    QVERIFY(s.show(s.medCdRegiao));
    // The default UI service runs a real modal message box; a person would press OK.
    QStringList shown;
    // The message box runs its own event loop inside the setFocus call below, and this timer fires
    // in that loop to press OK.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        // A tick with no message box open does nothing. Each box that is closed adds one text, so
        // a second box would make the list longer than one.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    // Must be started before the focus moves: setFocus does not return until the box is closed,
    // and nothing else here closes it.
    closer.start(10);
    s.edtFora->setFocus(Qt::TabFocusReason);
    QCOMPARE(shown, QStringList{"Região deve ser informada."});
    // The window manager gives the screen back its activation after the box, maybe late; that
    // must not start the move again.
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    // Processes events for a while longer, so that a late activation which restarted the move
    // would show up in the checks below.
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(s.log, (QStringList{"medCdRegiaoExit", "grbRegiaoExit", "panListaExit"}));
}

void EventsTest::abortingExitFocusesAfterARealMessageBox_data()
{
    QTest::addColumn<QString>("focused"); // where the handler sends the focus after the message
    QTest::addColumn<bool>("declared");   // through setFocusAfterFailure
    QTest::newRow("another edit") << "medFilial" << false;
    QTest::newRow("the edit the move was heading for") << "edtFora" << true;
}

void EventsTest::abortingExitFocusesAfterARealMessageBox()
{
    QFETCH(QString, focused);
    QFETCH(bool, declared);
    Screen s;
    // Looked up once and used both by the handler and by the final check, so the two cannot name
    // different controls.
    auto* target = s.window.findChild<QWidget*>(focused);
    onExit(s.panLista, [&] {
        // MensErro returns by exception once the box is closed. Catching it here lets the handler
        // place the focus after the box is gone, not before it opens.
        try {
            MensErro(QStringLiteral("Região deve ser informada."));
        } catch (...) {
            declared ? TFocusTracker::of(target)->setFocusAfterFailure(target) : target->setFocus();
            // Passes the failure on to the tracker. Without it the handler would end normally and
            // the exit would not count as failed.
            throw;
        }
    });
    QVERIFY(s.show(s.medCdRegiao));
    QTimer closer;
    connect(&closer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
    closer.start(10);
    s.edtFora->setFocus(Qt::TabFocusReason);
    // The window manager gives the screen its activation back after the box.
    s.window.activateWindow();
    // The window must be active again before the focus is read, as focusWidget() gives null
    // otherwise.
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(s.log, (QStringList{"medCdRegiaoExit", "grbRegiaoExit", "panListaExit"}));
    // Where the handler put the focus is where the screen stands: leaving it runs its exit.
    s.log.clear();
    s.edtOutro->setFocus(Qt::TabFocusReason);
    // value(0) yields an empty string when the log is empty, so a missing exit fails the
    // comparison instead of reading out of range. For the first row the entry is "medFilialExit".
    QCOMPARE(s.log.value(0), focused + QStringLiteral("Exit"));
}

void EventsTest::exitHandlerMovingTheFocusRedirectsTheMove()
{
    Screen s;
    // Moves the focus without failing, so the move goes on to the new target. The original move
    // stayed inside grbRegiao; the redirected one leaves it, which adds grbRegiaoExit, and
    // medFilial is never entered.
    onExit(s.medCdRegiao, [&] { s.edtOutro->setFocus(); });
    QVERIFY(s.show(s.medCdRegiao));
    s.medFilial->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), s.edtOutro);
    QCOMPARE(s.log,
             (QStringList{"medCdRegiaoExit", "grbRegiaoExit", "grbOutroEnter", "edtOutroEnter"}));
}

void EventsTest::leavingTheWindowRunsNothing()
{
    Screen s;
    QVERIFY(s.show(s.medCdRegiao));
    // A second top-level window takes the activation away and gives it back. Qt moves the
    // application's focus widget both times, yet neither change may count as an exit or an enter.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
    QCOMPARE(s.log, QStringList());
}

void EventsTest::trackerIsCreatedOnFirstUse()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    QStringList log;
    // Registered without creating a tracker first. The edits are already in the window at this
    // point, so both handlers must end up with one tracker whose root is that window.
    onExit(first, [&] { log << QStringLiteral("firstExit"); });
    onEnter(second, [&] { log << QStringLiteral("secondEnter"); });
    QCOMPARE(TFocusTracker::of(second), TFocusTracker::of(first));
    QCOMPARE(TFocusTracker::of(first)->root(), &window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Nothing is logged for this step: the first edit has just an exit handler and the second just
    // an enter handler.
    first->setFocus(Qt::TabFocusReason);
    second->setFocus(Qt::TabFocusReason);
    QCOMPARE(log, (QStringList{"firstExit", "secondEnter"}));
}

void EventsTest::programChangesRunChangeHandlers()
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* check = new QCheckBox(&window);
    QStringList log;
    // The handler reads the edit itself, so "edit:001" shows that it runs once the new text is in
    // place. The window is never shown: change events need neither focus nor activation.
    onChange(edit, [&] { log << "edit:" + edit->text(); });
    onChange(check, [&] { log << QStringLiteral("check:%1").arg(check->isChecked()); });
    edit->setText(QStringLiteral("001"));
    check->setChecked(true);
    QCOMPARE(log, (QStringList{"edit:001", "check:1"}));
}

// Three levels are nested here: the focus move runs the exit, the exit sets the text, and the text
// change runs a handler that fails. The failure must end the whole move with one message and the
// focus unmoved.
void EventsTest::failingChangeHandlerInsideAnExitEndsTheAction()
{
    RecordingUi ui;
    Screen s;
    onChange(s.medCdRegiao, [&] {
        if (s.medCdRegiao->text() == QLatin1String("999")) {
            MensErro(QStringLiteral("Região não cadastrada."));
        }
    });
    // Added after the logging handler, so "medCdRegiaoExit" is in the log before the failure. The
    // exits of grbRegiao and panLista come later in the move and must not run.
    onExit(s.medCdRegiao, [&] { s.medCdRegiao->setText(QStringLiteral("999")); });
    QVERIFY(s.show(s.medCdRegiao));
    s.edtFora->setFocus(Qt::TabFocusReason);
    QCOMPARE(ui.messages, QStringList{"Região não cadastrada."});
    QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
    QCOMPARE(s.log, QStringList{"medCdRegiaoExit"});
}

void EventsTest::keyPressHandlersSwallowAndChangeCharacters()
{
    Screen s;
    // The handler gets the character by reference. Returning false drops it; returning true
    // inserts it as the handler left it.
    HostEvents::onKeyPress(s.medFilial, [](QChar& key) {
        if (key == QLatin1Char('-')) {
            return false;
        }
        key = key.toUpper();
        return true;
    });
    QVERIFY(s.show(s.medFilial));
    // Traced: "a" becomes "A", both hyphens are dropped, "1" is unchanged by toUpper and "b"
    // becomes "B", which gives "A1B".
    QTest::keyClicks(s.medFilial, QStringLiteral("a-1-b"));
    QCOMPARE(s.medFilial->text(), QStringLiteral("A1B"));
}

void EventsTest::setChildEnabledAndSelectFirstControl()
{
    Screen s;
    // The focus starts outside panLista, so disabling the group's edits does not touch the focused
    // control.
    QVERIFY(s.show(s.edtFora));
    Consiste::SetChildEnabled(s.grbRegiao, false);
    // The group box itself stays enabled. Disabling it through Qt would disable its children as
    // well, so this check is what tells the two ways apart.
    QVERIFY(s.grbRegiao->isEnabled());
    QVERIFY(!s.medCdRegiao->isEnabled());
    QVERIFY(!s.medFilial->isEnabled());
    QVERIFY(s.edtOutro->isEnabled());

    // Both edits of grbRegiao come first but are disabled, so the search goes on to edtOutro,
    // gives it the focus and returns it.
    QCOMPARE(Consiste::SelectFirstControl(s.panLista), s.edtOutro);
    QCOMPARE(QApplication::focusWidget(), s.edtOutro);
    // A container with no enabled control yields null.
    QCOMPARE(Consiste::SelectFirstControl(s.grbRegiao), nullptr);

    Consiste::SetChildEnabled(s.grbRegiao, true);
    QCOMPARE(Consiste::SelectFirstControl(s.panLista), s.medCdRegiao);
}

// Supplies a main with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(EventsTest)
#include "events_test.moc"
