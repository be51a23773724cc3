// The seven methods of the remote data module "Sup03000.rdmConsListPrec". Each runs on one
// borrowed database session and answers the JSON body of a successful call, {"result": R}.
#pragma once

#include "deferredwork.h"
#include "keptanswer.h"
#include "packets.h"
#include "requestdecoder.h"
#include "sqlconnection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace server {

struct MethodResult
{
    std::string body;     //!< {"result": ...}
    std::size_t rows = 0; //!< rows sent in all packets, for the access log
    RowNotes notes;       //!< rows whose stored texts were fitted to their fields, for the log
    //! Set instead of body: the answer as the answer cache keeps it, shared, not copied.
    std::shared_ptr<const KeptAnswer> kept = nullptr;
    //! Keeps a list sent in pieces in the answer cache; the caller lets it run once the rest
    //! of the answer is on its way, which the client then need not wait for.
    DeferredWork keepLater = {};
};

//! Runs a decoded call. Raises ServiceError (400 for arguments that name nothing usable,
//! 503 when storage is unavailable, 500 for faults). minVersion: the stored write version
//! (Storage::writeVersion) the caller saw last; storage.writeVersion() is at least that after
//! the call. With a sink, an item list sends its bytes there in pieces as they are written; when
//! sink->sent() > 0 the result's body is the rest.
MethodResult RunMethod(Storage& storage, const MethodCall& call, std::uint64_t minVersion = 0,
                       AnswerSink* sink = nullptr);

class AnswerCache;
//! The same, answering a read from the cache when it holds the call at the data version the
//! session sees now, and keeping what it reads there (a list sent in pieces when it fits). A read
//! asked for a minVersion that this server has not heard of yet reads the version from the
//! database, and so sees that write.
MethodResult RunMethod(Storage& storage, const MethodCall& call, AnswerCache& cache,
                       std::uint64_t minVersion = 0, AnswerSink* sink = nullptr);

//! The statement of the items of GetProduto and GetFornecedor. Parameters: the PI-price flag
//! (1/0), region, first and last validity day, buyer twice, processing-date flag (1/0) and
//! processing day, product scope, branch. Rows grouped by product, cheapest first by the
//! price of the flag, then brand, supplier, branch and collection; no sort step.
const std::string& ItemQuery(SqlDialect dialect, bool byPiPrice);
//! Readies the session's open transaction for ItemQuery (the plan that needs no sort).
void PrepareItemQuery(SqlConnection& db);

} // namespace server
