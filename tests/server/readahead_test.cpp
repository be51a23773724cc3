// Rows read ahead on a thread of their own are the rows the statement gives, in its order, with
// its nulls, numbers and long texts; a fault part way reaches the reader at its row, and a
// reader that stops early leaves the session to the next lease.
#include "readaheadcursor.h"
#include "serverfixture.h"
#include "serviceerror.h"
#include "storagefactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace servertest;
using namespace std::chrono_literals;
using server::ColumnKind;
using server::ReadAheadCursor;
using server::SqlCursor;
using server::SqlParam;

namespace {

// Rows 1 to ? (the first and last parameters) of a text (every 7th null, every 13th a number,
// every 1000th as long as the second parameter: more than a batch holds), a number (every 5th
// null, every 11th a value that is no number) and an integer (every 3rd null).
std::string rowsQuery(server::SqlDialect dialect)
{
    const bool sqlite = dialect == server::SqlDialect::Sqlite;
    return std::string(
               "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < ?)"
               " SELECT CASE WHEN I % 7 = 0 THEN NULL WHEN I % 1000 = 0 THEN CAST(? AS TEXT)"
               "             WHEN I % 13 = 0 THEN ") +
           (sqlite ? "I * 1.5" : "CAST(I * 1.5 AS TEXT)") +
           "             ELSE 'texto ' || I END,"
           "        CASE WHEN I % 5 = 0 THEN NULL WHEN I % 11 = 0 THEN " +
           (sqlite ? "'abc'" : "CAST('NaN' AS NUMERIC)") +
           "             ELSE I * 0.25 END,"
           "        CASE WHEN I % 3 = 0 THEN NULL ELSE I END"
           "   FROM N WHERE I <= ? ORDER BY I";
}
const std::vector<ColumnKind> kKinds{ColumnKind::Text, ColumnKind::Real, ColumnKind::Integer};

struct Row
{
    std::optional<std::string> text;
    std::optional<double> real;
    std::optional<long long> integer;
    bool operator==(const Row& other) const
    {
        bool sameNumber =
            real.has_value() == other.real.has_value() &&
            (!real || *real == *other.real || (std::isnan(*real) && std::isnan(*other.real)));
        return text == other.text && sameNumber && integer == other.integer;
    }
};

Row readRow(const SqlCursor& rows)
{
    auto text = rows.textOrNull(0);
    return {text ? std::optional<std::string>(*text) : std::nullopt, rows.realOrNull(1),
            rows.isNull(2) ? std::nullopt : std::optional(rows.integer(2))};
}

std::vector<Row> readAll(SqlCursor& rows)
{
    std::vector<Row> all;
    while (rows.next()) {
        all.push_back(readRow(rows));
    }
    return all;
}

std::vector<SqlParam> rowsParams(long long count)
{
    return {count, std::string(300 * 1024, 'x'), count};
}

// Passes rows on and raises, as a lost database would, when asked for row failAt (from 0).
class FailingCursor : public SqlCursor
{
public:
    FailingCursor(std::unique_ptr<SqlCursor> inner, std::size_t failAt)
        : m_inner(std::move(inner)), m_failAt(failAt)
    {
    }
    bool next() override
    {
        if (m_row++ == m_failAt) {
            throw server::StorageUnavailable("conexão perdida na linha " +
                                             std::to_string(m_failAt));
        }
        return m_inner->next();
    }
    bool isNull(int c) const override { return m_inner->isNull(c); }
    std::string_view text(int c) const override { return m_inner->text(c); }
    double real(int c) const override { return m_inner->real(c); }
    long long integer(int c) const override { return m_inner->integer(c); }
    std::optional<std::string_view> textOrNull(int c) const override
    {
        return m_inner->textOrNull(c);
    }
    std::optional<double> realOrNull(int c) const override { return m_inner->realOrNull(c); }

private:
    std::unique_ptr<SqlCursor> m_inner;
    std::size_t m_failAt;
    std::size_t m_row = 0;
};

class ReadAheadTest : public ::testing::TestWithParam<BackendKind>
{
protected:
    void SetUp() override
    {
        if (!BackendAvailable(GetParam())) {
            GTEST_SKIP() << "PostgreSQL is not configured (SUP_TEST_PG)";
        }
        m_db = std::make_unique<TestDatabase>(GetParam());
        m_storage = server::OpenStorage({m_db->name(), 10s, 1});
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<server::Storage> m_storage;
};

TEST_P(ReadAheadTest, GivesTheStatementsRowsWhereverTheThreadTakesOver)
{
    struct Case
    {
        long long rows;
        std::size_t rowsBeforeThread;
    };
    // Around the default hand-over, around a batch's end, and texts larger than a batch.
    const Case cases[] = {{0, 0},       {1, 0},   {1, 2048},  {2047, 2048},  {2048, 2048},
                          {2049, 2048}, {700, 0}, {20000, 0}, {20000, 2048}, {20000, 19999}};
    const std::string query = rowsQuery(m_storage->dialect());
    auto session = m_storage->acquire();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, thread from row " +
                     std::to_string(c.rowsBeforeThread));
        auto params = rowsParams(c.rows);
        std::vector<Row> expected = readAll(*session->queryStreamed(query, params));
        ReadAheadCursor ahead(session->queryStreamed(query, params), kKinds, c.rowsBeforeThread);
        std::vector<Row> got = readAll(ahead);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(c.rows));
        auto differs = std::mismatch(got.begin(), got.end(), expected.begin()).first;
        EXPECT_EQ(differs, got.end()) << "row " << (differs - got.begin()) << " differs";
        EXPECT_FALSE(ahead.next()) << "a cursor at its end stays there";
    }
}

