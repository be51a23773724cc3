// The shell's host database: opening the shared connection and the processing date of a branch,
// on a real SQLite file and, when SUP_TEST_PG names one, a real PostgreSQL.
#include "datetime.h"
#include "dtmdbgeral.h"
#include "errors.h"
#include "hostdatabase.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The SQLite file is filled once, and the cases only read it. The shared connection belongs to one
// data row at a time: the row opens it and cleanup closes it.
class HostDatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after every data row, even a failed one, so the cases that expect no connection do not
    // inherit one.
    void cleanup() { HostDatabase::close(); }

    void sqliteProcessingDate_data();
    void sqliteProcessingDate();
    void openFails_data();
    void openFails();
    void noDatabaseGivesAMessage();
    void postgresProcessingDate();

private:
    QString m_sqlite;
    QTemporaryDir m_dir;
};

void HostDatabaseTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_sqlite = m_dir.filePath(QStringLiteral("host.sqlite"));
    {
        // The inner block ends the life of db and q before removeDatabase, which must not be
        // called while a connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "setup");
        db.setDatabaseName(m_sqlite);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE FILIAL (CDFILIAL TEXT PRIMARY KEY, DTPROCFILIAL TEXT)"));
        // One branch for each kind of stored value: a date, NULL, text that is no date, and a date
        // with a time.
        QVERIFY(q.exec("INSERT INTO FILIAL VALUES ('0001', '2026-12-18'), ('0002', NULL), "
                       "('0003', 'amanhã'), ('0004', '2024-02-29 00:00:00')"));
    }
    QSqlDatabase::removeDatabase("setup");
}

void HostDatabaseTest::sqliteProcessingDate_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<double>("date");   // 0: an error is expected
    QTest::addColumn<QString>("error"); // part of the error's text

    QTest::newRow("date") << "0001" << platform::EncodeDate(2026, 12, 18) << QString();
    QTest::newRow("date with time") << "0004" << platform::EncodeDate(2024, 2, 29) << QString();
    QTest::newRow("no date") << "0002" << 0.0 << "sem data de processamento";
    QTest::newRow("not a date") << "0003" << 0.0 << "sem data de processamento";
    QTest::newRow("unknown branch") << "9999" << 0.0 << "Filial 9999 não cadastrada";
    // Pasted into the SQL text, this code would read CDFILIAL = '0001' OR '1'='1' and match every
    // branch. The expected error shows that it is compared as a plain value.
    QTest::newRow("quote in code") << "0001' OR '1'='1" << 0.0 << "não cadastrada";
}

void HostDatabaseTest::sqliteProcessingDate()
{
    QFETCH(QString, branch);
    QFETCH(double, date);
    QFETCH(QString, error);
    QString openError;
    QVERIFY2(HostDatabase::open("sqlite:" + m_sqlite, &openError), qPrintable(openError));
    // The false keeps database() from opening the connection itself, so isOpen reports what
    // HostDatabase::open did.
    QVERIFY(QSqlDatabase::database(dtmDBGeral::connectionName(), false).isOpen());
    try {
        QCOMPARE(HostDatabase::processingDate(branch), date);
        // Catches a missing exception in the error rows: if branch 0002 returned 0, it would equal
        // the expected 0.0 and pass the comparison above.
        QVERIFY(error.isEmpty());
    } catch (const platform::EPlatformError& e) {
        QVERIFY2(!error.isEmpty(), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
    }
}

void HostDatabaseTest::openFails_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing SQLite file")
        << "sqlite:" + m_dir.filePath("nada.sqlite") << "Banco de dados não encontrado";
    // A target without the sqlite: prefix is a PostgreSQL connection string. Nothing is expected
    // to listen on port 1, and connect_timeout bounds the wait.
    QTest::newRow("PostgreSQL not answering")
        << QStringLiteral("host=127.0.0.1 port=1 dbname=nada connect_timeout=2")
        << "Não foi possível abrir o banco de dados";
}

void HostDatabaseTest::openFails()
{
    QFETCH(QString, target);
    QFETCH(QString, error);
    QString reason;
    QVERIFY(!HostDatabase::open(target, &reason));
    QVERIFY2(reason.contains(error), qPrintable(reason));
    // A failed open must also take the connection's name off Qt's list, not just leave it closed.
    QVERIFY(!QSqlDatabase::contains(dtmDBGeral::connectionName()));
    // SQLite creates a missing file when it opens one, so the absence of the file shows that open
    // refused first.
    QVERIFY(!QFileInfo::exists(m_dir.filePath("nada.sqlite")));
}

void HostDatabaseTest::noDatabaseGivesAMessage()
{
    QVERIFY_THROWS_EXCEPTION(platform::EPlatformError, HostDatabase::processingDate("0001"));
}

void HostDatabaseTest::postgresProcessingDate()
{
    const QString pg = qEnvironmentVariable("SUP_TEST_PG");
    if (pg.isEmpty()) {
        QSKIP("SUP_TEST_PG is not set (scripts/test starts a PostgreSQL and sets it)");
    }
    // The process id keeps runs that share one PostgreSQL server apart.
    const QString schema = QStringLiteral("shell_test_%1").arg(QCoreApplication::applicationPid());
    // Dropped however the test ends, so a failed check leaves nothing behind in the database.
    const auto dropSchema = qScopeGuard([&] {
        // The shared connection goes first, so it no longer uses the schema when it is dropped. IF
        // EXISTS covers a test that ended before creating it.
        HostDatabase::close();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "teardown");
            db.setConnectOptions(pg);
            // A failed drop only warns, so it does not change the result of the test.
            if (!db.open() || !QSqlQuery(db).exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE")) {
                qWarning("dropping schema %s: %s", qPrintable(schema),
                         qPrintable(db.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase("teardown");
    });
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "setup");
        db.setConnectOptions(pg);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE SCHEMA " + schema));
        QVERIFY(q.exec("CREATE TABLE " + schema +
                       ".FILIAL (CDFILIAL VARCHAR(4) PRIMARY KEY, DTPROCFILIAL DATE)"));
        QVERIFY(q.exec("INSERT INTO " + schema + ".FILIAL VALUES ('0001', DATE '2026-12-18')"));
    }
    QSqlDatabase::removeDatabase("setup");

    // Both forms of a connection string: key=value pairs and a URI.
    QHash<QString, QString> parts;
    for (const QString& pair : pg.split(u' ', Qt::SkipEmptyParts)) {
        parts.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    }
    // The search_path setting makes a plain FILIAL resolve to the test's own schema. In the URI
    // the equals sign inside the option's value is written %3D, so that it is not read as a
    // separator.
    const QStringList targets{
        pg + " options='-csearch_path=" + schema + "'",
        QStringLiteral("postgresql://%1@%2:%3/%4")
                .arg(parts["user"], parts["host"], parts["port"], parts["dbname"]) +
            "?options=-csearch_path%3D" + schema,
    };
    for (const QString& target : targets) {
        QString error;
        QVERIFY2(HostDatabase::open(target, &error), qPrintable(target + ": " + error));
        QCOMPARE(HostDatabase::processingDate("0001"), platform::EncodeDate(2026, 12, 18));
        // Only branch 0001 is in this table, so 0002 is an unknown branch here, unlike in the
        // SQLite file.
        QVERIFY_THROWS_EXCEPTION(platform::EPlatformError, HostDatabase::processingDate("0002"));
        HostDatabase::close();
    }
}

// Creates the application object that Qt needs to load its SQL drivers.
QTEST_MAIN(HostDatabaseTest)
#include "tst_hostdatabase.moc"
