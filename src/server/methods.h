// The seven methods of the remote data module "Sup03000.rdmConsListPrec". Each runs on one
// borrowed database session and answers the JSON body of a successful call, {"result": R}.
#pragma once

#include "packets.h"
#include "requestdecoder.h"
#include "sqlconnection.h"

#include <cstdint>
#include <string>

namespace server {

struct MethodResult
{
    std::string body;     //!< {"result": ...}
    std::size_t rows = 0; //!< rows sent in all packets, for the access log
    RowNotes notes;       //!< rows whose stored texts were fitted to their fields, for the log
};

//! Runs a decoded call. Raises ServiceError (400 for arguments that name nothing usable,
//! 503 when storage is unavailable, 500 for faults). minVersion: the stored write version
//! (Storage::writeVersion) the caller saw last; storage.writeVersion() is at least that after
//! the call.
MethodResult RunMethod(Storage& storage, const MethodCall& call, std::uint64_t minVersion = 0);

class AnswerCache;
//! The same, answering a read from the cache when it holds the call at the data version the
//! session sees now, and keeping what it reads there. A read asked for a minVersion that this
//! server has not heard of yet reads the version from the database, and so sees that write.
MethodResult RunMethod(Storage& storage, const MethodCall& call, AnswerCache& cache,
                       std::uint64_t minVersion = 0);

} // namespace server