TEST_P(ReadAheadTest, AFaultReachesTheReaderAtItsRow)
{
    const std::size_t failAt[] = {0, 1, 300, 2048, 5000};
    const std::string query = rowsQuery(m_storage->dialect());
    for (std::size_t rowsBeforeThread : {std::size_t{0}, std::size_t{2048}}) {
        for (std::size_t k : failAt) {
            SCOPED_TRACE("fault at row " + std::to_string(k) + ", thread from row " +
                         std::to_string(rowsBeforeThread));
            auto params = rowsParams(10000);
            auto session = m_storage->acquire(); // a stream left part way breaks a PostgreSQL one
            ReadAheadCursor ahead(
                std::make_unique<FailingCursor>(session->queryStreamed(query, params), k), kKinds,
                rowsBeforeThread);
            std::size_t read = 0;
            try {
                while (ahead.next()) {
                    ++read;
                }
                ADD_FAILURE() << "the fault was not raised";
            } catch (const server::StorageUnavailable& e) {
                EXPECT_NE(e.logDetail().find("conexão perdida na linha " + std::to_string(k)),
                          std::string::npos)
                    << e.logDetail();
            }
            EXPECT_EQ(read, k);
        }
    }
}

// SQLite's statement is reset, and PostgreSQL's session given up, only once the thread is done
// with them: the next lease of the one session of the pool works.
TEST_P(ReadAheadTest, AReaderThatStopsEarlyLeavesTheSessionToTheNext)
{
    const std::string query = rowsQuery(m_storage->dialect());
    for (std::size_t stopAt : {std::size_t{0}, std::size_t{10}, std::size_t{3000}}) {
        SCOPED_TRACE("stopped after " + std::to_string(stopAt) + " rows");
        auto params = rowsParams(200000);
        {
            auto session = m_storage->acquire();
            ReadAheadCursor ahead(session->queryStreamed(query, params), kKinds, 0);
            for (std::size_t i = 0; i < stopAt; ++i) {
                ASSERT_TRUE(ahead.next());
            }
        }
        auto session = m_storage->acquire();
        auto after = session->query("SELECT 41 + 1");
        ASSERT_TRUE(after->next());
        EXPECT_EQ(after->integer(0), 42);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadAheadTest,
                         ::testing::Values(BackendKind::Sqlite, BackendKind::Postgres),
                         BackendName);

} // namespace
