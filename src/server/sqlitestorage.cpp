#include "sqlitestorage.h"

#include "connectionpool.h"
#include "serviceerror.h"
#include "writeturns.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>

namespace server {

namespace {

// Lock and I/O conditions are availability problems (503); the rest are faults (500).
[[noreturn]] void raise(sqlite3* db, int rc, std::string_view what)
{
    std::string detail = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw StorageBusy(detail);
    }
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL ||
        primary == SQLITE_PROTOCOL || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ||
        primary == SQLITE_READONLY) {
        throw StorageUnavailable(detail);
    }
    throw StorageFault(detail);
}

// A prepared statement lent by the session's statement cache, or a one-off one when the cached
// statement of that text is still in use (a nested query). Ending the use resets it and clears
// its bindings, so it holds no read snapshot and no parameter text between requests.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, bool* inUse, std::span<const SqlParam> params)
        : m_db(db), m_stmt(stmt), m_inUse(inUse)
    {
        try {
            bind(params);
        } catch (...) {
            release();
            throw;
        }
    }
    ~SqliteStatement() { release(); }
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
    void bind(std::span<const SqlParam> params)
    {
        for (std::size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            const SqlParam& p = params[i];
            int rc;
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
                raise(m_db, rc, "associando parâmetro");
            }
        }
    }
    void release()
    {
        if (m_inUse) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            *m_inUse = false;
        } else {
            sqlite3_finalize(m_stmt);
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool* m_inUse; // the cache entry's flag; null for a one-off statement
};

