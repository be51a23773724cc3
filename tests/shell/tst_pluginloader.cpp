// The shell's loader against the real module and modules broken on purpose, and what the main
// window shows when the module cannot open its screen.
#include "hostapplication.h"
#include "mainwindow.h"
#include "pluginloader.h"
#include "recordinguiservice.h"
#include "serverfixture.h"

#include <QLabel>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using pricelisttest::RecordingUiService;

namespace {

// Loads the real module and several fixture libraries through PluginLoader, then checks state,
// error text and launch result, and how MainWindow passes failures on to the user. Data rows name
// a library and its expected outcome; the window tests use fixtures that fail at launch or at load
// and count the messages caught by RecordingUiService. A server fixture started once serves the
// real module. Since the host application is a process-wide instance, cleanup resets it after each
// row.
QString fixture(const char* name)
{
    return QStringLiteral(SUP_FIXTURE_DIR "/lib%1.so").arg(QString::fromLatin1(name));
}

} // namespace

// QtTest keeps table values as QVariant, so the enum has to be a declared metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(PluginLoader::State)

class PluginLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The real module's screen asks the application server and the host database.
        m_server = std::make_unique<pricelisttest::ServerFixture>(QStringLiteral("2026-12-16"));
        // The server has to be up before its session is set; a failure here stops the whole run
        // with the server's own error text instead of a puzzling launch failure later.
        QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
        m_server->useForSession(QStringLiteral("0001"));
    }
    void cleanup();

    void loads_data();
    void loads();
    void windowReportsLaunchFailure_data();
    void windowReportsLaunchFailure();
    void windowReportsModuleThatFailedToLoad();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<pricelisttest::ServerFixture> m_server;
};

// Runs after each row, when the test function's local windows are already destroyed. The shared
// instance must then let go of the MDI area and main window, or the next row would start with
// pointers to dead objects. Unsetting the variable keeps one row's result code from reaching the
// next fixture launch.
void PluginLoaderTest::cleanup()
{
    THostApplication::instance().destroyScreens();
    THostApplication::instance().setMdiArea(nullptr);
    THostApplication::instance().setMainWindow(nullptr);
    qunsetenv("SUP_FIXTURE_RESULT");
}

void PluginLoaderTest::loads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<PluginLoader::State>("state");
    QTest::addColumn<QString>("reason"); // part of errorString()
    QTest::addColumn<int>("launchCode");
    QTest::addColumn<QString>("launchMessage");

    // A file that exists but holds plain text, so the row gets past the "not found" case and fails
    // in the library loading itself.
    const QString notLibrary = m_dir.filePath(QStringLiteral("libtexto.so"));
    QFile file(notLibrary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("isto não é uma biblioteca\n");
    file.close();

    QTest::newRow("real module") << QStringLiteral(SUP_PLUGIN_FILE)
                                 << PluginLoader::State::Initialized << QString() << int(SUP_OK)
                                 << QString();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("libnada.so"))
                                  << PluginLoader::State::Failed
                                  << QStringLiteral("Módulo não encontrado") << int(SUP_NOT_READY)
                                  << QStringLiteral("Módulo não encontrado");
    QTest::newRow("not a library")
        << notLibrary << PluginLoader::State::Failed << QStringLiteral("não pôde ser carregado")
        << int(SUP_NOT_READY) << QStringLiteral("não pôde ser carregado");
    QTest::newRow("no IniProc") << fixture("fixture_noentry") << PluginLoader::State::Failed
                                << QStringLiteral("ponto de entrada IniProc") << int(SUP_NOT_READY)
                                << QStringLiteral("IniProc");
    // The fixture's own start-up message has to come through twice: in errorString() after the
    // load, and in the message of the launch attempted afterwards.
    QTest::newRow("start-up fails")
        << fixture("fixture_initfails") << PluginLoader::State::Failed
        << QStringLiteral("Unidade de teste não inicializou.") << int(SUP_NOT_READY)
        << QStringLiteral("Unidade de teste não inicializou.");
    // Load and launch are judged separately: this module initialises without error, and only the
    // launch returns SUP_FAILED with a message.
    QTest::newRow("launch fails") << fixture("fixture_failing") << PluginLoader::State::Initialized
                                  << QString() << int(SUP_FAILED)
                                  << QStringLiteral("Servidor de aplicação indisponível");
}

