// The check of remote results of unit Consiste: what every remote call runs on the body the
// application server answered.
#pragma once

#include "hostexport.h"

#include <string>

namespace Consiste {

//! Checks the body of a remote call ({"result": R} or {"error": {"code", "message"}}). On an error
//! raises ERemoteError with the server's message when `raise` is true, else returns an empty
//! text. Otherwise returns R as JSON text ("null" for a call without data). `index` is the
//! position of the data in the envelope; this server has one, so it must be 0. A body that is not
//! such an envelope raises ERemoteError("invalid_response"). No tree is built: R is the text as the
//! server wrote it.
HOST_EXPORT std::string CheckResultServ(const std::string& result, bool raise, int index);
//! The same for a body that is not needed afterwards: R is moved to the front of its buffer, which
//! keeps its spare capacity, so a received answer is never copied.
HOST_EXPORT std::string CheckResultServ(std::string&& result, bool raise, int index);

} // namespace Consiste
