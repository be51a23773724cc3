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

//! SQLite's stored write version (PostgreSQL's is the data version of migration 2).
extern const char* const kSqliteMigration4;
//! The change record of order prices (ALTPRECOORDEM), on both dialects.
extern const char* const kSqliteMigration5;
extern const char* const kPostgresMigration5;
//! Both dialects: the indexes that give the item query its order without a sort step.
extern const char* const kItemOrderMigration;

constexpr int kSchemaVersion = 6;

//! Brings the database to version `target` (the newest unless a test builds an earlier one) by
//! running the steps it has not run yet, in one write transaction; a database already there is
//! left as it is. Raises StorageFault for a database newer than this server.
void MigrateSchema(SqlConnection& db, int target = kSchemaVersion);

} // namespace server
