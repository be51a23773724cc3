// The plain components driven by real focus and keys: the spin edit that may be empty and the
// date edit.
#include "consiste.h"
#include "focustracker.h"
#include "hostclock.h"
#include "recordingui.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QVBoxLayout>
#include <QtTest>

namespace {

// Drives the mask edit, spin edit and date edit as a user would, with QTest clicks and keys in a
// shown window, and as a program would, through their setters. Form puts a spin edit, a date edit
// and a plain line edit in one window; a test that uses it calls show() before it moves the focus.
// Handlers attached through HostEvents write what they see into local lists, so a test can compare
// both the number and the order of the change events. Failure messages are collected by a
// RecordingUi, which lets the date check be tested together with the focus move that triggers it.
struct Form
{
    // Owns the three controls: they are created without a parent and the layout hands them to this
    // window, so they are deleted with it and need no delete here.
    QWidget window;
    TSpinEdit* spin = new TSpinEdit;
    TDateEditPlus* date = new TDateEditPlus;
    QLineEdit* other = new QLineEdit;

    Form()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(spin);
        layout->addWidget(date);
        layout->addWidget(other);
        // The minimum of 1 puts the value 0 of an empty spin outside the range, so empty cannot be
        // confused with a week number.
        spin->setMinValue(1);
        spin->setMaxValue(53);
        spin->setMaxLength(2);
        new TFocusTracker(&window);
    }
    // Returns false when the window does not become active within QTest's timeout. Callers wrap it
    // in QVERIFY, so a desktop that refuses activation stops the test here and not later at a
    // puzzling focus or key comparison.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Gives a whole day number without a time of day; tests add a fraction for the time, for example
// 0.75 for 18:00.
platform::TDateTime day(int y, int m, int d)
{
    return FromQDate(QDate(y, m, d));
}

} // namespace

// QTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// is called first to fill the table, and its partner then runs once for each row, so both must be
// declared here under matching names.
class ComponentsTest : public QObject
{
    Q_OBJECT
private slots:
    void maskEditTextFollowsTheMask_data();
    void maskEditTextFollowsTheMask();
    void maskEditProgramChangesRunTheChangeEvent();
    void maskEditClickIntoEmptyStartsAtFirstPosition_data();
    void maskEditClickIntoEmptyStartsAtFirstPosition();
    void dateEditClickIntoEmptyStartsAtFirstDigit();
    void spinEditMayBeEmptyAndTakesTypedWeeks();
    void spinEditKeyHookSwallowsMinus();
    void spinEditProgramChangesRunTheChangeEvent();
    void spinEditTellsTheUsersChangesFromTheProgramsOnes();
    void dateEditIsEmptyWithoutDigits();
    void dateEditDateChangeRunsForProgramAndUser();
    void dateEditCheckValidDate_data();
    void dateEditCheckValidDate();
    void dateEditColoursValidDates();
    void selectFirstControlFocusesASpinEdit();
};

// The masks have three parts: the pattern, then 0 or 1 for whether text() keeps the literals, then
// the character shown for an unfilled position. The column "text" is compared with text() and
// "shown" with displayText().
void ComponentsTest::maskEditTextFollowsTheMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The third position stays unfilled: it is shown as a blank, but text() leaves it out.
    QTest::newRow("region code") << "999;0; "
                                 << "12"
                                 << "12"
                                 << "12 ";
    // The refused letter takes no position, so the 2 lands right behind the 1.
    QTest::newRow("region code refuses letters") << "999;0; "
                                                 << "1a2"
                                                 << "12"
                                                 << "12 ";
    QTest::newRow("branch code upper-cased") << ">aaaa;0; "
                                             << "ab1"
                                             << "AB1"
                                             << "AB1 ";
    // The 14 digits come back bare because the middle part is 0, while the display inserts dots,
    // slash and dash.
    QTest::newRow("company number without literals") << "99.999.999/9999-99;0;_"
                                                     << "12345678000190"
                                                     << "12345678000190"
                                                     << "12.345.678/0001-90";
    // With 1 in the middle part the literals belong to the text: six digits typed, eight
    // characters returned.
    QTest::newRow("literals kept") << "99.999-9;1;_"
                                   << "123456"
                                   << "12.345-6"
                                   << "12.345-6";
    QTest::newRow("no mask") << ""
                             << "a-1"
                             << "a-1"
                             << "a-1";
}

