// Field types shared by in-memory tables and data packets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class TFieldType
{
    String,
    Float,
    Integer,
    DateTime,
    Boolean
};

//! The packet name of a type: "string", "float", "integer", "datetime", "boolean".
std::string_view FieldTypeName(TFieldType type);
//! The type of a packet name, or nothing for an unknown name.
std::optional<TFieldType> FieldTypeFromName(std::string_view name);

//! A column as a packet declares it. Sizes count characters (UTF-8 code points), not bytes.
struct TPacketField
{
    std::string name;
    TFieldType type = TFieldType::String;
    int size = 0; //!< strings only; 0 = unbounded
};

//! Number of UTF-8 code points in a text (the unit of string field sizes).
std::size_t Utf8Length(std::string_view text);

} // namespace platform