// A value that is not null as text; empty where SQLite could not convert it (no memory).
std::string_view textOf(sqlite3_value* v)
{
    const auto* p = sqlite3_value_text(v); // before the length, which it may change
    return p ? std::string_view(reinterpret_cast<const char*>(p),
                                static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

// A column of any declared type holds any value: a text that is no number ('abc') or a blob
// would read as 0, the cheapest price of all, so it reads as NaN.
std::optional<double> numberOf(sqlite3_value* v)
{
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

class SqliteCursor final : public SqlCursor
{
public:
    SqliteCursor(sqlite3* db, sqlite3_stmt* stmt, bool* inUse, std::span<const SqlParam> params)
        : m_statement(db, stmt, inUse, params)
    {
    }
    // A statement stepped past its end would start again from its first row.
    bool next() override
    {
        m_done = m_done || !m_statement.step();
        return !m_done;
    }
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
    // Each sqlite3_column_* call looks the column up and checks for a failed allocation anew;
    // one sqlite3_column_value and the value's accessors do that once. The value is
    // unprotected (no mutex held), which is sound as a session is used by one thread at a time.
    std::optional<std::string_view> textOrNull(int c) const override
    {
        sqlite3_value* v = sqlite3_column_value(m_statement.get(), c);
        if (sqlite3_value_type(v) == SQLITE_NULL) {
            return std::nullopt;
        }
        return textOf(v);
    }
    std::optional<double> realOrNull(int c) const override
    {
        return numberOf(sqlite3_column_value(m_statement.get(), c));
    }
    // The values straight from the statement: the accessors of the base would cost a virtual
    // call and a column look-up more per value, on the thread that bounds a long list.
    void copyRow(std::span<const ColumnKind> kinds, CopiedValue* values,
                 std::string& texts) const override
    {
        for (std::size_t c = 0; c < kinds.size(); ++c) {
            sqlite3_value* v = sqlite3_column_value(m_statement.get(), static_cast<int>(c));
            CopiedValue& value = values[c];
            value.null = sqlite3_value_type(v) == SQLITE_NULL;
            if (value.null) {
                continue;
            }
            switch (kinds[c]) {
            case ColumnKind::Text: {
                const std::string_view text = textOf(v);
                value.offset = texts.size();
                value.length = text.size();
                texts += text;
                break;
            }
            case ColumnKind::Real:
                value.real = *numberOf(v);
                break;
            case ColumnKind::Integer:
                value.integer = sqlite3_value_int64(v);
                break;
            }
        }
    }

private:
    SqliteStatement m_statement;
    bool m_done = false;
};

// SQLite's memory statistics take one process-wide mutex on every allocation, which the
// workers would queue on; nothing here reads them. Must run before the first connection.
void disableMemoryStatistics()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

class SqliteConnection : public SqlConnection
{
public:
    // generation: shared by the sessions of one storage; see dataVersion(). written: the highest
    // stored write version they saw (Storage::writeVersion). turns: of the file.
    SqliteConnection(const SqliteSettings& s,
                     std::shared_ptr<std::atomic<std::uint64_t>> generation,
                     std::shared_ptr<std::atomic<std::uint64_t>> written,
                     std::shared_ptr<WriteTurns> turns)
        : m_generation(std::move(generation)), m_written(std::move(written)),
          m_turns(std::move(turns)), m_busyTimeout(s.busyTimeout)
    {
        disableMemoryStatistics();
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
            useWal(s.busyTimeout);
            executeScript("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
    }
    ~SqliteConnection() override
    {
        giveTurn();
        for (auto& [text, entry] : m_statements) {
            sqlite3_finalize(entry.stmt);
        }
        sqlite3_close(m_db);
    }

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }

    std::unique_ptr<SqlCursor> query(std::string_view sql,
                                     std::span<const SqlParam> params) override
    {
        auto [stmt, inUse] = prepare(sql);
        return std::make_unique<SqliteCursor>(m_db, stmt, inUse, params);
    }

    long long execute(std::string_view sql, std::span<const SqlParam> params) override
    {
        auto [stmt, inUse] = prepare(sql);
        SqliteStatement st(m_db, stmt, inUse, params);
        m_wrote = m_wrote || !sqlite3_stmt_readonly(stmt);
        while (st.step()) {
        }
        long long changed = sqlite3_changes64(m_db);
        if (m_wrote && sqlite3_get_autocommit(m_db)) {
            m_wrote = false;
            m_generation->fetch_add(1); // committed: the answers read before are stale
        }
        return changed;
    }

    void executeScript(std::string_view sql) override
    {
        std::string text(sql);
        char* error = nullptr;
        int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
        m_generation->fetch_add(1); // a script may change anything
        m_versionTable.reset();     // a schema step may have made the version table
        if (rc != SQLITE_OK) {
            std::string detail = error ? error : sqlite3_errstr(rc);
            sqlite3_free(error);
            raise(nullptr, rc, detail);
        }
    }

    void begin(bool write) override
    {
        if (!write) {
            execute("BEGIN", {});
            return;
        }
        if (!m_turns->take(m_busyTimeout)) {
            throw StorageUnavailable("nenhuma gravação terminou em " +
                                     std::to_string(m_busyTimeout.count()) + " ms");
        }
        m_hasTurn = true;
        try {
            execute("BEGIN IMMEDIATE", {});
        } catch (...) {
            giveTurn();
            throw;
        }
    }
    // A write transaction advances the stored write version in itself, and the figure is
    // known here once the commit has succeeded.
    void commit() override
    {
        std::uint64_t written = 0;
        if (m_hasTurn && hasVersionTable()) {
            execute(kAdvanceWriteVersion, {});
            written = storedWriteVersion();
        }
        execute("COMMIT", {});
        giveTurn();
        AdvanceTo(*m_written, written);
    }
    void rollback() noexcept override
    {
        m_wrote = false;
        if (!sqlite3_get_autocommit(m_db)) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        giveTurn();
    }
    // A session left inside a transaction (a failed rollback) is not lent again.
    bool healthy() override { return sqlite3_get_autocommit(m_db) != 0; }

    // SQLite's data_version changes when another connection (of this process or another one)
    // committed, but not for this connection's own commits, and each connection counts on its
    // own. So the sessions share one generation: a session that sees its data_version move,
    // and a session that commits a write, advance it. A new session advances it on its first
    // look, as it cannot know what happened before it opened.
    // Every read sees the newest commit of the file, so `atLeast` asks for nothing more; the
    // stored write version is read all the same, for the figure the answer carries.
    std::optional<std::uint64_t> dataVersion(std::uint64_t /*atLeast*/) override
    {
        long long seen = -1;
        if (auto rows = query("PRAGMA data_version", {}); rows->next()) {
            seen = rows->integer(0);
        }
        if (seen != m_seenDataVersion || seen < 0) {
            m_seenDataVersion = seen;
            m_generation->fetch_add(1);
        }
        const std::uint64_t generation = m_generation->load();
        AdvanceTo(*m_written, storedWriteVersion());
        return generation;
    }

private:
    static constexpr const char* kAdvanceWriteVersion =
        "UPDATE SUPVERSAODADOS SET NRVERSAO = NRVERSAO + 1";

    // The version table comes with a schema step: a file still below it (in the middle of an
    // upgrade) counts no writes.
    bool hasVersionTable()
    {
        if (!m_versionTable) {
            m_versionTable = query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                   "'SUPVERSAODADOS'",
                                   {})
                                 ->next();
        }
        return *m_versionTable;
    }

    std::uint64_t storedWriteVersion()
    {
        if (!hasVersionTable()) {
            return 0;
        }
        auto rows = query("SELECT NRVERSAO FROM SUPVERSAODADOS", {});
        return rows->next() ? static_cast<std::uint64_t>(rows->integer(0)) : 0;
    }

    // Turning a new file to WAL takes its exclusive lock, and SQLite does not wait for that lock
    // (no busy handler there): a second program opening the same new file at that moment, as a
    // fill of demo data beside a serving start, failed at once. So it waits its turn as a write
    // does, up to the busy timeout; a file already in WAL needs no change and no lock.
    void useWal(std::chrono::milliseconds budget)
    {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        for (std::chrono::milliseconds pause{1};; pause = std::min(pause * 2, kMaxWalPause)) {
            try {
                {
                    auto mode = query("PRAGMA journal_mode", {});
                    if (mode->next() && mode->text(0) == "wal") {
                        return;
                    }
                }
                executeScript("PRAGMA journal_mode=WAL");
                return;
            } catch (const StorageBusy&) {
                if (std::chrono::steady_clock::now() + pause >= deadline) {
                    throw;
                }
                std::this_thread::sleep_for(pause);
            }
        }
    }
    static constexpr std::chrono::milliseconds kMaxWalPause{50};

    struct CachedStatement
    {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    // The server's SQL texts are a fixed set; the cap only guards against a caller that builds
    // texts from data.
    static constexpr std::size_t kMaxCachedStatements = 64;

    // The session's statement for this text, parsed once and kept (with its in-use flag), or a
    // one-off statement (null flag) when the cached one is busy or the cache is full.
    std::pair<sqlite3_stmt*, bool*> prepare(std::string_view sql)
    {
        auto found = m_statements.find(sql);
        if (found != m_statements.end() && !found->second.inUse) {
            found->second.inUse = true;
            return {found->second.stmt, &found->second.inUse};
        }
        bool keep = found == m_statements.end() && m_statements.size() < kMaxCachedStatements;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                    keep ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            raise(m_db, rc, "preparando comando");
        }
        if (!keep) {
            return {stmt, nullptr};
        }
        auto& entry =
            m_statements.emplace(std::string(sql), CachedStatement{stmt, true}).first->second;
        return {stmt, &entry.inUse};
    }

    void giveTurn() noexcept
    {
        if (m_hasTurn) {
            m_hasTurn = false;
            m_turns->give();
        }
    }

    sqlite3* m_db = nullptr;
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation;
    std::shared_ptr<std::atomic<std::uint64_t>> m_written;
    std::shared_ptr<WriteTurns> m_turns;
    std::chrono::milliseconds m_busyTimeout;
    bool m_hasTurn = false; // this session's write transaction holds the file's turn
    long long m_seenDataVersion = -1;
    bool m_wrote = false;               // a statement of the open transaction may have changed data
    std::optional<bool> m_versionTable; // whether the file has SUPVERSAODADOS, once asked
    std::map<std::string, CachedStatement, std::less<>> m_statements;
};

class SqliteStorage : public ConnectionPool
{
public:
    SqliteStorage(const SqliteSettings& settings,
                  std::shared_ptr<std::atomic<std::uint64_t>> written)
        : ConnectionPool(
              SqlDialect::Sqlite,
              [settings, generation = std::make_shared<std::atomic<std::uint64_t>>(1), written,
               turns = WriteTurns::of(sqliteFileKey(settings.path))] {
                  return std::make_unique<SqliteConnection>(settings, generation, written, turns);
              },
              settings.poolSize, settings.busyTimeout),
          m_written(std::move(written))
    {
    }
    std::uint64_t writeVersion() const override { return m_written->load(); }

private:
    std::shared_ptr<std::atomic<std::uint64_t>> m_written;
};

} // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const SqliteSettings& settings)
{
    auto pool =
        std::make_unique<SqliteStorage>(settings, std::make_shared<std::atomic<std::uint64_t>>(0));
    pool->acquire(); // opens the file now, so a bad path fails at start-up
    return pool;
}

} // namespace server
