// The table of the justification viewer: the change records of one quoted item, in the row
// format of the GetMovopItemCot packet. Plain C++ so that it is testable without widgets.
#pragma once

#include "clientdataset.h"

namespace Cli_sup03002 {

//! Adds the twelve fields of the change record to a closed table, in packet order. ITEM is
//! read-only (the server composes it); the table gets no index, so rows keep the packet order.
void defineJusAltCotFields(platform::TClientDataSet& table);

//! Adds the four fields of the order price history (GetHistPrecoOrdem) to a closed table:
//! DTALTERACAO, CDUSUARIO, VRANTERIOR, VRNOVO, with the screen's display formats.
void defineHistPrecoOrdemFields(platform::TClientDataSet& table);

} // namespace Cli_sup03002