// Focus arrives with the Tab reason, so typing starts without a mouse click placing the cursor;
// the click path has its own test.
void ComponentsTest::maskEditTextFollowsTheMask()
{
    QFETCH(QString, mask);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget window;
    auto* edit = new TMaskEdit(&window);
    edit->setEditMask(mask);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->displayText(), shown);
}

// Works on an edit that is never shown: the change event must not depend on focus or visibility.
// The handler reads text() itself, so the new text has to be in place before the event runs.
void ComponentsTest::maskEditProgramChangesRunTheChangeEvent()
{
    TMaskEdit edit;
    edit.setEditMask(QStringLiteral("999;0; "));
    QStringList seen;
    HostEvents::onChange(&edit, [&] { seen << edit.text(); });
    edit.setText(QStringLiteral("1"));
    edit.setText(QStringLiteral("001"));
    edit.setText(QStringLiteral("001")); // same text: no change
    edit.clear();
    QCOMPARE(seen, (QStringList{"1", "001", ""}));
    // After clear() the mask must still be in force and the earlier text must be accepted again.
    edit.setText(QStringLiteral("001"));
    QCOMPARE(edit.displayText(), QStringLiteral("001"));
}

// The typed text fills the mask in the rows that start empty, so a cursor that started further
// right would lose characters and the comparison would fail.
void ComponentsTest::maskEditClickIntoEmptyStartsAtFirstPosition_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("before"); // stored text before the click
    QTest::addColumn<double>("where");   // click position, as a share of the edit's width
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("branch, click in the middle") << ">aaaa;0; "
                                                 << "" << 0.5 << "0004"
                                                 << "0004";
    QTest::newRow("branch, click at the right end") << ">aaaa;0; "
                                                    << "" << 0.95 << "0004"
                                                    << "0004";
    QTest::newRow("region, click at the right end") << "999;0; "
                                                    << "" << 0.95 << "003"
                                                    << "003";
    QTest::newRow("product code, click after the dots") << "99.99.9999;0;_"
                                                        << "" << 0.7 << "01060151"
                                                        << "01060151";
    // An edit that holds characters keeps the cursor where the click lands.
    QTest::newRow("region holding 12, click at the right end") << "999;0; "
                                                               << "12" << 0.95 << "3"
                                                               << "12";
}

// With "12" already stored, a click at the right end leaves the cursor behind the last of the
// three positions; the typed 3 finds no place and the text stays "12". In an empty edit the same
// click must start at the first position.
void ComponentsTest::maskEditClickIntoEmptyStartsAtFirstPosition()
{
    QFETCH(QString, mask);
    QFETCH(QString, before);
    QFETCH(double, where);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* edit = new TMaskEdit(&window);
    edit->setEditMask(mask);
    edit->setText(before);
    // A fixed width of 120 makes the click shares predictable: 0.5 lands 60 pixels from the left
    // edge.
    edit->setGeometry(10, 40, 120, 24);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus starts elsewhere, so that the click itself brings it into the edit.
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {},
                      QPoint(int(edit->width() * where), edit->height() / 2));
    QVERIFY(edit->hasFocus());
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), text);
}

// The click lands four pixels from the right edge, behind the last digit place. The eight digits
// still have to fill day, month and year from the left, with the slashes supplied by the edit.
void ComponentsTest::dateEditClickIntoEmptyStartsAtFirstDigit()
{
    Form f;
    QVERIFY(f.show());
    f.spin->setFocus();
    QTest::mouseClick(f.date, Qt::LeftButton, {},
                      QPoint(f.date->width() - 4, f.date->height() / 2));
    QVERIFY(f.date->hasFocus());
    QTest::keyClicks(f.date, QStringLiteral("14122026"));
    QCOMPARE(f.date->text(), QStringLiteral("14/12/2026"));
}

void ComponentsTest::spinEditMayBeEmptyAndTakesTypedWeeks()
{
    Form f;
    QVERIFY(f.show());
    QVERIFY(f.spin->isEmpty());
    // An empty spin reports 0 although the minimum is 1, so callers must ask isEmpty() or treat 0
    // as no entry.
    QCOMPARE(f.spin->value(), 0);
    QStringList seen;
    HostEvents::onChange(f.spin, [&] { seen << f.spin->text(); });
    f.spin->setFocus(Qt::TabFocusReason);
    QVERIFY(f.spin->hasInputFocus());
    // Above the maximum is kept for the screen to correct; the length stops at two digits.
    QTest::keyClicks(f.spin, QStringLiteral("605"));
    QCOMPARE(f.spin->text(), QStringLiteral("60"));
    QCOMPARE(f.spin->value(), 60);
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    QVERIFY(f.spin->isEmpty());
    // Two accepted digits and two deletions give four events; the refused 5 gives none.
    QCOMPARE(seen, (QStringList{"6", "60", "6", ""}));
    // From empty, Up leads to the minimum of 1, and Down then stays there instead of going to 0 or
    // back to empty.
    QTest::keyClick(f.spin, Qt::Key_Up);
    QCOMPARE(f.spin->value(), 1);
    QTest::keyClick(f.spin, Qt::Key_Down);
    QCOMPARE(f.spin->value(), 1);
}

