// A host database of the real schema for the report tests: a SQLite file of its own, or a schema
// of its own in the PostgreSQL named by SUP_TEST_PG, opened as the host's shared connection and
// dropped again at the end. It holds two regions, three products whose codes sort differently
// as texts and as numbers, and a handful of change records.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

namespace reporttest {

class HostFixture
{
public:
    enum class Backend
    {
        Sqlite,
        Postgres
    };
    //! Creates and fills the database and opens it as dtmDBGeral's connection; check error().
    explicit HostFixture(Backend backend);
    ~HostFixture();
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    //! Empty when the database is ready; the reason otherwise.
    QString error() const { return m_error; }
    //! True when the back end cannot be reached here (PostgreSQL without SUP_TEST_PG).
    bool unavailable() const { return m_unavailable; }

    void exec(const QString& sql, const QVariantList& values = {});
    //! Adds a change record of the item of product `product` in region 001, list 1.
    void addChange(const QString& product, const QString& when, const QString& what,
                   const QString& why);

private:
    void fill();

    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_schema;
    QString m_error;
    bool m_unavailable = false;
};

} // namespace reporttest
