// GetHistoricoPreco: the prices of one product in the last price lists of a region and buyer, so
// that a screen can show how a price moved without a call per list. Beside the seven methods of
// the module, which keep their contracts.
#pragma once

#include "methods.h"

#include <vector>

namespace server {

//! The most price lists (validity periods) a history reaches back.
constexpr int kHistoryLists = 52;

//! Arguments: CDREGIAO, CDOPERADOR (empty: every buyer), CDPRODUTO (empty: every product, of
//! the newest two lists only), DTINIVALCOLE (the start of the newest list wanted), CDFILIAL (the
//! branch whose supplier adjustments apply; empty: none). Answers one packet of HistoryFields():
//! one row per product, supplier and brand quoted in each of the last kHistoryLists validity
//! periods of the region and buyer that begin on or before that date, newest period first, then
//! by product, supplier and brand; with each row the supplier's PI percentage and the
//! adjustment of the branch whose period meets the list's (the latest begun), from which the
//! client forms the adjusted price. Raises BadRequest for a missing region.
MethodResult GetHistoricoPreco(SqlConnection& db, const MethodCall& call);

//! The row format of the history packet.
const std::vector<platform::TPacketField>& HistoryFields();

} // namespace server
