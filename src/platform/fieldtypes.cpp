/*
 * Maps field types to packet names and back through one name table, and counts UTF-8 characters,
 * the unit of string field sizes.
 */
#include "fieldtypes.h"

#include <array>

namespace platform {

namespace {
// Entries follow the order of the TFieldType enumerators, since both lookups convert between index
// and enumerator by a plain cast.
constexpr std::array<std::string_view, 5> kTypeNames{"string", "float", "integer", "datetime",
                                                     "boolean"};
}

std::string_view FieldTypeName(TFieldType type)
{
    return kTypeNames[static_cast<std::size_t>(type)];
}

std::optional<TFieldType> FieldTypeFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name) {
            return static_cast<TFieldType>(i);
        }
    }
    return std::nullopt;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80; // count lead bytes only
    }
    return n;
}

} // namespace platform
