// GetPrazoPgtoLista: the payment terms of every item of a price-list selection in one call, so
// that a screen can put the prices of a whole view on one footing without a call per row. Beside
// the seven methods of the module; GetPrazoPgto keeps its contract.
#pragma once

#include "methods.h"

namespace server {

//! Arguments: CDREGIAO, DTINIVALITM, DTFINVALITM, CDOPERADOR (empty: every buyer), the filters
//! of GetProduto and GetFornecedor. Answers one packet shaped like GetPrazoPgto's, the terms of
//! every item of the region whose validity lies within the period, ordered by item key and then
//! by days. Raises BadRequest for a missing region or a period that ends before it begins.
MethodResult GetPrazoPgtoLista(SqlConnection& db, const MethodCall& call);

} // namespace server
