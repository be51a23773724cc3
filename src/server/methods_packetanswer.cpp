/*
 * Wraps the rows of one cursor as a complete JSON result.
 */
#include "methods_packetanswer.h"

#include "packets.h"

#include <string>
#include <utility>

namespace server {

MethodResult PacketAnswer(SqlCursor& rows, const std::vector<platform::TPacketField>& fields)
{
    // The packet writes into this string, so the closing brace follows finish.
    std::string out = "{\"result\":";
    platform::TPacketWriter packet(out, fields);
    RowNotes notes;
    const std::size_t n = WriteRows(packet, rows, &notes);
    packet.finish();
    out += '}';
    return {std::move(out), n, std::move(notes)};
}

} // namespace server
