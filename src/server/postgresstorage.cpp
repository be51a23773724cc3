#include "postgresstorage.h"

#include "connectionpool.h"
#include "serviceerror.h"
#include "writeturns.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <libpq-fe.h>
#include <map>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

std::string trimmed(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// libpq's '$n' placeholders for our '?' ones (no SQL text of ours has a '?' inside a literal).
std::string numberedPlaceholders(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (char c : sql) {
        if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

class PgResult
{
public:
    explicit PgResult(PGresult* r) : m_r(r) {}
    ~PgResult() { PQclear(m_r); }
    PgResult(PgResult&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    PgResult& operator=(PgResult&& o) noexcept
    {
        std::swap(m_r, o.m_r);
        return *this;
    }
    PGresult* get() const { return m_r; }

private:
    PGresult* m_r;
};

class PgCursor : public SqlCursor
{
public:
    explicit PgCursor(PgResult r) : m_result(std::move(r)), m_rows(PQntuples(m_result.get())) {}
    bool next() override { return ++m_row < m_rows; }
    bool isNull(int c) const override { return PQgetisnull(m_result.get(), m_row, c) != 0; }
    std::string_view text(int c) const override
    {
        return {PQgetvalue(m_result.get(), m_row, c),
                static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, c))};
    }
    double real(int c) const override
    {
        std::string_view s = text(c);
        double v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
    long long integer(int c) const override
    {
        std::string_view s = text(c);
        long long v = 0;
        std::from_chars(s.data(), s.data() + s.size(), v);
        return v;
    }
    std::optional<std::string_view> textOrNull(int c) const override
    {
        if (PQgetisnull(m_result.get(), m_row, c)) {
            return std::nullopt;
        }
        return text(c);
    }
    std::optional<double> realOrNull(int c) const override
    {
        if (PQgetisnull(m_result.get(), m_row, c)) {
            return std::nullopt;
        }
        return real(c);
    }

protected:
    PgResult m_result;
    int m_rows;
    int m_row = -1;
};

class PgConnection;

// The rows of a query sent in single-row mode: each next() takes one row off the session as the
// server sends it, so that a list of any length costs the memory of one row (libpq's normal
// mode holds the whole result before the first row is read). The session runs nothing else
// until the last row has been read; a stream left before then leaves the session broken, so
// the pool opens a new one rather than read the rest.
class PgRowStream final : public PgCursor
{
public:
    explicit PgRowStream(PgConnection& owner) : PgCursor(PgResult(nullptr)), m_owner(&owner) {}
    ~PgRowStream() override;
    PgRowStream(const PgRowStream&) = delete;
    PgRowStream& operator=(const PgRowStream&) = delete;
    bool next() override;

private:
    PgConnection* m_owner;
    bool m_done = false;
};

// A session opened with the connect timeout, TCP keep-alives and the user timeout of the
// settings; null with the reason in `error` when the database cannot be reached.
PGconn* connectTo(const PostgresSettings& s, const char* applicationName, std::string& error)
{
    std::string connect = std::to_string(std::max<long long>(
        2, std::chrono::duration_cast<std::chrono::seconds>(s.connectTimeout).count()));
    std::string userTimeout = std::to_string(s.statementTimeout.count());
    const char* keys[] = {"dbname",
                          "connect_timeout",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "client_encoding",
                          "application_name",
                          nullptr};
    const char* values[] = {
        s.conninfo.c_str(), connect.c_str(), "1", "5", "2", "2", userTimeout.c_str(), "UTF8",
        applicationName,    nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn) != CONNECTION_OK) {
        error = trimmed(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// The data version as this server last learnt it, kept up to date without a round trip per
// request: a session of its own LISTENs on sup_versao_dados (schema migration 3: one
// notification per writing transaction, at its commit) and reads the version table after
// each notification, and once a second as a heartbeat. From a notification until that read
// has answered, and while the session is not listening (connecting, lost, silent beyond the
// heartbeat), version() is empty and the request sessions read the table themselves, so an
// answer is never reused on a guess.
class VersionListener
{
public:
    explicit VersionListener(PostgresSettings settings) : m_settings(std::move(settings))
    {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw StorageFault("sem pipe para o ouvinte de versão dos dados");
        }
        m_thread = std::thread([this] { run(); });
    }
    ~VersionListener()
    {
        m_stop = true;
        [[maybe_unused]] auto n = ::write(m_wake[1], "x", 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    VersionListener(const VersionListener&) = delete;
    VersionListener& operator=(const VersionListener&) = delete;

    std::optional<std::uint64_t> version() const
    {
        if (!m_current.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return m_version.load(std::memory_order_acquire);
    }

    //! A commit of this server reached `version`, or a request session read it: counted at
    //! once, before the notification arrives, so that the writer's next read does not see the
    //! answer of before.
    void advanceTo(std::uint64_t version) { AdvanceTo(m_version, version); }
    //! The highest version learnt, whether or not a notification is still on its way.
    std::uint64_t known() const { return m_version.load(std::memory_order_acquire); }

private:
    static constexpr std::chrono::seconds kHeartbeat{1};
    static constexpr const char* kVersionQuery =
        "SELECT current_schema(), NRVERSAO FROM SUPVERSAODADOS";

    void run()
    {
        while (!m_stop) {
            std::string error;
            if (PGconn* conn = connectTo(m_settings, "appserver-versao", error)) {
                listen(conn);
                PQfinish(conn);
            }
            m_current = false;
            wait(kHeartbeat, -1); // then connect again
        }
    }

    // Serves one session until it is lost or the listener stops.
    void listen(PGconn* conn)
    {
        {
            // Named after its schema, so that an administrator (or a test) can tell the listeners
            // of several installations on one database apart.
            PgResult r(PQexec(conn, "SELECT set_config('application_name', 'appserver-versao ' || "
                                    "current_schema(), false)"));
        }
        {
            PgResult r(PQexec(conn, "LISTEN sup_versao_dados"));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK || PQsetnonblocking(conn, 1) != 0) {
                return;
            }
        }
        // The first read comes after LISTEN: no commit falls between the two unseen.
        std::string schema;
        bool again = true; // a notification came after the read underway was sent
        bool pending = false;
        auto sent = Clock::now();
        while (!m_stop) {
            if (!pending && (again || Clock::now() - sent >= kHeartbeat)) {
                if (!PQsendQuery(conn, kVersionQuery) || PQflush(conn) < 0) {
                    return;
                }
                pending = true;
                again = false;
                sent = Clock::now();
            }
            if (!wait(sent + kHeartbeat - Clock::now(), PQsocket(conn))) {
                if (pending) {
                    return; // no answer within the heartbeat: lost (a silent network)
                }
                continue;
            }
            if (!PQconsumeInput(conn) || PQstatus(conn) != CONNECTION_OK) {
                return; // closed: the database stopped or ended the session
            }
            while (PGnotify* n = PQnotifies(conn)) {
                if (schema.empty() || schema == n->extra) { // other schemas share the channel
                    m_current = false;
                    again = true;
                }
                PQfreemem(n);
            }
            while (pending && !PQisBusy(conn)) {
                PGresult* r = PQgetResult(conn);
                if (!r) {
                    pending = false;
                    m_current = !again;
                    break;
                }
                PgResult result(r);
                if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
                    return;
                }
                schema = PQgetvalue(r, 0, 0);
                advanceTo(std::strtoull(PQgetvalue(r, 0, 1), nullptr, 10));
            }
        }
    }

    // Waits at most `timeout` for fd (unless -1) to be readable; false on timeout and when
    // the listener stops.
    bool wait(std::chrono::steady_clock::duration timeout, int fd)
    {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        int ready = ::poll(fds, fd < 0 ? 1 : 2, static_cast<int>(std::max<long long>(ms, 0)));
        return ready > 0 && !m_stop && fd >= 0 && fds[1].revents != 0;
    }

    PostgresSettings m_settings;
    std::atomic<std::uint64_t> m_version{0};
    std::atomic<bool> m_current{false}; // m_version is the database's as of now
    std::atomic<bool> m_stop{false};
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

class PgConnection : public SqlConnection
{
public:
    PgConnection(const PostgresSettings& s, std::shared_ptr<VersionListener> listener,
                 std::shared_ptr<WriteTurns> turns)
        : m_statementTimeout(s.statementTimeout), m_listener(std::move(listener)),
          m_turns(std::move(turns))
    {
        std::string error;
        m_conn = connectTo(s, "appserver", error);
        if (!m_conn) {
            throw StorageUnavailable("conectando ao PostgreSQL: " + error);
        }
        try {
            executeScript("SET statement_timeout = " + std::to_string(s.statementTimeout.count()) +
                          "; SET idle_in_transaction_session_timeout = " +
                          std::to_string(s.idleInTransactionTimeout.count()) +
                          "; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1;"
                          " SET client_min_messages = WARNING;"
                          // Statements are prepared once per session (parsing saved), but
                          // planned with each call's values: a generic plan for the item
                          // query's "? = '' OR ..." filters would read far more rows.
                          " SET plan_cache_mode = force_custom_plan;");
        } catch (...) {
            PQfinish(m_conn);
            throw;
        }
    }
    ~PgConnection() override { PQfinish(m_conn); }

    SqlDialect dialect() const override { return SqlDialect::Postgres; }

    std::unique_ptr<SqlCursor> query(std::string_view sql,
                                     std::span<const SqlParam> params) override
    {
        return std::make_unique<PgCursor>(run(sql, params, PGRES_TUPLES_OK));
    }

    std::unique_ptr<SqlCursor> queryStreamed(std::string_view sql,
                                             std::span<const SqlParam> params) override
    {
        send(sql, params);
        if (!PQsetSingleRowMode(m_conn)) {
            return std::make_unique<PgCursor>(collect(PGRES_TUPLES_OK));
        }
        return std::make_unique<PgRowStream>(*this);
    }

    long long execute(std::string_view sql, std::span<const SqlParam> params) override
    {
        PgResult r = run(sql, params, PGRES_COMMAND_OK);
        const char* n = PQcmdTuples(r.get());
        return n && *n ? std::atoll(n) : 0;
    }

    void executeUnbounded(std::string_view sql) override
    {
        executeScript("SET LOCAL statement_timeout = 0");
        m_unbounded = true;
        try {
            executeScript(sql);
        } catch (...) {
            m_unbounded = false;
            throw;
        }
        m_unbounded = false;
        executeScript("SET LOCAL statement_timeout = " +
                      std::to_string(m_statementTimeout.count()));
    }

    void executeScript(std::string_view sql) override
    {
        m_versionTable.reset(); // a schema step may have made the version table
        std::string text(sql);
        if (!PQsendQuery(m_conn, text.c_str())) {
            failSend();
        }
        std::string error;
        while (PGresult* r = nextResult()) {
            PgResult result(r);
            auto status = PQresultStatus(r);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.empty()) {
                error = trimmed(PQresultErrorMessage(r));
            }
        }
        if (!error.empty()) {
            throw StorageFault(error);
        }
    }

    // A read transaction sees one snapshot for all its statements, as SQLite's does.
    void begin(bool write) override
    {
        if (!write) {
            execute("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {});
            return;
        }
        if (!m_turns->take(m_statementTimeout)) {
            throw StorageUnavailable("nenhuma gravação terminou em " +
                                     std::to_string(m_statementTimeout.count()) + " ms");
        }
        m_hasTurn = true;
        try {
            execute("BEGIN", {});
        } catch (...) {
            giveTurn();
            throw;
        }
        m_writing = true;
    }
    // The version is read inside the writing transaction, where it counts this transaction's
    // own changes (the triggers advanced it, and its row stays locked until the commit), and
    // counted once the commit has succeeded: the acknowledgement's figure is never below the
    // write, and no figure is counted for a write that did not commit.
    void commit() override
    {
        std::optional<std::uint64_t> version;
        if (m_writing) {
            version = readVersion();
        }
        execute("COMMIT", {});
        giveTurn();
        m_writing = false;
        if (version) {
            m_listener->advanceTo(*version);
        }
    }
    void rollback() noexcept override
    {
        m_writing = false;
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK &&
            PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            try {
                execute("ROLLBACK", {});
            } catch (...) {
                m_broken = true;
            }
        }
        giveTurn();
    }
    bool healthy() override
    {
        if (m_broken || PQstatus(m_conn) != CONNECTION_OK ||
            PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            return false;
        }
        // An idle session has nothing to read; if its socket is readable, the server closed
        // it (a restart, an outage): reading now turns the status bad.
        pollfd pfd{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 &&
            (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK)) {
            m_broken = true;
        }
        return !m_broken;
    }

    // SUPVERSAODADOS is advanced by a trigger on every statement that changes a table (schema
    // migration 2), inside the writing transaction; read in a transaction, it belongs to the
    // same snapshot as the data. While the listener hears of every commit, its count stands
    // for the table and saves the round trip.
    // A caller that must see a version the listener has not heard of yet (a write another
    // server acknowledged a moment ago) reads the table instead.
    std::optional<std::uint64_t> dataVersion(std::uint64_t atLeast) override
    {
        if (auto known = m_listener->version(); known && *known >= atLeast) {
            return known;
        }
        std::optional<std::uint64_t> version = readVersion();
        if (version) {
            m_listener->advanceTo(*version);
        }
        return version;
    }

private:
    friend class PgRowStream;

    // The version table comes with a schema step: a schema still below it (in the middle of an
    // upgrade) has no version to tell.
    std::optional<std::uint64_t> readVersion()
    {
        if (!m_versionTable) {
            auto found = query(
                "SELECT COUNT(*) FROM pg_class WHERE oid = to_regclass('supversaodados')", {});
            m_versionTable = found->next() && found->integer(0) > 0;
        }
        if (!*m_versionTable) {
            return std::nullopt;
        }
        auto rows = query("SELECT NRVERSAO FROM SUPVERSAODADOS", {});
        if (!rows->next()) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(rows->integer(0));
    }

    PgResult run(std::string_view sql, std::span<const SqlParam> params, ExecStatusType expected)
    {
        send(sql, params);
        return collect(expected);
    }

    // Sends the statement; its results are read with nextResult.
    void send(std::string_view sql, std::span<const SqlParam> params)
    {
        std::vector<std::string> storage(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const SqlParam& p = params[i];
            if (std::holds_alternative<std::string>(p)) {
                values[i] = std::get<std::string>(p).c_str();
            } else if (std::holds_alternative<double>(p)) {
                char buf[32];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(p));
                storage[i].assign(buf, end);
                values[i] = storage[i].c_str();
            } else if (std::holds_alternative<long long>(p)) {
                storage[i] = std::to_string(std::get<long long>(p));
                values[i] = storage[i].c_str();
            }
        }
        const std::string* name = prepared(sql, static_cast<int>(params.size()));
        int sent = name
                       ? PQsendQueryPrepared(m_conn, name->c_str(), static_cast<int>(params.size()),
                                             values.data(), nullptr, nullptr, 0)
                       : PQsendQueryParams(m_conn, numberedPlaceholders(sql).c_str(),
                                           static_cast<int>(params.size()), nullptr, values.data(),
                                           nullptr, nullptr, 0);
        if (!sent) {
            failSend();
        }
    }

    // The session's named statement for this text, prepared on its first use; null (run the
    // text unprepared) once the session holds kMaxPrepared of them. A new session, after a
    // reconnect, starts with none and prepares them again.
    const std::string* prepared(std::string_view sql, int paramCount)
    {
        auto found = m_prepared.find(sql);
        if (found != m_prepared.end()) {
            return &found->second;
        }
        if (m_prepared.size() >= kMaxPrepared) {
            return nullptr;
        }
        std::string name = "sup_" + std::to_string(m_prepared.size() + 1);
        if (!PQsendPrepare(m_conn, name.c_str(), numberedPlaceholders(sql).c_str(), paramCount,
                           nullptr)) {
            failSend();
        }
        collect(PGRES_COMMAND_OK);
        return &m_prepared.emplace(std::string(sql), std::move(name)).first->second;
    }

    // The result of the command sent last, with its failure mapped to our errors.
    PgResult collect(ExecStatusType expected)
    {
        PGresult* first = nextResult();
        PgResult result(first);
        while (PGresult* extra = nextResult()) {
            PQclear(extra);
        }
        if (!first) {
            m_broken = true;
            throw StorageUnavailable("sem resposta do PostgreSQL");
        }
        if (PQresultStatus(first) != expected) {
            fail(first);
        }
        return result;
    }

    // Raises the error of a failed result as our error of its kind.
    [[noreturn]] void fail(PGresult* failed)
    {
        {
            std::string message = trimmed(PQresultErrorMessage(failed));
            const char* state = PQresultErrorField(failed, PG_DIAG_SQLSTATE);
            std::string sqlstate = state ? state : "";
            if (PQstatus(m_conn) != CONNECTION_OK) {
                m_broken = true;
                throw StorageUnavailable(message);
            }
            // 57014: statement timeout; class 08: connection; 57P0x: shutting down; 40001/40P01:
            // serialisation failure or deadlock. All of them may succeed when tried again.
            if (sqlstate == "57014" || sqlstate == "40001" || sqlstate == "40P01" ||
                sqlstate == "55P03") {
                throw StorageBusy(message); // a lock waited for past the deadline, mostly
            }
            if (sqlstate.rfind("08", 0) == 0 || sqlstate.rfind("57P", 0) == 0) {
                throw StorageUnavailable(message);
            }
            throw StorageFault(message);
        }
    }

    // Waits for the next result of the pending command, at most the statement deadline; a
    // session whose server does not answer in time is given up.
    PGresult* nextResult()
    {
        auto deadline = Clock::now() + m_statementTimeout + std::chrono::seconds(1);
        while (PQisBusy(m_conn)) {
            int flushed = PQflush(m_conn);
            if (flushed < 0) {
                m_broken = true;
                throw StorageUnavailable(trimmed(PQerrorMessage(m_conn)));
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 && !m_unbounded) {
                m_broken = true;
                throw StorageUnavailable("o PostgreSQL não respondeu no prazo");
            }
            pollfd pfd{PQsocket(m_conn), static_cast<short>(POLLIN | (flushed ? POLLOUT : 0)), 0};
            int ready = ::poll(&pfd, 1, m_unbounded ? -1 : static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) {
                m_broken = true;
                throw StorageUnavailable("erro aguardando o PostgreSQL");
            }
            if (ready > 0 && !PQconsumeInput(m_conn)) {
                m_broken = true;
                throw StorageUnavailable(trimmed(PQerrorMessage(m_conn)));
            }
        }
        return PQgetResult(m_conn);
    }

    [[noreturn]] void failSend()
    {
        m_broken = true;
        throw StorageUnavailable(trimmed(PQerrorMessage(m_conn)));
    }

    // The server's SQL texts are a fixed set; the cap only guards against texts built from data.
    static constexpr std::size_t kMaxPrepared = 64;

    PGconn* m_conn = nullptr;
    std::map<std::string, std::string, std::less<>> m_prepared; // SQL text -> statement name
    std::chrono::milliseconds m_statementTimeout;
    std::shared_ptr<VersionListener> m_listener;
    void giveTurn() noexcept
    {
        if (m_hasTurn) {
            m_hasTurn = false;
            m_turns->give();
        }
    }

    bool m_broken = false;
    bool m_unbounded = false;           // executeUnbounded: no deadline for the statement underway
    bool m_writing = false;             // in a write transaction
    std::optional<bool> m_versionTable; // whether the schema has SUPVERSAODADOS, once asked
    std::shared_ptr<WriteTurns> m_turns;
    bool m_hasTurn = false; // this session's write transaction holds the database's turn
};

PgRowStream::~PgRowStream()
{
    if (!m_done) {
        m_owner->m_broken = true;
    }
}

bool PgRowStream::next()
{
    if (m_done) {
        return false;
    }
    m_result = PgResult(nullptr);
    PGresult* r = m_owner->nextResult();
    if (!r) {
        m_done = true;
        m_owner->m_broken = true;
        throw StorageUnavailable("sem resposta do PostgreSQL");
    }
    PgResult row(r);
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        m_result = std::move(row);
        m_rows = 1;
        m_row = 0;
        return true;
    }
    // The end of the rows, or an error in their middle (a statement timeout, a cancel): the
    // session is free again once the last result has been taken.
    while (PGresult* extra = m_owner->nextResult()) {
        PQclear(extra);
    }
    m_done = true;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        m_owner->fail(r);
    }
    return false;
}

class PostgresStorage : public ConnectionPool
{
public:
    PostgresStorage(const PostgresSettings& settings, std::shared_ptr<VersionListener> listener)
        : ConnectionPool(
              SqlDialect::Postgres,
              [settings, listener, turns = WriteTurns::of("postgres:" + settings.conninfo)] {
                  return std::make_unique<PgConnection>(settings, listener, turns);
              },
              settings.poolSize, settings.statementTimeout),
          m_listener(std::move(listener))
    {
    }
    std::optional<std::uint64_t> dataVersion() override { return m_listener->version(); }
    std::uint64_t writeVersion() const override { return m_listener->known(); }

private:
    std::shared_ptr<VersionListener> m_listener;
};

} // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const PostgresSettings& settings)
{
    return std::make_unique<PostgresStorage>(settings, std::make_shared<VersionListener>(settings));
}

} // namespace server