void PluginLoaderTest::loads()
{
    QFETCH(QString, path);
    QFETCH(PluginLoader::State, state);
    QFETCH(QString, reason);
    QFETCH(int, launchCode);
    QFETCH(QString, launchMessage);

    PluginLoader loader;
    // The return value must agree with the state: true for Initialized, false for the rows
    // expecting Failed.
    QCOMPARE(loader.load(path), state == PluginLoader::State::Initialized);
    QCOMPARE(loader.state(), state);
    if (reason.isEmpty()) {
        QVERIFY(loader.errorString().isEmpty());
    } else {
        QVERIFY2(loader.errorString().contains(reason), qPrintable(loader.errorString()));
    }
    // Launched even when the load failed. The loader must then answer SUP_NOT_READY and repeat the
    // load's reason, so a caller can show the message without looking at the state first.
    const PluginLoader::LaunchResult launched = loader.launch("IniProc");
    QCOMPARE(launched.code, launchCode);
    QVERIFY2(launched.message.contains(launchMessage), qPrintable(launched.message));

    // Finalising takes an initialised module back to Loaded, while a failed loader stays Failed.
    // The failed launch in the last row doesn't change this: it still ends as Loaded.
    loader.finalize();
    QCOMPARE(loader.state(), state == PluginLoader::State::Initialized
                                 ? PluginLoader::State::Loaded
                                 : PluginLoader::State::Failed);
}

void PluginLoaderTest::windowReportsLaunchFailure_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("messagesShown");

    // Both codes mean that no screen opened, but they differ in who tells the user. SUP_FAILED
    // expects one message from the shell; SUP_ABORTED expects none, as a second one would repeat
    // the module's.
    QTest::newRow("failed: the shell shows why") << int(SUP_FAILED) << 1;
    QTest::newRow("aborted: the module already showed it") << int(SUP_ABORTED) << 0;
}

void PluginLoaderTest::windowReportsLaunchFailure()
{
    QFETCH(int, code);
    QFETCH(int, messagesShown);
    // Set before the fixture is loaded, so the code is in place whenever the fixture reads it.
    qputenv("SUP_FIXTURE_RESULT", QByteArray::number(code));
    RecordingUiService ui;
    PluginLoader loader;
    QVERIFY(loader.load(fixture("fixture_failing")));
    MainWindow window(loader);
    THostApplication::instance().setMdiArea(window.mdiArea());
    window.show();

    // Looked up by object name, so renaming the action breaks this test even if the menu looks the
    // same.
    QAction* action = window.findChild<QAction*>(QStringLiteral("actConsListPrec"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Consulta Lista de Preço - Online (SUP03000)"));
    action->trigger();
    QCOMPARE(ui.messages.size(), messagesShown);
    if (messagesShown > 0) {
        QVERIFY(ui.messages.first().contains(QStringLiteral("Servidor de aplicação indisponível")));
    }
    // A launch that failed must not leave an empty subwindow behind, whichever code it returned.
    QVERIFY(window.mdiArea()->subWindowList().isEmpty());
}

void PluginLoaderTest::windowReportsModuleThatFailedToLoad()
{
    RecordingUiService ui;
    PluginLoader loader;
    QVERIFY(!loader.load(fixture("fixture_noentry")));
    MainWindow window(loader);
    // The window is never shown here, so the status is refreshed explicitly before the label is
    // read.
    window.updateStatus();
    auto* module = window.findChild<QLabel*>(QStringLiteral("lblModulo"));
    QVERIFY(module);
    QCOMPARE(module->text(), QStringLiteral("Módulo: falhou"));
    QVERIFY(module->toolTip().contains(QStringLiteral("IniProc")));

    // Opening must be refused with a single message that carries the loader's reason; the label
    // itself says only that the module failed and leaves the detail to its tooltip.
    QVERIFY(!window.openConsultation());
    QCOMPARE(ui.messages.size(), 1);
    QVERIFY(ui.messages.first().contains(QStringLiteral("IniProc")));
}

QTEST_MAIN(PluginLoaderTest)
#include "tst_pluginloader.moc"
