// The order price of one quoted item: SetItemCole stores it (with the optional check of a
// client of ours: the attempt id, the value last read, the user), GetItemCole reads what is
// stored and whether an attempt was applied, GetHistPrecoOrdem lists every stored change.
// Every store is kept in ALTPRECOORDEM, which also remembers the attempts applied.
#pragma once

#include "methods.h"

namespace server {

//! Arguments: the order price and the item key (SetItemCole's seven), then optionally the check
//! object. Answers {"result": null}. An attempt already applied is answered as then, without a
//! second change. Raises 400 ITEM_NAO_ENCONTRADO for an unknown item, 409 CONFLITO when the
//! stored value is not the one the client last read (the stored value in the error's "stored").
MethodResult SetItemCole(SqlConnection& db, const MethodCall& call);

//! Arguments: the item key, optionally an attempt id. Answers one row: VRPRECOVNDORDEM (null
//! when empty) and IDAPLICADO (the attempt was applied). Raises 404 ITEM_NAO_ENCONTRADO.
MethodResult GetItemCole(SqlConnection& db, const MethodCall& call);

//! Arguments: the item key. Answers the item's order price changes, newest first:
//! DTALTERACAO, CDUSUARIO, VRANTERIOR, VRNOVO.
MethodResult GetHistPrecoOrdem(SqlConnection& db, const MethodCall& call);

} // namespace server
