// The database schema, one migration per dialect, and the step that brings a database to the
// newest version. Version numbers live in table SUPSCHEMA.
#pragma once

#include "sqlconnection.h"

namespace server {

extern const char* const kSqliteMigration1;
extern const char* const kPostgresMigration1;
//! PostgreSQL's data version (SQLite has PRAGMA data_version and needs nothing).
extern const char* const kPostgresMigration2;
//! The data version's commits notified to listening servers (LISTEN sup_versao_dados).
extern const char* const kPostgresMigration3;

//! Both dialects: the indexes that give the item query its order without a sort step.
extern const char* const kItemOrderMigration;

constexpr int kSchemaVersion = 4;

//! Creates the tables that are missing, in one write transaction; a database at the newest
//! version is left as it is. Raises StorageFault for a database newer than this server.
void MigrateSchema(SqlConnection& db);

} // namespace server
