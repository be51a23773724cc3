// The connection a report's query runs on: a copy of the host's shared connection that can
// only read. SQLite opens the file read-only and each query must be one statement that SQLite
// itself calls read-only; PostgreSQL runs it in a READ ONLY transaction that is rolled back.
// A layout is a file in the buyer's folder, so whoever can write that file must not be able to
// change the company's data through it.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace ReportEngine {

//! Whether sql holds one statement at most (a trailing ';', blanks and comments allowed).
//! Quoted texts, quoted identifiers and comments hide no ';'.
bool IsOneStatement(const QString& sql);

class TReportConnection
{
public:
    //! Opens the read-only copy of dtmDBGeral's connection, for use on the calling thread (a
    //! report's worker). Raises platform::EPlatformError when the host database is not
    //! connected or cannot be opened again.
    TReportConnection();
    ~TReportConnection();
    TReportConnection(const TReportConnection&) = delete;
    TReportConnection& operator=(const TReportConnection&) = delete;

    //! The connection name, for TADOIBQuery::setConnectionName.
    QString name() const { return m_name; }
    QString driverName() const { return m_db.driverName(); }

    //! Raises platform::EPlatformError "A consulta do relatório <source> não é uma leitura."
    //! unless sql is one statement that reads; a text the database cannot compile is left to
    //! the run, which reports why.
    void checkIsRead(const QString& sql, const QString& source) const;
    //! Whether a failure of the run (the driver's native error code) was the database refusing
    //! a write on this connection.
    bool isWriteRefused(const QString& nativeErrorCode) const;

    //! From the user-interface thread while a query runs on this connection: makes it fail
    //! soon (SQLite: sqlite3_interrupt; PostgreSQL: pg_cancel_backend through dtmDBGeral).
    void interrupt() const;

private:
    QString m_name;
    QSqlDatabase m_db;
    void* m_sqlite = nullptr; //!< sqlite3*, for interrupt()
    qint64 m_backendPid = 0;  //!< PostgreSQL's process of this session, for interrupt()
};

//! The message of a query that does not only read.
QString NotAReadMessage(const QString& source);

} // namespace ReportEngine
