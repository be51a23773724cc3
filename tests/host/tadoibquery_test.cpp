// The host query on a real SQLite file (and on PostgreSQL when SUP_TEST_PG is set): SQL per
// dialect, named parameters used twice, values bound and never written into the text, rows read
// through the declared fields. On PostgreSQL the tables live in a schema of the test's own.
#include "dtmdbgeral.h"
#include "errors.h"
#include "tadoibquery.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

// Exercises TADOIBQuery over the connection held by dtmDBGeral. Before each test init opens the
// SQLite file and refills REGIAO, and cleanup closes it; the PostgreSQL case then switches to a
// connection limited to a PostgresSchema. A test normally declares fields in dataSet(), sets the
// SQL, gives the parameters by name, calls Open and reads through FieldByName. In this statement
// P_TCDREGIAO is a switch: 'T' returns every region, and another value leaves only the row whose
// code is P_CDREGIAO.
const QStringList kRegiaoSql = {
    QStringLiteral("SELECT CDREGIAO, NMREGIAO"),
    QStringLiteral("FROM REGIAO"),
    QStringLiteral("WHERE ((CDREGIAO = :P_CDREGIAO) OR (:P_TCDREGIAO = 'T'))"),
    QStringLiteral("ORDER BY CDREGIAO"),
};

// Drops the table first because the SQLite file in m_dir lives through all the tests, so the table
// of the previous one is still there. A failed QVERIFY returns from this helper only, not from its
// caller.
void fillRegions(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("DROP TABLE IF EXISTS REGIAO")));
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TABLE REGIAO (CDREGIAO VARCHAR(3) PRIMARY KEY, NMREGIAO VARCHAR(40))")));
    // The region coded 'T' has the same text as the switch value, so a mix-up of the two
    // parameters shows in the results.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO REGIAO VALUES ('001', 'Sul'), ('002', 'Sudeste'), "
                                  "('010', 'Norte'), ('T', 'Região T')")));
}

// Must run before Open, which reads the rows through the declared fields. The label 'Nome' is
// checked later through Label().
void declareRegionFields(TADOIBQuery& query)
{
    auto& code = query.dataSet().AddField("CDREGIAO", platform::TFieldType::String, 3);
    code.DisplayLabel = "Código";
    auto& name = query.dataSet().AddField("NMREGIAO", platform::TFieldType::String, 40);
    name.DisplayLabel = "Nome";
}

//! A schema created for one test and dropped with everything in it when the test ends, however
//! it ends; the host connection opened through it sees only that schema.
class PostgresSchema
{
public:
    // The process id in the name keeps parallel runs on one server apart. The first DROP clears
    // what an earlier process with the same id may have left; arg replaces every %1, so one call
    // fills both statements.
    explicit PostgresSchema(const QString& conninfo)
        : m_conninfo(conninfo),
          m_name(QStringLiteral("tadoibquery_%1").arg(QCoreApplication::applicationPid()))
    {
        run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(m_name));
    }
    PostgresSchema(const PostgresSchema&) = delete;
    PostgresSchema& operator=(const PostgresSchema&) = delete;
    ~PostgresSchema()
    {
        // The host connection goes first, so that its session holds no lock on the tables which
        // the DROP would have to wait for.
        dtmDBGeral::close();
        run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_name));
    }

    QString connection() const
    {
        // Sets the search path for the whole session, so the plain name REGIAO means the table in
        // this schema. For process 123 the added text is options='-csearch_path=tadoibquery_123'.
        return m_conninfo + QStringLiteral(" options='-csearch_path=%1'").arg(m_name);
    }

private:
    // Works on a named connection of its own, so it can run before the host connection is opened
    // and after it is closed. A failure is only logged, because the destructor calls this too; if
    // the schema could not be created, the test fails later, when fillRegions creates its table.
    void run(const QString& sql) const
    {
        const QString name = QStringLiteral("schema-admin");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(m_conninfo);
            if (!db.open() || !QSqlQuery(db).exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(db.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString m_conninfo;
    QString m_name;
};

// Gives the codes in the order of the rows and leaves the dataset at its end, so a caller that
// then wants a row must move or open again.
QStringList codes(TADOIBQuery& query)
{
    QStringList out;
    auto& ds = query.dataSet();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        out << QString::fromStdString(query.FieldByName(QStringLiteral("CDREGIAO")).AsString());
    }
    return out;
}

} // namespace

class TADOIBQueryTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void repeatedParametersBindOnEveryDriver_data();
    void repeatedParametersBindOnEveryDriver();
    void valuesAreBoundNeverConcatenated();
    void sqlPerDialectFallsBackToTheDefault();
    void unknownParameterAndMissingColumnAreClearErrors();
    void withoutDeclaredFieldsEveryColumnIsRead();

private:
    // One directory for the whole test object; each init opens the same host.db in it.
    QTemporaryDir m_dir;
};

void TADOIBQueryTest::init()
{
    dtmDBGeral::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("host.db")));
    fillRegions(dtmDBGeral::database());
}

void TADOIBQueryTest::cleanup()
{
    dtmDBGeral::close();
}

void TADOIBQueryTest::repeatedParametersBindOnEveryDriver_data()
{
    QTest::addColumn<QString>("connection");
    // An empty connection means staying on the SQLite file that init opened.
    QTest::newRow("sqlite") << QString();
    const QByteArray pg = qgetenv("SUP_TEST_PG");
    // Without the variable the PostgreSQL row is simply not added, so the test also passes on a
    // machine with no server.
    if (!pg.isEmpty()) {
        QTest::newRow("postgresql") << QString::fromUtf8(pg);
    }
}

void TADOIBQueryTest::repeatedParametersBindOnEveryDriver()
{
    QFETCH(QString, connection);
    // Declared before qryRegiao so that it is destroyed after it: the query goes first, then the
    // schema closes the connection and drops its tables.
    std::optional<PostgresSchema> schema;
    if (!connection.isEmpty()) {
        schema.emplace(connection);
        dtmDBGeral::open(schema->connection());
        // Proves that open replaced the SQLite connection of init; otherwise the cases would run
        // on SQLite again and pass.
        QCOMPARE(dtmDBGeral::database().driverName(), QStringLiteral("QPSQL"));
        fillRegions(dtmDBGeral::database());
    }
    TADOIBQuery qryRegiao(QStringLiteral("qryRegiao"));
    declareRegionFields(qryRegiao);
    qryRegiao.setSQL(kRegiaoSql);
    // The names come without the colon, in the order in which they appear in the text.
    QCOMPARE(qryRegiao.paramNames(), (QStringList{"P_CDREGIAO", "P_TCDREGIAO"}));

    struct Case
    {
        const char* code;
        const char* all;
        QStringList expected;
    };
    // With '' and 'T' the second half of the OR holds for every row and all four codes come back
    // in text order. With '999' and 'N' neither half holds, yet the query must still be active,
    // with no rows. With 'T' and 'N' only the region coded 'T' matches, because the switch itself
    // is off.
    const std::vector<Case> cases = {
        {"002", "N", {"002"}}, {"", "T", {"001", "002", "010", "T"}},
        {"999", "N", {}},      {"010", "", {"010"}}, // an empty switch makes the code count
        {"T", "N", {"T"}},
    };
    for (const Case& c : cases) {
        qryRegiao.Close();
        qryRegiao.setParam(QStringLiteral("P_CDREGIAO"), QString::fromUtf8(c.code));
        qryRegiao.setParam(QStringLiteral("P_TCDREGIAO"), QString::fromUtf8(c.all));
        qryRegiao.Open();
        QVERIFY(qryRegiao.Active());
        QCOMPARE(codes(qryRegiao), c.expected);
    }
    // The query is still open on the last case, whose only row is 'Região T'. Reading 'Sul'
    // therefore shows that Open runs the statement again with the new values, even without a Close
    // before it.
    qryRegiao.setParam(QStringLiteral("P_CDREGIAO"), QStringLiteral("001"));
    qryRegiao.setParam(QStringLiteral("P_TCDREGIAO"), QStringLiteral("N"));
    qryRegiao.Open();
    QCOMPARE(qryRegiao.FieldByName(QStringLiteral("NMREGIAO")).AsString(), std::string("Sul"));
    QCOMPARE(qryRegiao.FieldByName(QStringLiteral("NMREGIAO")).Label(), std::string("Nome"));
    qryRegiao.Close();
    QVERIFY(!qryRegiao.Active());
}

