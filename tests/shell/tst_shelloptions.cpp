// The shell's options: defaults, the settings file, the command line over it, and bad values.
#include "shelloptions.h"

#include <QTemporaryDir>
#include <QtTest>

// Feeds argument lists to parseShellOptions and checks the result: the options when it says Run,
// the message when it says Fail, the text when it says ShowHelp. Values come from built-in
// defaults, then a settings file, then the command line, each overriding the one before. One
// settings file is written at the start for the precedence rows, while the call-limit rows write
// their own. No window is involved, so the tests run without a GUI application.
class ShellOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void helpListsEveryOption();
    void callLimits_data();
    void callLimits();

private:
    QTemporaryDir m_dir;
    QString m_settings;
};

void ShellOptionsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The user's own settings file must not leak into the cases.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    m_settings = m_dir.filePath("hostshell.ini");
    QFile file(m_settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The checked values differ from the defaults, so a key that is not read shows up as a
    // mismatch. The picture is quoted because QSettings takes an unquoted semicolon in an INI file
    // as the start of a comment, and the quotes also keep its trailing space.
    file.write(
        "[session]\nbranch=0002\nbranchMode=on\nproductPicture=\"999.999;0; \"\nmonthlyRate=2\n"
        "[server]\naddress=10.0.0.5:9000\ntokenFile=/run/token\n"
        "[database]\ndb=sqlite:/dados/host.sqlite\n[plugin]\npath=/opt/libPKG.so\n");
}

void ShellOptionsTest::reads_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("branchMode");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("db");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<double>("rate");

    // The plugin path expected here is the second argument that reads() passes to the parser,
    // which serves as the default when neither source names one.
    QTest::newRow("defaults") << QStringList{} << "" << false << "127.0.0.1:8421"
                              << "99.99.9999;0;_"
                              << ""
                              << "/padrao/lib.so" << 1.0;
    // Two forms are easy to break: "::1:7000" has colons inside the host, so the port is what
    // follows the last one, and the rate "1,5" uses a decimal comma and must give 1.5.
    QTest::newRow("command line")
        << QStringList{"--branch",       "0001",      "--branch-mode",     "on",
                       "--server",       "::1:7000",  "--product-picture", "000",
                       "--db",           "sqlite:/x", "--plugin",          "/p.so",
                       "--monthly-rate", "1,5"}
        << "0001" << true << "::1:7000"
        << "000"
        << "sqlite:/x"
        << "/p.so" << 1.5;
    QTest::newRow("settings file")
        << QStringList{"--config", m_settings} << "0002" << true << "10.0.0.5:9000"
        << "999.999;0; "
        << "sqlite:/dados/host.sqlite"
        << "/opt/libPKG.so" << 2.0;
    // Branch, branch mode and server come from the arguments, the rest from the file. "off" over
    // the file's "on" proves that an explicit false also overrides, so the two sources can't
    // simply be combined with an or.
    QTest::newRow("command line over settings")
        << QStringList{"--config",      m_settings, "--branch", "0003",
                       "--branch-mode", "off",      "--server", "127.0.0.1:8500"}
        << "0003" << false << "127.0.0.1:8500"
        << "999.999;0; "
        << "sqlite:/dados/host.sqlite"
        << "/opt/libPKG.so" << 2.0;
}

void ShellOptionsTest::reads()
{
    QFETCH(QStringList, args);
    QFETCH(QString, branch);
    QFETCH(bool, branchMode);
    QFETCH(QString, server);
    QFETCH(QString, picture);
    QFETCH(QString, db);
    QFETCH(QString, plugin);
    QFETCH(double, rate);

    const ShellOptionsResult r =
        parseShellOptions(QStringList{"hostshell"} + args, "/padrao/lib.so");
    // Checked before the options are compared; on failure the parser's own text is printed as the
    // reason.
    QVERIFY2(r.action == ShellOptionsResult::Action::Run, qPrintable(r.text));
    QCOMPARE(r.options.branch, branch);
    QCOMPARE(r.options.branchMode, branchMode);
    // Host and port are stored apart, so they are joined again to compare with the address as
    // written.
    QCOMPARE(QStringLiteral("%1:%2").arg(r.options.serverHost).arg(r.options.serverPort), server);
    QCOMPARE(r.options.productPicture, picture);
    QCOMPARE(r.options.database, db);
    QCOMPARE(r.options.pluginPath, plugin);
    QCOMPARE(r.options.monthlyRate, rate);
}

