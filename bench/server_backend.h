// One storage back end under test: a new database filled by `appserver --init-demo`, the
// appserver program serving it on a free loopback port, and the same database opened in this
// process through the server library (for the in-process and direct-SQL references).
#pragma once

#include "server_directsql.h"
#include "server_process.h"

#include <memory>
#include <string>

namespace serverbench {

struct DemoSettings
{
    std::string appserver;  //!< path of the appserver program
    int items = 100000;     //!< items of the current week in each region
    std::string today;      //!< YYYY-MM-DD the demo data is dated around
    int answerCacheMiB = 0; //!< appserver's --answer-cache-mib; 0 leaves its default
};

//! The same connection settings with another dbname; works for key=value strings and URIs.
std::string WithDatabase(const std::string& conninfo, const std::string& database);
//! Runs one statement that returns no rows; raises std::runtime_error with the server's message.
void RunAdmin(const std::string& conninfo, const std::string& sql);

class Backend
{
public:
    //! A new SQLite file in a temporary folder.
    static std::unique_ptr<Backend> Sqlite(const DemoSettings& demo);
    //! A new database on the PostgreSQL server that conninfo reaches; dropped at the end.
    static std::unique_ptr<Backend> Postgres(const DemoSettings& demo, const std::string& conninfo);
    ~Backend();

    const std::string& name() const { return m_name; }
    //! The port appserver listens on.
    unsigned short port() const { return m_port; }
    //! The process id of appserver.
    pid_t serverPid() const { return m_server->pid(); }
    //! The same database through the server's storage code, in this process.
    server::Storage& storage() { return *m_storage; }
    //! A session straight on the database library.
    std::unique_ptr<DirectSql> openDirectSql() const;

private:
    Backend(std::string name, const DemoSettings& demo, std::string db, std::string adminConninfo,
            std::string databaseName);
    void fill(const DemoSettings& demo);
    void serve(const DemoSettings& demo);

    std::string m_name;
    TempDir m_dir;
    std::string m_db;            // --db of appserver
    std::string m_adminConninfo; // PostgreSQL: the server's own database, to drop ours
    std::string m_databaseName;  // PostgreSQL: our database
    std::unique_ptr<ChildProcess> m_server;
    unsigned short m_port = 0;
    std::unique_ptr<server::Storage> m_storage;
};

} // namespace serverbench
