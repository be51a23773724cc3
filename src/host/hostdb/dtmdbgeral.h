// The host's data module dtmDBGeral: the one database connection that the host queries share,
// named "adcGeral". The shell opens it at start-up.
#pragma once

#include "hostexport.h"

#include <QSqlDatabase>
#include <QString>

namespace dtmDBGeral {

//! Name of the shared connection.
HOST_EXPORT QString connectionName();

//! Opens the shared connection from "sqlite:PATH" (QSQLITE) or a PostgreSQL connection string
//! "host=... port=... dbname=... user=... password=..." (QPSQL; the other key=value options go
//! to the driver). A connection already open is closed first. Raises platform::EPlatformError
//! with the driver's message when it cannot be opened; the password is never part of a message.
HOST_EXPORT void open(const QString& connection);
//! Closes and removes the shared connection.
HOST_EXPORT void close();
//! The shared connection (invalid when none was opened).
HOST_EXPORT QSqlDatabase database();

} // namespace dtmDBGeral