void ShellOptionsTest::refuses_data()
{
    // Each row pairs one bad argument list with a fragment of the expected message, so the
    // surrounding wording may change freely.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown option") << QStringList{"--filial", "1"} << "filial";
    QTest::newRow("server without port")
        << QStringList{"--server", "localhost"} << "Endereço de servidor inválido";
    // 70000 lies above 65535, the highest TCP port, and gives the same message as an address with
    // no port at all.
    QTest::newRow("port out of range")
        << QStringList{"--server", "h:70000"} << "Endereço de servidor inválido";
    QTest::newRow("branch mode word") << QStringList{"--branch-mode", "talvez"} << "modo filial";
    QTest::newRow("missing settings file")
        << QStringList{"--config", "/nao/existe.ini"} << "Arquivo de configurações não encontrado";
    QTest::newRow("rate not a number")
        << QStringList{"--monthly-rate", "um"} << "Taxa de juros ao mês inválida";
    QTest::newRow("negative rate")
        << QStringList{"--monthly-rate", "-1"} << "Taxa de juros ao mês inválida";
    QTest::newRow("stray argument") << QStringList{"extra"} << "Argumento não reconhecido";
}

void ShellOptionsTest::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const ShellOptionsResult r = parseShellOptions(QStringList{"hostshell"} + args, "/p.so");
    // Neither Run nor ShowHelp will do: a bad value must stop the start-up, not fall back to a
    // default.
    QVERIFY(r.action == ShellOptionsResult::Action::Fail);
    QVERIFY2(r.text.contains(error), qPrintable(r.text));
}

void ShellOptionsTest::helpListsEveryOption()
{
    const ShellOptionsResult r = parseShellOptions({"hostshell", "--help"}, "/p.so");
    QVERIFY(r.action == ShellOptionsResult::Action::ShowHelp);
    QVERIFY(r.text.startsWith(QStringLiteral("Uso: hostshell [opções]")));
    // This list is kept by hand, so a new option is covered only once it is added here. The option
    // is also the failure message, which names the one missing from the help.
    for (const char* option :
         {"--config", "--branch", "--branch-mode", "--server", "--token-file", "--db",
          "--product-picture", "--plugin", "--monthly-rate", "--screenshot", "--help"}) {
        QVERIFY2(r.text.contains(QLatin1String(option)), option);
    }
}

void ShellOptionsTest::callLimits_data()
{
    QTest::addColumn<QByteArray>("server"); // the [server] lines of the settings file
    // Zero can mark a refused row because zero is itself a refused timeout. "answer negative" uses
    // it too, although its bad key is the other one.
    QTest::addColumn<int>("timeout");       // 0: refused
    QTest::addColumn<int>("answerMiB");
    QTest::newRow("defaults") << QByteArray() << 60 << 1024;
    QTest::newRow("set") << QByteArray("callTimeout=5\nmaxAnswerMiB=16\n") << 5 << 16;
    QTest::newRow("timeout zero") << QByteArray("callTimeout=0\n") << 0 << 0;
    QTest::newRow("timeout word") << QByteArray("callTimeout=muito\n") << 0 << 0;
    QTest::newRow("answer negative") << QByteArray("maxAnswerMiB=-1\n") << 0 << 0;
}

void ShellOptionsTest::callLimits()
{
    QFETCH(QByteArray, server);
    QFETCH(int, timeout);
    QFETCH(int, answerMiB);
    const QString path = m_dir.filePath("limits.ini");
    QFile file(path);
    // The rows share one file name, so the old content must go: a callTimeout=0 left from an
    // earlier row would make the next one fail.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[server]\n" + server);
    // Closing flushes the buffered text; the parser opens the file by path and could otherwise
    // find it empty.
    file.close();
    const ShellOptionsResult r = parseShellOptions({"hostshell", "--config", path}, "/p.so");
    if (timeout == 0) {
        QVERIFY(r.action == ShellOptionsResult::Action::Fail);
        // The prefix stops at "server/", so it fits a complaint about either of the two keys.
        QVERIFY2(r.text.startsWith(QStringLiteral("Valor inválido para server/")),
                 qPrintable(r.text));
        // A refused file leaves no limits to compare, so the row ends here.
        return;
    }
    QVERIFY2(r.action == ShellOptionsResult::Action::Run, qPrintable(r.text));
    QCOMPARE(r.options.callTimeoutSeconds, timeout);
    QCOMPARE(r.options.maxAnswerMiB, answerMiB);
}

QTEST_GUILESS_MAIN(ShellOptionsTest)
#include "tst_shelloptions.moc"