void ComponentsTest::spinEditKeyHookSwallowsMinus()
{
    Form f;
    f.spin->setMinValue(-10); // the validator alone would take a sign now
    // Returning false swallows the key before the edit sees it; the 5 passes and is inserted.
    HostEvents::onKeyPress(f.spin, [](QChar& key) { return key != QLatin1Char('-'); });
    QVERIFY(f.show());
    f.spin->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.spin, QStringLiteral("-5"));
    QCOMPARE(f.spin->text(), QStringLiteral("5"));

    // The counter-check: without the hook the same keys give "-5", so it is the hook and not the
    // range that stops the sign above.
    TSpinEdit unhooked;
    unhooked.setMinValue(-10);
    unhooked.show();
    QTest::keyClicks(&unhooked, QStringLiteral("-5"));
    QCOMPARE(unhooked.text(), QStringLiteral("-5"));
}

void ComponentsTest::spinEditProgramChangesRunTheChangeEvent()
{
    TSpinEdit spin;
    spin.setMinValue(1);
    spin.setMaxValue(53);
    int changes = 0;
    HostEvents::onChange(&spin, [&] { ++changes; });
    // A value set by the program is clamped, 60 to 53, whereas a typed 60 is kept.
    spin.setValue(60);
    QCOMPARE(spin.value(), 53);
    spin.setValue(53); // same text: no change
    spin.clear();
    QVERIFY(spin.isEmpty());
    // One change for the clamped value and one for clear().
    QCOMPARE(changes, 2);
}

// Typing 1 behind the 8 gives "81 user"; the handler then sets 50, which runs the event again as
// "50 program" before the outer one returns. The backspaces then leave "5" and an empty text, and
// typing 53 repeats the correction.
void ComponentsTest::spinEditTellsTheUsersChangesFromTheProgramsOnes()
{
    Form f;
    QVERIFY(f.show());
    QStringList seen; // text and who changed it, as the change event saw them
    HostEvents::onChange(f.spin, [&] {
        seen << f.spin->text() + (f.spin->changedByUser() ? QStringLiteral(" user")
                                                          : QStringLiteral(" program"));
        // The nested event sees 50, which is not above the limit, so the recursion ends after one
        // step.
        if (f.spin->value() > 50) {
            f.spin->setValue(50); // a handler's own correction, nested in the user's change
        }
    });
    f.spin->setFocus();
    f.spin->setValue(7); // the program, with the focus on the spin
    QTest::keyClick(f.spin, Qt::Key_Up);
    // Puts the cursor behind the 8, so that the next digit makes 81.
    QTest::keyClick(f.spin, Qt::Key_End);
    QTest::keyClicks(f.spin, QStringLiteral("1"));
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    QTest::keyClicks(f.spin, QStringLiteral("53"));
    QCOMPARE(seen, QStringList({"7 program", "8 user", "81 user", "50 program", "5 user", " user",
                                "5 user", "53 user", "50 program"}));
    // The mark must be gone once the user's change is over, even when a program change was nested
    // in it.
    QVERIFY(!f.spin->changedByUser());
}

void ComponentsTest::dateEditIsEmptyWithoutDigits()
{
    Form f;
    QVERIFY(f.show());
    QCOMPARE(f.date->text(), QString());
    QCOMPARE(f.date->GetDate(), 0.0);
    QVERIFY(!f.date->IsDateValid());
    // The added 0.75 stands for 18:00 and must be dropped, or comparisons with whole days would
    // fail.
    f.date->SetDate(day(2026, 12, 18) + 0.75);
    QCOMPARE(f.date->text(), QStringLiteral("18/12/2026"));
    QCOMPARE(f.date->GetDate(), day(2026, 12, 18)); // no time of day
    QCOMPARE(f.date->weekdayName(), QStringLiteral("Sexta"));
    // Day 0 means no date: it empties the edit and is not shown as 30/12/1899.
    f.date->SetDate(0);
    QCOMPARE(f.date->text(), QString());

    f.date->setFocus(Qt::TabFocusReason);
    // One digit is enough for text() to return the whole mask with its blanks, while the date
    // stays 0 until it is complete.
    QTest::keyClicks(f.date, QStringLiteral("1"));
    QCOMPARE(f.date->text(), QStringLiteral("1_/__/____"));
    QCOMPARE(f.date->GetDate(), 0.0);
}

