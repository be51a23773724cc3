// The shell's main window on displays of several sizes, and what it keeps of itself in the user's
// settings file between sessions.
#include "hostapplication.h"
#include "mainwindow.h"
#include "pluginloader.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

//! A screen that refuses to close while it holds unsaved work, as the consultation screen does
//! after its buyer answers Cancelar.
class ScreenWithWork : public QWidget
{
public:
    // Decides the answer to the next close request; the test clears it to stand for work that has
    // been saved.
    bool unsaved = true;
    // Counts close requests, refused ones included, so a test can tell that the screen was asked
    // exactly once per attempt.
    int asked = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++asked;
        // A close event left unaccepted makes QWidget::close() return false and keeps the widget
        // open.
        event->setAccepted(!unsaved);
    }
};

// Qt Test runs init() and cleanup() around each test function and each data row; a slot ending in
// _data supplies the rows for the slot of the same name.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Gives each row its own settings file, so geometry saved by one cannot change how the next
    // one opens. The "maximised" row of nextSessionOpensAsTheUserLeftIt, for example, uses
    // "nextSessionOpensAsTheUserLeftIt maximised.ini". Functions without rows have a null tag,
    // replaced here by an empty one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settingsFile =
            m_dir.filePath(QStringLiteral("%1 %2.ini")
                               .arg(QTest::currentTestFunction(),
                                    QTest::currentDataTag() ? QTest::currentDataTag() : ""));
        THostApplication::instance().setSettingsFile(m_settingsFile);
    }
    // The host is a single instance shared by all tests, so the path must not carry over.
    void cleanup() { THostApplication::instance().setSettingsFile(QString()); }

    // The last two rows have origins other than (0, 0): a window placed at y = 10 would miss the
    // area that starts at y = 32, and one placed at x = 100 would miss the display that starts at
    // x = 1920.
    void opensWithinTheDisplay_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("1366 x 768: maximised") << QRect(0, 0, 1366, 768) << true;
        QTest::newRow("1280 x 720: maximised") << QRect(0, 0, 1280, 720) << true;
        QTest::newRow("1920 x 1080 less a panel") << QRect(0, 32, 1920, 1048) << false;
        QTest::newRow("second display") << QRect(1920, 0, 1600, 900) << false;
    }
    void opensWithinTheDisplay()
    {
        QFETCH(QRect, available);
        QFETCH(bool, maximised);
        PluginLoader plugin;
        MainWindow window(plugin);
        window.showWithin(available);
        QCOMPARE(window.isMaximized(), maximised);
        if (!maximised) {
            QCOMPARE(window.size(), MainWindow::kDefaultSize);
            QVERIFY2(available.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                           .arg(window.x())
                                                                           .arg(window.y())
                                                                           .arg(window.width())
                                                                           .arg(window.height())));
        }
    }

    void nextSessionOpensAsTheUserLeftIt_data()
    {
        QTest::addColumn<bool>("leftMaximised");
        QTest::newRow("moved and resized") << false;
        QTest::newRow("maximised") << true;
    }
    void nextSessionOpensAsTheUserLeftIt()
    {
        QFETCH(bool, leftMaximised);
        const QRect large(0, 0, 1920, 1080);
        const QRect left(40, 30, 700, 500); // inside the test's own (offscreen) display
        {
            // This scope ends the first session: its window is destroyed before the second one is
            // built.
            PluginLoader plugin;
            MainWindow window(plugin);
            window.showWithin(large);
            window.setGeometry(left);
            if (leftMaximised) {
                // Maximising comes after setGeometry(), so both rows go through the same move
                // first.
                window.showMaximized();
            }
            window.close();
        }
        // The next session reads the file anew.
        THostApplication::instance().setSettingsFile(m_settingsFile);
        // Reads the file by its path, apart from the host, so a geometry that was never written
        // fails here and not in the comparisons below.
        QVERIFY(QSettings(m_settingsFile, QSettings::IniFormat).contains("window/geometry"));
        PluginLoader plugin;
        MainWindow window(plugin);
        window.showWithin(large);
        QCOMPARE(window.isMaximized(), leftMaximised);
        if (!leftMaximised) {
            QCOMPARE(window.geometry(), left);
        }
    }

    void leavingTheShellClosesEveryScreenFirst()
    {
        PluginLoader plugin;
        MainWindow window(plugin);
        window.showWithin(QRect(0, 0, 1366, 768));
        THostApplication& host = THostApplication::instance();
        host.setMdiArea(window.mdiArea()); // as the shell does
        // QPointer turns null if the screen is deleted, which lets the check after the refused
        // close prove that it survived.
        QPointer<ScreenWithWork> screen = new ScreenWithWork;
        host.showChild(screen);
        QCOMPARE(window.mdiArea()->subWindowList().size(), qsizetype(1));

        // The screen's refusal has to reach the main window: its own close() fails and both stay
        // visible.
        QVERIFY(!window.close());
        QCOMPARE(screen->asked, 1);
        QVERIFY(window.isVisible());
        QVERIFY(screen && screen->isVisible());

        screen->unsaved = false;
        QVERIFY(window.close());
        QCOMPARE(screen->asked, 2);
        QVERIFY(!window.isVisible());
        // The host outlives this local window, so it must let go of the area before the window is
        // destroyed.
        host.setMdiArea(nullptr);
    }

private:
    // One directory serves the whole run and is removed with the test object.
    QTemporaryDir m_dir;
    QString m_settingsFile;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
