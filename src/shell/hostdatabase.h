// The host database as the shell opens it: the shared connection "adcGeral" on SQLite or
// PostgreSQL, and the processing date of a branch read from it.
#pragma once

#include "datetime.h"

#include <QDate>
#include <QString>

namespace HostDatabase {

//! Opens the host's shared connection (dtmDBGeral, "adcGeral") from "sqlite:PATH" (an existing
//! file) or a PostgreSQL connection string (key=value pairs or a postgresql:// URI). Returns
//! false with a Portuguese reason in error when it cannot; no connection is left open then.
bool open(const QString& target, QString* error);
//! Closes and removes the shared connection.
void close();

//! The processing date of branch: FILIAL.DTPROCFILIAL of that branch. Raises
//! platform::EPlatformError when the database is not open, the branch is unknown or has no date.
platform::TDateTime processingDate(const QString& branch);

//! The calendar day of a host date (its time of day dropped).
QDate dateOf(platform::TDateTime value);

} // namespace HostDatabase