// Two events are compared: onChange runs when the date value changes, OnTextChange when the text
// does. Deleting gives 0.0, the first seven digits leave it at 0.0 without an event, and the
// eighth gives 5 January.
void ComponentsTest::dateEditDateChangeRunsForProgramAndUser()
{
    Form f;
    QVERIFY(f.show());
    QList<platform::TDateTime> dates;
    int textChanges = 0;
    HostEvents::onChange(f.date, [&] { dates << f.date->GetDate(); });
    f.date->OnTextChange.add([&] { ++textChanges; });

    f.date->SetDate(day(2026, 1, 4));
    f.date->SetDate(day(2026, 1, 4)); // same date: no change
    QCOMPARE(dates, (QList<platform::TDateTime>{day(2026, 1, 4)}));

    // The user retypes it: the date goes away with the first digit and comes with the last one.
    f.date->setFocus(Qt::TabFocusReason);
    f.date->selectAll();
    QTest::keyClick(f.date, Qt::Key_Delete);
    QTest::keyClicks(f.date, QStringLiteral("05012026"));
    QCOMPARE(f.date->text(), QStringLiteral("05/01/2026"));
    QCOMPARE(dates, (QList<platform::TDateTime>{day(2026, 1, 4), 0.0, day(2026, 1, 5)}));
    // Every keystroke changes the text, also those that leave the date as it was.
    QVERIFY(textChanges >= 1 + 1 + 8);
}

// An empty message means that leaving the edit must succeed. An empty edit counts as acceptable,
// and 29022028 is valid because 2028 is a leap year.
void ComponentsTest::dateEditCheckValidDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such day") << "31022026"
                                 << "Data inválida: 31/02/2026. Informe a data no formato "
                                    "dd/mm/aaaa.";
    QTest::newRow("incomplete") << "1012"
                                << "Data inválida: 10/12/____. Informe a data no formato "
                                   "dd/mm/aaaa.";
    QTest::newRow("valid") << "29022028"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

// The check hangs on the exit event, so moving the focus away triggers it. A bad date must show
// its message and bring the focus back.
void ComponentsTest::dateEditCheckValidDate()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    RecordingUi ui;
    Form f;
    HostEvents::onExit(f.date, [&] { f.date->CheckValidDate(); });
    QVERIFY(f.show());
    f.date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(f.date, typed);
    f.other->setFocus(Qt::TabFocusReason);
    if (message.isEmpty()) {
        QCOMPARE(ui.messages, QStringList());
        QCOMPARE(QApplication::focusWidget(), f.other);
    } else {
        // Exactly one message: returning the focus must not run the check a second time.
        QCOMPARE(ui.messages, QStringList{message});
        QCOMPARE(QApplication::focusWidget(), f.date);
    }
}

// A date with its eight digits filled in is not enough for the colour: 31/02/2026 keeps the normal
// text colour, 28/02/2026 gets the blue one.
void ComponentsTest::dateEditColoursValidDates()
{
    TDateEditPlus date;
    const QColor normal = date.palette().color(QPalette::Text);
    date.setValidDateColor(Qt::blue);
    date.setText(QStringLiteral("31/02/2026"));
    QCOMPARE(date.palette().color(QPalette::Text), normal);
    date.setText(QStringLiteral("28/02/2026"));
    QCOMPARE(date.palette().color(QPalette::Text), QColor(Qt::blue));
}

void ComponentsTest::selectFirstControlFocusesASpinEdit()
{
    Form f;
    QVERIFY(f.show());
    // The focus starts on the last control, so finding it on the spin afterwards proves that the
    // call moved it.
    f.other->setFocus(Qt::TabFocusReason);
    QVERIFY(Consiste::SelectFirstControl(&f.window));
    QVERIFY(f.spin->hasInputFocus());
}

// Supplies main() with the QApplication that widgets need.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
