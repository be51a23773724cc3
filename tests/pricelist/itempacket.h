// Builds item packets (the rows of GetProduto and GetFornecedor) for tests: every data field of
// the item record is a column; a row gives the values it cares about and leaves the rest null.
#pragma once

#include "Cli_sup03000_datasets.h"
#include "packetwriter.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pricelisttest {

using Value = std::variant<std::monostate, std::string, double>;
using ItemRow = std::map<std::string, Value>;

//! A packet with the given columns (name, type, size) and rows keyed by column name.
inline std::string packetOf(const std::vector<Cli_sup03000::FieldDef>& columns,
                            const std::vector<ItemRow>& rows)
{
    std::vector<platform::TPacketField> fields;
    for (const auto& c : columns)
        fields.push_back({c.name, c.type, c.size});
    std::string out;
    platform::TPacketWriter writer(out, fields);
    for (const ItemRow& row : rows) {
        writer.beginRow();
        for (const auto& f : fields) {
            auto it = row.find(f.name);
            if (it == row.end() || std::holds_alternative<std::monostate>(it->second))
                writer.writeNull();
            else if (const auto* s = std::get_if<std::string>(&it->second))
                writer.writeString(*s);
            else if (f.type == platform::TFieldType::DateTime)
                writer.writeDateTime(std::get<double>(it->second));
            else
                writer.writeFloat(std::get<double>(it->second));
        }
        writer.endRow();
    }
    writer.finish();
    return out;
}

//! An item packet: the data fields of the item record.
inline std::string itemPacket(const std::vector<ItemRow>& rows)
{
    return packetOf(Cli_sup03000::itemRecordDataFields(), rows);
}

} // namespace pricelisttest
