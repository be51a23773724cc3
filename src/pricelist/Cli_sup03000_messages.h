// The consultation screen's own message table (msgPadrao): "key|text" lines.
#pragma once

#include <QStringList>

namespace Cli_sup03000 {

//! The built-in lines; the module's language file may replace texts by key.
const QStringList& messageLines();

} // namespace Cli_sup03000
