/*
 * Default row copy for cursors, built on their column accessors, so that values outlive the next
 * call of next().
 */
#include "sqlconnection.h"

namespace server {

// values must have room for kinds.size() entries.
void SqlCursor::copyRow(std::span<const ColumnKind> kinds, CopiedValue* values,
                        std::string& texts) const
{
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        const int column = static_cast<int>(c);
        CopiedValue& value = values[c];
        switch (kinds[c]) {
        case ColumnKind::Text: {
            auto text = textOrNull(column);
            value.null = !text;
            if (text) {
                // An offset stays valid when texts grows and moves its storage; a pointer or view
                // would not. For NULL, offset and length keep their former values.
                value.offset = texts.size();
                value.length = text->size();
                texts += *text;
            }
            break;
        }
        case ColumnKind::Real: {
            auto number = realOrNull(column);
            value.null = !number;
            value.real = number.value_or(0);
            break;
        }
        case ColumnKind::Integer:
            value.null = isNull(column);
            value.integer = value.null ? 0 : integer(column);
            break;
        }
    }
}

} // namespace server
