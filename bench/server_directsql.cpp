/*
 * Records the SQL that a server method sends to its session and replays it on the bare SQLite and
 * libpq libraries. CaptureStatements puts a RecordingStorage in front of the real storage; each
 * session leased from it logs a statement and then passes it on. The resulting list goes to
 * DirectSql::run, which hands the statements one by one to runOne of DirectSqlite or
 * DirectPostgres. Each of these holds a single connection for its lifetime, so a captured BEGIN,
 * the queries after it and the COMMIT share one session.
 */
#include "server_directsql.h"

#include <charconv>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

namespace serverbench {

namespace {

using server::SqlConnection;
using server::SqlCursor;
using server::SqlParam;
using server::Storage;

// A session that passes everything on to a real one and writes down each statement.
class RecordingConnection : public SqlConnection
{
public:
    RecordingConnection(Storage::Lease inner, std::vector<CapturedStatement>& log)
        : m_inner(std::move(inner)), m_log(log)
    {
    }
    server::SqlDialect dialect() const override { return m_inner->dialect(); }
    std::unique_ptr<SqlCursor> query(std::string_view sql,
                                     std::span<const SqlParam> params) override
    {
        // Logged before it runs, so a statement that fails is in the log too.
        record(sql, params);
        return m_inner->query(sql, params);
    }
    long long execute(std::string_view sql, std::span<const SqlParam> params) override
    {
        record(sql, params);
        return m_inner->execute(sql, params);
    }
    void executeScript(std::string_view sql) override
    {
        record(sql, {});
        m_inner->executeScript(sql);
    }
    // The session runs its own BEGIN text, out of sight; these are the texts of the back ends.
    void begin(bool write) override
    {
        // The text depends on dialect and mode: a read on PostgreSQL is logged as a REPEATABLE
        // READ, READ ONLY transaction, a write on SQLite as BEGIN IMMEDIATE.
        bool sqlite = m_inner->dialect() == server::SqlDialect::Sqlite;
        record(write ? (sqlite ? "BEGIN IMMEDIATE" : "BEGIN")
                     : (sqlite ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"),
               {});
        m_inner->begin(write);
    }
    void commit() override
    {
        record("COMMIT", {});
        m_inner->commit();
    }
    // Passed on without a log entry.
    void rollback() noexcept override { m_inner->rollback(); }
    bool healthy() override { return m_inner->healthy(); }

private:
    void record(std::string_view sql, std::span<const SqlParam> params)
    {
        // Text and parameters are copied, because the view and the span need not outlive the call,
        // while the log is replayed later.
        m_log.push_back({std::string(sql), {params.begin(), params.end()}});
    }

    // Holding the lease keeps the real session borrowed for as long as this wrapper lives.
    Storage::Lease m_inner;
    std::vector<CapturedStatement>& m_log;
};

class RecordingStorage : public Storage
{
public:
    RecordingStorage(Storage& inner, std::vector<CapturedStatement>& log)
        : m_inner(inner), m_log(log)
    {
    }
    Lease acquire() override
    {
        // The lease names this storage as its owner, so the wrapper comes back to giveBack below
        // and not to the inner storage. All sessions write to the same log, in the order of their
        // calls.
        return Lease(*this, std::make_unique<RecordingConnection>(m_inner.acquire(), m_log));
    }
    server::SqlDialect dialect() const override { return m_inner.dialect(); }

protected:
    void giveBack(std::unique_ptr<SqlConnection> connection) override
    {
        connection.reset(); // ends the inner lease, which returns the real session
    }

private:
    Storage& m_inner;
    std::vector<CapturedStatement>& m_log;
};

class DirectSqlite : public DirectSql
{
public:
    explicit DirectSqlite(const std::string& path)
    {
        // Read-only, so a captured statement that writes to the database fails in the replay.
        // NOMUTEX leaves out SQLite's lock on the connection: only one thread at a time may use
        // it.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open still leaves a handle that must be closed, and the destructor does not
            // run after a throw here. The message belongs to the handle, so it is copied first.
            std::string message = sqlite3_errmsg(m_db);
            sqlite3_close(m_db);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~DirectSqlite() override { sqlite3_close(m_db); }

private:
    std::size_t runOne(const CapturedStatement& s) override
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, s.sql.data(), static_cast<int>(s.sql.size()), &st, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(m_db));
        }
        for (std::size_t i = 0; i < s.params.size(); ++i) {
            // SQLite counts parameters from 1: params[0] goes to index 1. A parameter of none of
            // the three types below stays unbound, which SQLite treats as NULL.
            int index = static_cast<int>(i) + 1;
            const SqlParam& p = s.params[i];
            if (const auto* text = std::get_if<std::string>(&p)) {
                // SQLITE_STATIC makes SQLite use the text in place; s must therefore outlive the
                // statement, which is finalized before this method returns.
                sqlite3_bind_text(st, index, text->data(), static_cast<int>(text->size()),
                                  SQLITE_STATIC);
            } else if (const auto* real = std::get_if<double>(&p)) {
                sqlite3_bind_double(st, index, *real);
            } else if (const auto* integer = std::get_if<long long>(&p)) {
                sqlite3_bind_int64(st, index, *integer);
            }
        }
        std::size_t rows = 0;
        int rc;
        const int columns = sqlite3_column_count(st);
        // BEGIN and COMMIT have no columns and go straight to SQLITE_DONE, adding 0 rows.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Each value in its stored type, as the server's cursor reads it.
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sqlite3_column_int64(st, c);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    sqlite3_column_text(st, c);
                    sqlite3_column_bytes(st, c);
                    break;
                default:
                    break;
                }
            }
            ++rows;
        }
        // Finalized before rc is checked, so the error path releases the statement as well; an
        // open statement would keep sqlite3_close from closing the database.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(m_db));
        }
        return rows;
    }

    sqlite3* m_db = nullptr;
};

