// Test helper: builds data packets from rows of variants with the real packet writer.
#pragma once

#include "clientdataset.h"
#include "packetwriter.h"

#include <string>
#include <vector>

namespace platform::test {

using Row = std::vector<TVariant>;

// Writes the rows in field order and returns the finished JSON text. A row needs at least as many
// values as there are fields, or at() throws std::out_of_range; further values are ignored.
inline std::string makePacket(const std::vector<TPacketField>& fields, const std::vector<Row>& rows)
{
    std::string out;
    TPacketWriter w(out, fields);
    for (const Row& row : rows) {
        w.beginRow();
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const TVariant& v = row.at(c);
            if (std::holds_alternative<std::monostate>(v)) {
                w.writeNull();
            } else if (const auto* s = std::get_if<std::string>(&v)) {
                w.writeString(*s);
            } else if (const auto* d = std::get_if<double>(&v)) {
                // A variant holds dates and floats alike as double, so only the declared field
                // type can pick the call. Elsewhere the held alternative decides, and a value of
                // another type than its field is not converted.
                if (fields[c].type == TFieldType::DateTime) {
                    w.writeDateTime(*d);
                } else {
                    w.writeFloat(*d);
                }
            } else if (const auto* i = std::get_if<long long>(&v)) {
                w.writeInteger(*i);
            } else {
                w.writeBoolean(std::get<bool>(v));
            }
        }
        w.endRow();
    }
    w.finish();
    return out;
}

} // namespace platform::test
