// The real hostshell executable run as a user runs it: help, no display, screenshots with the
// real module, and what it says when a part is missing or broken.
#include "serverfixture.h"

#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// The defaults stand for a run that did not start or did not finish: -1 is none of the exit codes
// the tests expect.
struct Run
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Blocks until the shell ends, for 60 seconds at most; then it is killed and the empty Run makes
// the caller's exit code check fail.
Run runShell(const QStringList& args, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(SUP_HOSTSHELL), args);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    Run run;
    // exitCode() means nothing after a crash, so -2 marks one and cannot pass for an expected
    // code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Written to the token file and then searched for in the output of each screenshot run, where it
// must not appear.
const char* const kToken = "segredo-de-teste-4f2a91";

} // namespace

class HostShellTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpListsTheOptions();
    void refusesToStartWithoutDisplay();
    void screenshot_data();
    void screenshot();

private:
    QProcessEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_db;
    QString m_demoDb; // made by appserver --init-demo; empty when the server is not built
    QString m_token;
    std::unique_ptr<pricelisttest::ServerFixture> m_server; //!< what the real screen opens on
};

void HostShellTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Started once for the suite. initTestCase runs before the data functions, so screenshot_data
    // can already use its port and database.
    m_server = std::make_unique<pricelisttest::ServerFixture>(QStringLiteral("2026-12-16"));
    QVERIFY2(m_server->ok(), qPrintable(m_server->error()));
    m_env = QProcessEnvironment::systemEnvironment();
    // A configuration folder of its own keeps the settings of whoever runs the tests out of the
    // results.
    m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    // An inherited value such as offscreen would give the shell a platform that needs no display,
    // and the run without one would not be refused.
    m_env.remove("QT_QPA_PLATFORM");

    m_db = m_dir.filePath("host.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "setup");
        db.setDatabaseName(m_db);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE FILIAL (CDFILIAL TEXT PRIMARY KEY, DTPROCFILIAL TEXT)"));
        QVERIFY(q.exec("INSERT INTO FILIAL VALUES ('0001', '2026-12-18')"));
    }
    QSqlDatabase::removeDatabase("setup");

#ifdef SUP_APPSERVER
    // Set only when the build names an appserver; otherwise it stays empty and screenshot_data
    // leaves out the row that needs it.
    m_demoDb = m_dir.filePath("demo.sqlite");
    QProcess init;
    init.start(QStringLiteral(SUP_APPSERVER), {"--db", "sqlite:" + m_demoDb, "--init-demo"});
    QVERIFY(init.waitForFinished(120000));
    QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());
#endif

    m_token = m_dir.filePath("token");
    // The file is closed when this local object goes out of scope, which also flushes the token
    // before any shell reads it.
    QFile token(m_token);
    QVERIFY(token.open(QIODevice::WriteOnly));
    token.write(kToken);
}

void HostShellTest::helpListsTheOptions()
{
    const Run run = runShell({"--help"}, m_env);
    QCOMPARE(run.exitCode, 0);
    for (const char* option : {"--branch", "--branch-mode", "--server", "--token-file", "--db",
                               "--product-picture", "--plugin", "--screenshot", "--config"}) {
        QVERIFY2(run.output.contains(QLatin1String(option)), option);
    }
}

void HostShellTest::refusesToStartWithoutDisplay()
{
    QProcessEnvironment env = m_env;
    // Both variables have to go: with either one left, the shell could still find an X11 or
    // Wayland display.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The database given here exists and has a branch, so a missing database cannot be the cause
    // of the refusal.
    const Run run = runShell({"--db", "sqlite:" + m_db}, env);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.output.contains("nenhuma tela gráfica"), qPrintable(run.output));
    QVERIFY(run.output.contains("xvfb-run -a build/bin/hostshell"));
    QVERIFY(run.output.contains("--screenshot"));
}

void HostShellTest::screenshot_data()
{
    QTest::addColumn<QStringList>("args");
    // In these rows 0 is a screenshot taken, 1 a bad token file or server address, and 3 a
    // database or module that could not be opened or launched.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("said"); // part of the output; empty: nothing in particular

    // For rows that fail at the module: they need no application server, so the address need not
    // answer.
    const QStringList session{"--branch",    "0001",         "--server",
                              "127.0.0.1:1", "--token-file", m_token};
    // The real consultation screen opens only with its application server and host database.
    const QStringList served{"--branch",     "0001",
                             "--server",     QStringLiteral("127.0.0.1:%1").arg(m_server->port()),
                             "--token-file", m_token};
    QTest::newRow("real module") << served + QStringList{"--db", m_server->database()} << 0 << true
                                 << QString();
    if (!m_demoDb.isEmpty()) {
        QTest::newRow("demo database of appserver")
            << served + QStringList{"--db", "sqlite:" + m_demoDb} << 0 << true << QString();
    }
    QTest::newRow("database missing")
        << served + QStringList{"--db", "sqlite:" + m_dir.filePath("nada.sqlite")} << 3 << false
        << "Banco de dados não encontrado";
    QTest::newRow("database server not answering")
        << served + QStringList{"--db", "host=127.0.0.1 port=1 dbname=x connect_timeout=2"} << 3
        << false << "Não foi possível abrir o banco de dados";
    QTest::newRow("module missing")
        << session + QStringList{"--plugin", m_dir.filePath("libnada.so")} << 3 << false
        << "Módulo não encontrado";
    // The fixture loads and exports Initialize and Finalize, so the message has to name the entry
    // that is absent.
    QTest::newRow("module without IniProc")
        << session + QStringList{"--plugin", SUP_FIXTURE_DIR "/libfixture_noentry.so"} << 3 << false
        << "IniProc";
    // The expected text is the one the fixture's IniProc writes to its buffer, so the row also
    // checks that a module's own message reaches the user.
    QTest::newRow("launch fails") << session + QStringList{"--plugin",
                                                           SUP_FIXTURE_DIR "/libfixture_failing.so"}
                                  << 3 << false << "Servidor de aplicação indisponível";
    QTest::newRow("token file missing") << QStringList{"--token-file", m_dir.filePath("sem-token")}
                                        << 1 << false << "arquivo de token";
    QTest::newRow("bad server address")
        << QStringList{"--server", "semporta"} << 1 << false << "Endereço de servidor inválido";
}

void HostShellTest::screenshot()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, image);
    QFETCH(QString, said);

    // Named after the data row, so an image left by an earlier row cannot satisfy or break the
    // check that the file exists.
    const QString png = m_dir.filePath(QStringLiteral("%1.png").arg(QTest::currentDataTag()));
    const Run run = runShell(args + QStringList{"--screenshot", png}, m_env);
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output)));
    // Every string contains the empty one, so this proves nothing for the rows without a text; the
    // next check covers them by refusing any "erro:" line.
    QVERIFY2(run.output.contains(said), qPrintable(run.output));
    if (said.isEmpty()) {
        QVERIFY2(!run.output.contains("erro:"), qPrintable(run.output));
    }
    QVERIFY(!run.output.contains(QLatin1String(kToken)));
    // Works both ways: a failed run must not leave an image behind.
    QCOMPARE(QFileInfo::exists(png), image);
    if (image) {
        const QImage shot(png);
        QVERIFY(!shot.isNull());
        // A lower bound, not an exact size: 827 x 559 passes and so does a larger window, but 826
        // x 559 fails.
        QVERIFY(shot.width() >= 827 && shot.height() >= 559);
    }
}

// The test process needs no display of its own, because the windows belong to the child process
// and QImage reads the file without one.
QTEST_GUILESS_MAIN(HostShellTest)
#include "tst_hostshell.moc"
