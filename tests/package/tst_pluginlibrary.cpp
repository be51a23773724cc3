// The built plug-in as a host sees it: loaded by path, entry points and unit variables resolved
// by their C names, the language file beside the library picked up when the library is attached.
#include "hostapplication.h"
#include "pkg_sup03000_abi.h"
#include "serverfixture.h"

#include <QLibrary>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// The slots build on each other: initTestCase() loads the library once, and the later ones resolve
// symbols from that same loaded copy.
class PluginLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportsEveryEntryPointAndVariable_data();
    void exportsEveryEntryPointAndVariable();
    void opensTheMainScreenWithTheLanguageFile();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    QLibrary m_library;
    std::unique_ptr<pricelisttest::ServerFixture> m_server;
};

void PluginLibraryTest::initTestCase()
{
    // The path comes from the environment, so the test cannot run without a finished build of the
    // library.
    const QString built = qEnvironmentVariable("SUP_PLUGIN");
    QVERIFY2(QFileInfo::exists(built), "SUP_PLUGIN must name the built libPKG_SUP03000.so");
    QVERIFY(m_dir.isValid());
    // Loading a copy from the temporary directory lets the test put its own language file beside
    // the library without touching the build output.
    const QString copy = m_dir.filePath(QStringLiteral("libPKG_SUP03000.so"));
    QVERIFY(QFile::copy(built, copy));
    QFile lang(m_dir.filePath(QStringLiteral("PKG_SUP03000.xx_TEST.lang")));
    QVERIFY(lang.open(QIODevice::WriteOnly));
    lang.write("SUP03000.Caption|Consulta de teste\n");
    lang.close();

    // Must be set before load(), because the language is chosen while the library is being
    // attached.
    qputenv("SUP03000_LANG", "xx_TEST");
    m_library.setFileName(copy);
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
}

void PluginLibraryTest::exportsEveryEntryPointAndVariable_data()
{
    QTest::addColumn<QString>("symbol");
    for (const char* name :
         {"IniProc", "Cli_sup03000_CriaConsListasPr", "Cli_sup03001_CriaJustAltCot",
          "Cli_sup03002_CriaAltItemCot", "Initialize", "Finalize", "GetPackageInfoTable",
          "frmConsListPrec", "frmJustAltCot", "frmAltItemCot", "boStCriado"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void PluginLibraryTest::exportsEveryEntryPointAndVariable()
{
    QFETCH(QString, symbol);
    // Resolving by plain C name fails if a symbol is hidden or has a mangled C++ name, so this
    // guards the names on which a host depends.
    QVERIFY(m_library.resolve(symbol.toLatin1().constData()));
}

void PluginLibraryTest::opensTheMainScreenWithTheLanguageFile()
{
    // The consultation screen asks the application server and the host database as it opens.
    if (!m_server)
        m_server = std::make_unique<pricelisttest::ServerFixture>(QStringLiteral("2026-12-16"));
    QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
    m_server->useForSession(QStringLiteral("0001"));
    QMainWindow mainWindow;
    auto* area = new QMdiArea(&mainWindow);
    mainWindow.setCentralWidget(area);
    mainWindow.show();
    // The library has to see the same host object as this test; otherwise its screen would not
    // appear in this area.
    THostApplication::instance().setMainWindow(&mainWindow);
    THostApplication::instance().setMdiArea(area);

    auto initialize = reinterpret_cast<TSupEntryPoint>(m_library.resolve("Initialize"));
    auto iniProc = reinterpret_cast<TSupEntryPoint>(m_library.resolve("IniProc"));
    auto finalize = reinterpret_cast<TSupEntryPoint>(m_library.resolve("Finalize"));
    // For a variable, resolve() returns its address. This is therefore a pointer to the form
    // pointer and shows each later change of it.
    auto* screen = reinterpret_cast<void**>(m_library.resolve("frmConsListPrec"));
    QVERIFY(initialize && iniProc && finalize && screen);

    // Starts with some text, so the empty message checked below must have been written by the
    // calls.
    char message[256] = "x";
    QCOMPARE(initialize(message, sizeof message), int(SUP_OK));
    QCOMPARE(iniProc(message, sizeof message), int(SUP_OK));
    QCOMPARE(message, "");
    QVERIFY(*screen);
    QCOMPARE(area->subWindowList().size(), 1);
    QCOMPARE(area->subWindowList().first()->widget()->windowTitle(),
             QStringLiteral("Consulta de teste"));

    THostApplication::instance().destroyScreens();
    // Destroying the screens must also clear the library's own variable, not just remove the
    // window.
    QVERIFY(!*screen);
    QCOMPARE(finalize(message, sizeof message), int(SUP_OK));
    // After Finalize the library is still loaded but refuses to launch, and its message names the
    // call that is needed.
    QCOMPARE(iniProc(message, sizeof message), int(SUP_NOT_READY));
    QVERIFY(QString::fromUtf8(message).contains(QStringLiteral("Initialize")));
    // mainWindow is a local variable, so the host object must forget it before this function
    // returns.
    THostApplication::instance().setMdiArea(nullptr);
    THostApplication::instance().setMainWindow(nullptr);
}

void PluginLibraryTest::cleanupTestCase()
{
    // The library stays mapped until the process ends, as the shell keeps it.
    qunsetenv("SUP03000_LANG");
}

QTEST_MAIN(PluginLibraryTest)
#include "tst_pluginlibrary.moc"
