/*
 * Creates a small database of regions, products and change records and makes it the connection of
 * dtmDBGeral, so that report tests run on the real schema. The constructor opens the connection,
 * applies the migration and inserts the data through exec; a failure on the way becomes the text
 * of m_error, so callers look at error() before they use the data. On PostgreSQL the work happens
 * in a schema named after the process, dropped before the connection closes. The connection is
 * shared: the end of one fixture closes it for any other still alive.
 */
#include "hostfixture.h"

#include "dtmdbgeral.h"
#include "errors.h"
#include "schema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace reporttest {

// Standard exceptions end here as m_error. The constructor therefore completes, and the destructor
// still drops the schema and closes the connection.
HostFixture::HostFixture(Backend backend) : m_backend(backend)
{
    try {
        if (backend == Backend::Sqlite) {
            dtmDBGeral::open(QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("h.db")));
            // The SQLite driver runs one statement per call, so the script is cut at each
            // semicolon. It must not contain one inside a text or a trigger.
            for (const QString& statement :
                 QString::fromUtf8(server::kSqliteMigration1).split(QLatin1Char(';'))) {
                if (!statement.trimmed().isEmpty()) {
                    exec(statement);
                }
            }
        } else {
            const QString pg = qEnvironmentVariable("SUP_TEST_PG");
            if (pg.isEmpty()) {
                // Sets both members, so that a test can skip instead of fail. m_schema is still
                // empty, and the destructor has nothing to drop.
                m_unavailable = true;
                m_error = QStringLiteral("SUP_TEST_PG is not set");
                return;
            }
            // The process number keeps parallel runs apart: process 4711 works in
            // report_test_4711.
            m_schema = QStringLiteral("report_test_%1").arg(QCoreApplication::applicationPid());
            dtmDBGeral::open(pg);
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
            exec(QStringLiteral("CREATE SCHEMA %1").arg(m_schema));
            // Opened a second time because the search path can name the schema only once it
            // exists. From here on, unqualified table names resolve to it.
            dtmDBGeral::open(pg + QStringLiteral(" options='-csearch_path=%1'").arg(m_schema));
            exec(QString::fromUtf8(server::kPostgresMigration1));
        }
        fill();
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    }
}

HostFixture::~HostFixture()
{
    if (!m_schema.isEmpty()) {
        try {
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        } catch (const std::exception&) {
            // The schema is named after the process; a later run drops it first.
        }
    }
    // Must come after the drop, which still needs the connection.
    dtmDBGeral::close();
}

void HostFixture::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(dtmDBGeral::database());
    // Without values the text runs as it is, which lets the PostgreSQL migration pass as one
    // script; with values it is prepared and bound in order.
    const bool ok = values.isEmpty() ? q.exec(sql) : [&] {
        q.prepare(sql);
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        return q.exec();
    }();
    if (!ok) {
        throw platform::EPlatformError(
            (q.lastError().text() + QStringLiteral(" in: ") + sql.left(200)).toStdString());
    }
}

// The fixed parts of the key must match an item that fill() adds to list 1, so `product` is one of
// its three codes, such as "0000000001".
void HostFixture::addChange(const QString& product, const QString& when, const QString& what,
                            const QString& why)
{
    exec(QStringLiteral("INSERT INTO MOVOPITEMCOT (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, "
                        "CDFORNECED, CDPRODUTO, DTOPERAITMCOT, CDOPERADOR, DSALTERITMCOT, "
                        "DSJUSTITMCOT) VALUES ('0001', '1', '001', '001', 'F1', ?, ?, 'COMP01', "
                        "?, ?)"),
         {product, when, what, why});
}

void HostFixture::fill()
{
    const QStringList statements{
        "INSERT INTO REGIAO VALUES ('001', 'SUL'), ('002', 'NORTE')",
        "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, CDREGIAO) VALUES ('0001', 'MATRIZ', '001')",
        QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO) VALUES"
                       " ('0000000001', '10', 'ARROZ TIPO 1 5KG'),"
                       " ('0000000002', '9', 'FEIJÃO CARIOCA 1KG'),"
                       " ('0000000003', '20', 'AÇÚCAR CRISTAL 5KG')"),
        "INSERT INTO OPERADOR VALUES ('COMP01', 'ANA COMPRADORA'), ('COMP02', 'BRUNO COMPRADOR')",
        "INSERT INTO FORNECEDOR (CDFORNECED, NMFANTFORN) VALUES ('F1', 'ATACADO BOM PREÇO')",
        "INSERT INTO MARCA VALUES ('001', 'TIO JOÃO')",
        QStringLiteral("INSERT INTO COLEPRECO VALUES"
                       " ('0001', '1', '001', 'COMP01', '2026-12-13', '2026-12-19',"
                       " '2026-12-12 08:00:00'),"
                       " ('0001', '2', '002', 'COMP02', '2026-12-13', '2026-12-19',"
                       " '2026-12-12 08:00:00')"),
    };
    for (const QString& s : statements) {
        exec(s);
    }
    for (const char* product : {"0000000001", "0000000002", "0000000003"}) {
        exec(QStringLiteral("INSERT INTO ITEMCOLEPRECO (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO,"
                            " CDFORNECED, CDPRODUTO, DTINIVALITM, DTFINVALITM) VALUES"
                            " ('0001', '1', '001', '001', 'F1', ?, '2026-12-13', '2026-12-19')"),
             {QString::fromLatin1(product)});
    }
    // Product 0000000001 is also in list 2 of region 002, so that a query limited to one region
    // gives fewer rows than one over both.
    exec(QStringLiteral("INSERT INTO ITEMCOLEPRECO (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO,"
                        " CDFORNECED, CDPRODUTO, DTINIVALITM, DTFINVALITM) VALUES"
                        " ('0001', '2', '001', '002', 'F1', '0000000001', '2026-12-13',"
                        " '2026-12-19')"));
    addChange("0000000001", "2026-12-14 10:00:00", "Preço alterado de 10,00 para 12,00.",
              "Reajuste do fornecedor.");
    addChange("0000000001", "2026-12-15 11:30:00", "Quantidade mínima alterada de 5 para 10.",
              "Pedido mínimo do fornecedor.");
    // Long on purpose: the PDF test checks that its words survive wrapping.
    addChange("0000000002", "2026-12-15 16:45:00",
              "Preço alterado de 7,50 para 7,90 depois de uma longa negociação com o "
              "representante comercial, que aceitou manter o prazo de pagamento e o frete "
              "por conta do fornecedor até o fim do mês.",
              "Alta do feijão na safra.");
    addChange("0000000003", "2026-12-16 09:00:00", "Marca substituída.", "Falta da marca.");
    // Written out because addChange is fixed to region 001. At 08:00 it is earlier in the day than
    // the 11:30 change of the same product.
    exec(QStringLiteral("INSERT INTO MOVOPITEMCOT (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO, "
                        "CDFORNECED, CDPRODUTO, DTOPERAITMCOT, CDOPERADOR, DSALTERITMCOT, "
                        "DSJUSTITMCOT) VALUES ('0001', '2', '001', '002', 'F1', '0000000001', "
                        "'2026-12-15 08:00:00', 'COMP02', 'Preço da região norte.', 'Frete.')"));
}

} // namespace reporttest