void TADOIBQueryTest::valuesAreBoundNeverConcatenated()
{
    TADOIBQuery query(QStringLiteral("qryRegiao"));
    declareRegionFields(query);
    query.setSQL(kRegiaoSql);
    // Bound as a value, this is a code that no region has, so no rows come back; written between
    // quotes in the SQL it would match all four.
    query.setParam(QStringLiteral("P_CDREGIAO"), QStringLiteral("x' OR '1'='1"));
    query.setParam(QStringLiteral("P_TCDREGIAO"), QStringLiteral("N"));
    query.Open();
    QCOMPARE(query.dataSet().RecordCount(), 0);

    // A ':' inside a quoted text is not a parameter.
    TADOIBQuery literal(QStringLiteral("qryLiteral"));
    // The text after -- is an SQL comment, so P_Y must not be listed either.
    literal.setSQL({QStringLiteral("SELECT CDREGIAO FROM REGIAO WHERE NMREGIAO <> ':P_X' AND "
                                   "CDREGIAO = :P_CD -- :P_Y")});
    QCOMPARE(literal.paramNames(), QStringList{"P_CD"});
}

void TADOIBQueryTest::sqlPerDialectFallsBackToTheDefault()
{
    TADOIBQuery query(QStringLiteral("qryFilial"));
    query.setSQL({QStringLiteral("SELECT 1")});
    // The blank at the end is the only difference from the default text, enough to tell which of
    // the two is returned.
    query.setSQL({QStringLiteral("SELECT 1 ")}, TADOIBQuery::Dialect::MSSQLServer);
    QCOMPARE(query.dialect(), TADOIBQuery::Dialect::Default);
    // SQL returns only what was set for the dialect asked for, so it is empty here and does not
    // show the default text.
    QCOMPARE(query.SQL(TADOIBQuery::Dialect::Oracle), QStringList());
    QCOMPARE(query.SQL(TADOIBQuery::Dialect::MSSQLServer), QStringList{"SELECT 1 "});
}

void TADOIBQueryTest::unknownParameterAndMissingColumnAreClearErrors()
{
    TADOIBQuery query(QStringLiteral("qryRegiao"));
    query.setSQL(kRegiaoSql);
    try {
        // kRegiaoSql has no such parameter. The error must come at once from setParam and name
        // both the parameter and the query.
        query.setParam(QStringLiteral("P_CDFILIAL"), QStringLiteral("0001"));
        QFAIL("no exception");
    } catch (const platform::EPlatformError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Parâmetro 'P_CDFILIAL' não encontrado em qryRegiao."));
    }
    // The SELECT does not return CDFILIAL, so Open must throw, and a failed Open must leave the
    // query inactive.
    query.dataSet().AddField("CDFILIAL", platform::TFieldType::String, 4);
    query.setParam(QStringLiteral("P_TCDREGIAO"), QStringLiteral("T"));
    QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, query.Open());
    QVERIFY(!query.Active());

    // Without a connection Open must throw as well. cleanup calls close once more after this, so
    // closing twice has to be allowed.
    dtmDBGeral::close();
    QVERIFY_THROWS_EXCEPTION(platform::EPlatformError, query.Open());
}

void TADOIBQueryTest::withoutDeclaredFieldsEveryColumnIsRead()
{
    TADOIBQuery query(QStringLiteral("qryContagem"));
    // The column aliases become the field names. MAX compares text: 'Sul' comes after 'Sudeste'
    // because 'l' follows 'd', and both come after the other names.
    query.setSQL({QStringLiteral("SELECT COUNT(*) AS QTD, MAX(NMREGIAO) AS MAIOR FROM REGIAO")});
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("QTD")).AsInteger(), 4LL);
    QCOMPARE(query.FieldByName(QStringLiteral("MAIOR")).AsString(), std::string("Sul"));
}

QTEST_MAIN(TADOIBQueryTest)
#include "tadoibquery_test.moc"