class DirectPostgres : public DirectSql
{
public:
    explicit DirectPostgres(const std::string& conninfo) : m_conn(PQconnectdb(conninfo.c_str()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(m_conn);
            // libpq returns a connection object even when connecting fails, and it has to be freed
            // here since the destructor will not run.
            PQfinish(m_conn);
            throw std::runtime_error("cannot connect to PostgreSQL: " + message);
        }
    }
    ~DirectPostgres() override { PQfinish(m_conn); }

private:
    std::size_t runOne(const CapturedStatement& s) override
    {
        // libpq numbers its placeholders; the server's texts hold no '?' inside literals.
        std::string sql;
        // "a = ? AND b = ?" becomes "a = $1 AND b = $2" and leaves n at 2. PQexecParams reads n
        // entries of values, so the statement needs exactly one '?' per parameter.
        int n = 0;
        for (char c : s.sql) {
            if (c == '?') {
                sql += '$';
                sql += std::to_string(++n);
            } else {
                sql += c;
            }
        }
        // texts gets its full size up front: growing it later could move the strings and leave the
        // pointers in values dangling. An entry of values that stays null is sent as SQL NULL.
        std::vector<std::string> texts(s.params.size());
        std::vector<const char*> values(s.params.size(), nullptr);
        for (std::size_t i = 0; i < s.params.size(); ++i) {
            const SqlParam& p = s.params[i];
            if (const auto* text = std::get_if<std::string>(&p)) {
                values[i] = text->c_str();
            } else if (const auto* real = std::get_if<double>(&p)) {
                char buf[32];
                // to_chars writes the shortest text that reads back as the same double, whatever
                // the locale (0.1 gives "0.1"). It adds no terminator, hence the copy into texts.
                auto end = std::to_chars(buf, buf + sizeof buf, *real).ptr;
                texts[i].assign(buf, end);
                values[i] = texts[i].c_str();
            } else if (const auto* integer = std::get_if<long long>(&p)) {
                texts[i] = std::to_string(*integer);
                values[i] = texts[i].c_str();
            }
        }
        // No types are given, so the server infers them from the statement; parameters and results
        // travel as text. The whole result is in memory before the loop below starts.
        PGresult* r =
            PQexecParams(m_conn, sql.c_str(), n, nullptr, values.data(), nullptr, nullptr, 0);
        auto status = PQresultStatus(r);
        // Queries end in TUPLES_OK, commands such as BEGIN in COMMAND_OK with 0 rows.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            std::string message = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error("PostgreSQL: " + message);
        }
        const int rows = PQntuples(r), columns = PQnfields(r);
        for (int row = 0; row < rows; ++row) {
            for (int c = 0; c < columns; ++c) {
                if (!PQgetisnull(r, row, c)) {
                    PQgetvalue(r, row, c);
                    PQgetlength(r, row, c);
                }
            }
        }
        PQclear(r);
        return static_cast<std::size_t>(rows);
    }

    PGconn* m_conn;
};

} // namespace

std::vector<CapturedStatement> CaptureStatements(Storage& storage, const server::MethodCall& call)
{
    // Declared before recording, which keeps a reference to it. The call really runs on storage,
    // so a method that writes changes the data; its answer is discarded.
    std::vector<CapturedStatement> log;
    RecordingStorage recording(storage, log);
    server::RunMethod(recording, call);
    return log;
}

std::unique_ptr<DirectSql> OpenDirectSqlite(const std::string& path)
{
    // Raises std::runtime_error if the file is missing; the open flags do not let SQLite create
    // it.
    return std::make_unique<DirectSqlite>(path);
}

std::unique_ptr<DirectSql> OpenDirectPostgres(const std::string& conninfo)
{
    return std::make_unique<DirectPostgres>(conninfo);
}

} // namespace serverbench
