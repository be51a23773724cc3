// The answer of a method that sends the rows of one query as one packet.
#pragma once

#include "methods.h"
#include "packetwriter.h"
#include "sqlconnection.h"

#include <vector>

namespace server {

//! Every remaining row of rows in a packet of fields (WriteRows), as {"result": packet}, with the
//! number of rows written and the notes of the rows whose texts were fitted.
MethodResult PacketAnswer(SqlCursor& rows, const std::vector<platform::TPacketField>& fields);

} // namespace server
