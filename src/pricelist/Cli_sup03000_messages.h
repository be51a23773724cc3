// The consultation screen's own message table (msgPadrao): "key|text" lines.
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

namespace Cli_sup03000 {

//! The built-in lines; the module's language file may replace texts by key.
const QStringList& messageLines();

//! What the buyer calls each remote method of the module, for the messages of a failed call.
const QHash<QString, QString>& methodWords();
//! The remote methods of the module that change data on the server.
const QSet<QString>& writeMethods();

} // namespace Cli_sup03000
