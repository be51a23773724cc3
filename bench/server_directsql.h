// The reference for the server's answer time: the statements that a method runs, captured from
// its database session, run again straight on the database library (the SQLite C API, libpq)
// with every value of every row read, and nothing else: no packet, no JSON, no HTTP.
#pragma once

#include "methods.h"

#include <memory>
#include <string>
#include <vector>

namespace serverbench {

struct CapturedStatement
{
    std::string sql; //!< with '?' placeholders, as the server wrote it
    std::vector<server::SqlParam> params;
};

//! Runs the call through the server's own method code on storage and returns every statement
//! it sent to its session, in order (BEGIN and COMMIT included).
std::vector<CapturedStatement> CaptureStatements(server::Storage& storage,
                                                 const server::MethodCall& call);

class DirectSql
{
public:
    virtual ~DirectSql() = default;
    //! Runs the statements in order on one session and reads every column of every row;
    //! returns the number of rows read. Raises std::runtime_error with the database's message.
    std::size_t run(const std::vector<CapturedStatement>& statements)
    {
        std::size_t rows = 0;
        for (const CapturedStatement& s : statements) {
            rows += runOne(s);
        }
        return rows;
    }

protected:
    //! Runs one statement and returns the rows it read.
    virtual std::size_t runOne(const CapturedStatement& statement) = 0;
};

std::unique_ptr<DirectSql> OpenDirectSqlite(const std::string& path);
std::unique_ptr<DirectSql> OpenDirectPostgres(const std::string& conninfo);

} // namespace serverbench
