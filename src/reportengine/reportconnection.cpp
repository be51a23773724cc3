#include "reportconnection.h"

#include "dtmdbgeral.h"
#include "errors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <sqlite3.h>

namespace ReportEngine {

namespace {

bool isSqlite(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

//! SQLite's own verdict on the text: one statement (nothing but blanks and comments after it)
//! that does not write. A text that does not compile gives true: the run reports the error.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool sqliteReads(const QSqlDatabase& db, const QString& sql)
{
    sqlite3* connection = sqliteHandle(db);
    if (!connection) {
        return false;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection, text.constData(), static_cast<int>(text.size()), &statement,
                           &tail) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return true;
    }
    const bool reads = statement && sqlite3_stmt_readonly(statement) != 0;
    sqlite3_finalize(statement);
    return reads && IsOneStatement(QString::fromUtf8(tail));
}

} // namespace

QString NotAReadMessage(const QString& source)
{
    return QStringLiteral("A consulta do relatório %1 não é uma leitura.").arg(source);
}

bool IsOneStatement(const QString& sql)
{
    const qsizetype n = sql.size();
    bool ended = false; // a ';' outside quotes and comments was seen
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // The first "*/" ends it: a dialect that nests comments ends it later, never sooner,
            // so a ';' hidden from this scan is hidden from the database too.
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c.isSpace()) {
            continue;
        } else if (c == QLatin1Char(';')) {
            ended = true;
        } else if (ended) {
            return false; // something after the end of the first statement
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            i = end < 0 ? n : end; // a doubled quote is two quoted runs side by side
        }
    }
    return true;
}

TReportConnection::TReportConnection()
{
    static std::atomic<int> serial{0};
    m_name = QStringLiteral("adcRelatorio%1").arg(++serial);
    // By name: the shared connection belongs to the user-interface thread, this one to the
    // thread that runs the query.
    if (!QSqlDatabase::contains(dtmDBGeral::connectionName())) {
        throw platform::EPlatformError(
            QStringLiteral("O banco de dados do sistema não está conectado. Informe-o na opção "
                           "--db do hostshell ou em [database] db do hostshell.ini.")
                .toStdString());
    }
    m_db = QSqlDatabase::cloneDatabase(dtmDBGeral::connectionName(), m_name);
    if (isSqlite(m_db)) {
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    }
    bool ready = m_db.open();
    if (ready && isSqlite(m_db)) {
        m_sqlite = sqliteHandle(m_db);
    } else if (ready) {
        QSqlQuery readOnly(m_db);
        ready = readOnly.exec(QStringLiteral("SELECT pg_backend_pid()")) && readOnly.next();
        m_backendPid = ready ? readOnly.value(0).toLongLong() : 0;
        ready = ready && m_db.transaction() &&
                readOnly.exec(QStringLiteral("SET TRANSACTION READ ONLY"));
    }
    if (!ready) {
        const QString error = m_db.lastError().text();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw platform::EPlatformError(
            QStringLiteral("Não foi possível abrir o banco de dados do sistema para o "
                           "relatório: %1")
                .arg(error)
                .toStdString());
    }
}

TReportConnection::~TReportConnection()
{
    if (!isSqlite(m_db)) {
        m_db.rollback();
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void TReportConnection::checkIsRead(const QString& sql, const QString& source) const
{
    if (!IsOneStatement(sql) || (isSqlite(m_db) && !sqliteReads(m_db, sql))) {
        throw platform::EPlatformError(NotAReadMessage(source).toStdString());
    }
}

void TReportConnection::interrupt() const
{
    if (m_sqlite) {
        sqlite3_interrupt(static_cast<sqlite3*>(m_sqlite)); // safe from another thread
    } else if (m_backendPid > 0) {
        QSqlQuery cancel(dtmDBGeral::database());
        cancel.prepare(QStringLiteral("SELECT pg_cancel_backend(?)"));
        cancel.addBindValue(m_backendPid);
        cancel.exec();
    }
}

bool TReportConnection::isWriteRefused(const QString& nativeErrorCode) const
{
    // SQLite's SQLITE_READONLY for what slipped past; PostgreSQL's read_only_sql_transaction,
    // and active_sql_transaction for commands that cannot run in a transaction (VACUUM, ...).
    if (isSqlite(m_db)) {
        return nativeErrorCode == QLatin1String("8");
    }
    return nativeErrorCode == QLatin1String("25006") || nativeErrorCode == QLatin1String("25001");
}

} // namespace ReportEngine
