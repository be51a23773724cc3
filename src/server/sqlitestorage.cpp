#include "sqlitestorage.h"

#include "connectionpool.h"
#include "serviceerror.h"

#include <sqlite3.h>

namespace server {

namespace {

// Lock and I/O conditions are availability problems (503); the rest are faults (500).
[[noreturn]] void raise(sqlite3* db, int rc, std::string_view what)
{
    std::string detail = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_IOERR ||
        primary == SQLITE_CANTOPEN || primary == SQLITE_FULL || primary == SQLITE_PROTOCOL ||
        primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_READONLY) {
        throw StorageUnavailable(detail);
    }
    throw StorageFault(detail);
}

class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, std::string_view sql, std::span<const SqlParam> params) : m_db(db)
    {
        int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            raise(db, rc, "preparando comando");
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            const SqlParam& p = params[i];
            if (std::holds_alternative<std::string>(p)) {
                const auto& s = std::get<std::string>(p);
                rc = sqlite3_bind_text(m_stmt, index, s.data(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
            } else if (std::holds_alternative<double>(p)) {
                rc = sqlite3_bind_double(m_stmt, index, std::get<double>(p));
            } else if (std::holds_alternative<long long>(p)) {
                rc = sqlite3_bind_int64(m_stmt, index, std::get<long long>(p));
            } else {
                rc = sqlite3_bind_null(m_stmt, index);
            }
            if (rc != SQLITE_OK) {
                raise(db, rc, "associando parâmetro");
            }
        }
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    //! Steps once; true when a row is ready.
    bool step()
    {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        raise(m_db, rc, "executando comando");
    }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class SqliteCursor : public SqlCursor
{
public:
    SqliteCursor(sqlite3* db, std::string_view sql, std::span<const SqlParam> params)
        : m_statement(db, sql, params)
    {
    }
    bool next() override { return m_statement.step(); }
    bool isNull(int c) const override
    {
        return sqlite3_column_type(m_statement.get(), c) == SQLITE_NULL;
    }
    std::string_view text(int c) const override
    {
        const auto* p = sqlite3_column_text(m_statement.get(), c);
        int n = sqlite3_column_bytes(m_statement.get(), c);
        return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
    }
    double real(int c) const override { return sqlite3_column_double(m_statement.get(), c); }
    long long integer(int c) const override { return sqlite3_column_int64(m_statement.get(), c); }

private:
    SqliteStatement m_statement;
};

class SqliteConnection : public SqlConnection
{
public:
    explicit SqliteConnection(const SqliteSettings& s)
    {
        int rc = sqlite3_open_v2(s.path.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string detail = "abrindo '" + s.path + "': " + sqlite3_errstr(rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StorageUnavailable(detail);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, static_cast<int>(s.busyTimeout.count()));
        try {
            executeScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                          " PRAGMA foreign_keys=ON;");
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
    }
    ~SqliteConnection() override { sqlite3_close(m_db); }

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    std::unique_ptr<SqlCursor> query(std::string_view sql,
                                     std::span<const SqlParam> params) override
    {
        return std::make_unique<SqliteCursor>(m_db, sql, params);
    }

    long long execute(std::string_view sql, std::span<const SqlParam> params) override
    {
        SqliteStatement st(m_db, sql, params);
        while (st.step()) {
        }
        return sqlite3_changes64(m_db);
    }

    void executeScript(std::string_view sql) override
    {
        std::string text(sql);
        char* error = nullptr;
        int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            std::string detail = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            raise(nullptr, rc, detail);
        }
    }

    void begin(bool write) override { execute(write ? "BEGIN IMMEDIATE" : "BEGIN", {}); }
    void commit() override { execute("COMMIT", {}); }
    void rollback() noexcept override
    {
        if (!sqlite3_get_autocommit(m_db)) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // A session left inside a transaction (a failed rollback) is not lent again.
    bool healthy() override { return sqlite3_get_autocommit(m_db) != 0; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const SqliteSettings& settings)
{
    auto pool = std::make_unique<ConnectionPool>(
        SqlDialect::Sqlite, [settings] { return std::make_unique<SqliteConnection>(settings); },
        settings.poolSize, settings.busyTimeout);
    pool->acquire(); // opens the file now, so a bad path fails at start-up
    return pool;
}

} // namespace server
