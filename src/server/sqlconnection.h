// The storage interface: one connection abstraction that the SQLite and PostgreSQL back ends
// implement, and the pool that lends connections to the request workers. Statements are always
// parameterised; SQL texts use '?' placeholders, which each back end maps to its own form.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace server {

//! A bound parameter: SQL NULL, a text, a double or an integer. Dates are bound as texts in the
//! ISO form of sqldates.h.
using SqlParam = std::variant<std::monostate, std::string, double, long long>;

//! How a column is read when its row is copied (SqlCursor::copyRow).
enum class ColumnKind
{
    Text,    //!< as textOrNull
    Real,    //!< as realOrNull
    Integer, //!< as isNull and integer
};

//! One value of a copied row: null, or the value of its column's kind; a text is the bytes
//! [offset, offset + length) of the texts the row was copied into.
struct CopiedValue
{
    bool null = true;
    double real = 0;
    long long integer = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

//! Rows of one SELECT, read forward once. Column accessors are valid until the next next().
class SqlCursor
{
public:
    virtual ~SqlCursor() = default;
    //! Moves to the next row; false when there is none.
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual long long integer(int column) const = 0;
    //! The value as text, or none for NULL: what isNull() and text() tell, in one look-up where
    //! the back end can do that (the packets read every column of every row this way).
    virtual std::optional<std::string_view> textOrNull(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional(text(column));
    }
    //! As textOrNull, for real(); NaN where the back end keeps a value that is no number.
    virtual std::optional<double> realOrNull(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional(real(column));
    }
    //! Copies the current row into values, column c read as kinds[c] tells, and its texts onto
    //! the end of texts: what a reader that keeps rows past next() needs, in one call per row.
    virtual void copyRow(std::span<const ColumnKind> kinds, CopiedValue* values,
                         std::string& texts) const;
};

enum class SqlDialect
{
    Sqlite,
    Postgres
};

//! One database session, used by one thread at a time. Every method raises StorageUnavailable
//! when the database cannot be reached in time and StorageFault for other database errors.
class SqlConnection
{
public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect dialect() const = 0;
    virtual std::unique_ptr<SqlCursor> query(std::string_view sql,
                                             std::span<const SqlParam> params = {}) = 0;
    //! As query, for a SELECT of a great many rows: they are read as the database sends them,
    //! in bounded memory, where the back end can (SQLite always does). No other statement may
    //! run on the session until the cursor is gone.
    virtual std::unique_ptr<SqlCursor> queryStreamed(std::string_view sql,
                                                     std::span<const SqlParam> params = {})
    {
        return query(sql, params);
    }
    //! Runs a statement that returns no rows; returns the number of rows it changed.
    virtual long long execute(std::string_view sql, std::span<const SqlParam> params = {}) = 0;
    //! Runs several statements without parameters (schema migrations).
    virtual void executeScript(std::string_view sql) = 0;
    //! As executeScript, in the open transaction, without the statement deadline: upkeep that
    //! reads a whole table (an index built again). The deadline holds again afterwards.
    virtual void executeUnbounded(std::string_view sql) { executeScript(sql); }
    //! A write transaction takes the write lock at once (SQLite: BEGIN IMMEDIATE).
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    //! Whether the session may be lent again; a broken one is reopened by the pool.
    virtual bool healthy() = 0;
    //! A number that stays the same while nothing is committed to the database and grows once
    //! a commit, by any session or process, may be visible to this session; read it before the
    //! data it labels. Empty where the back end cannot tell (answers are then never reused).
    //! `atLeast`: the stored write version (Storage::writeVersion) the caller must see; a figure
    //! this server learnt before and that is below it is not taken, the database is asked.
    virtual std::optional<std::uint64_t> dataVersion(std::uint64_t atLeast = 0)
    {
        (void)atLeast;
        return std::nullopt;
    }
};

//! Lends connections; a lease returns its connection when it ends.
class Storage
{
public:
    class Lease
    {
    public:
        Lease(Storage& owner, std::unique_ptr<SqlConnection> connection)
            : m_owner(&owner), m_connection(std::move(connection))
        {
        }
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease()
        {
            if (m_connection) {
                m_owner->giveBack(std::move(m_connection));
            }
        }
        SqlConnection& operator*() const { return *m_connection; }
        SqlConnection* operator->() const { return m_connection.get(); }

    private:
        Storage* m_owner;
        std::unique_ptr<SqlConnection> m_connection;
    };

    virtual ~Storage() = default;
    //! A healthy connection; waits at most the storage deadline for a free one, then raises
    //! StorageUnavailable. Opens (or reopens) connections as needed.
    virtual Lease acquire() = 0;
    virtual SqlDialect dialect() const = 0;
    //! The data version (as SqlConnection::dataVersion) where the storage knows it without a
    //! session and a round trip; empty otherwise.
    virtual std::optional<std::uint64_t> dataVersion() { return std::nullopt; }
    //! The highest stored write version this server has seen: of its own commits, and as read
    //! by dataVersion. The stored write version is kept in the database (SUPVERSAODADOS) and
    //! advanced by every write transaction (PostgreSQL: by every transaction that changes a
    //! table, whoever runs it), so it is one figure for every server on the database; 0 while
    //! none was seen.
    virtual std::uint64_t writeVersion() const { return 0; }

protected:
    friend class Lease;
    virtual void giveBack(std::unique_ptr<SqlConnection> connection) = 0;
};

//! Raises figure to value unless it is there already (the highest version seen).
inline void AdvanceTo(std::atomic<std::uint64_t>& figure, std::uint64_t value)
{
    std::uint64_t known = figure.load();
    while (known < value && !figure.compare_exchange_weak(known, value)) {
    }
}

//! Runs work inside a transaction: commits when it returns, rolls back when it raises.
template <typename Work> auto InTransaction(SqlConnection& db, bool write, Work&& work)
{
    db.begin(write);
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            db.commit();
        } else {
            auto result = work();
            db.commit();
            return result;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace server
