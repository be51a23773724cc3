// Writes data packets, the JSON wire form of a table:
//   {"fields": [{"name": "CDFILIAL", "type": "string", "size": 4}, {"name": "VRPRECUNIITM",
//    "type": "float"}, ...], "rows": [["0001", 12.5, ...], ...]}
// Dates are numbers of the host date scale; a missing value is null. The writer streams into a
// string (no document tree), checks each value against its column's type and size, and formats
// numbers with std::to_chars (shortest form that reads back exactly). Each text is escaped,
// checked as UTF-8 and measured in one pass over its bytes.
#pragma once

#include "fieldtypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TPacketWriter
{
public:
    //! Appends the packet to out; the fields are written at once. Until finish(), out holds
    //! room for what comes next beyond the packet's bytes; finish() (or the writer's end, when
    //! it was given up) cuts it back to them.
    TPacketWriter(std::string& out, std::vector<TPacketField> fields);
    ~TPacketWriter();
    TPacketWriter(const TPacketWriter&) = delete;
    TPacketWriter& operator=(const TPacketWriter&) = delete;

    const std::vector<TPacketField>& fields() const { return m_fields; }

    //! Starts a row; every column must then get exactly one value, in column order.
    void beginRow();
    void endRow();

    void writeNull();
    //! Raises EDatabaseError naming the column when the text is longer than its size or is not
    //! valid UTF-8.
    void writeString(std::string_view value);
    //! As writeString, but a text that is not valid UTF-8 or is longer than its size is not
    //! written: false, and the column still waits for its value.
    bool tryWriteString(std::string_view value);
    //! Raises EDatabaseError for NaN or infinity, which JSON cannot carry.
    void writeFloat(double value);
    void writeInteger(long long value);
    void writeDateTime(double value);
    void writeBoolean(bool value);

    //! Closes the rows array and the packet; the writer takes no more rows.
    void finish();

    //! The bytes of out written so far (what out held before the writer included), up to the
    //! last value; between rows, whole rows. A caller that sends them on calls dropWritten().
    std::string_view written() const { return {m_out.data(), m_used}; }
    //! Forgets the bytes of written(); out keeps its room for what comes next.
    void dropWritten() { m_used = 0; }

private:
    // Checks the column takes the value, writes its separator and returns where the value
    // goes, with room for maxBytes; written() then marks its end.
    char* beforeValue(TFieldType expected, std::size_t maxBytes)
    {
        if (!m_inRow || m_column >= m_accepts.size() ||
            (m_accepts[m_column] & (1U << static_cast<unsigned>(expected))) == 0) {
            refuse(expected);
        }
        char* p = room(maxBytes + 1);
        if (m_column > 0) {
            *p++ = ',';
        }
        ++m_column;
        return p;
    }
    [[noreturn]] void refuse(TFieldType expected) const;
    void written(char* end) { m_used = static_cast<std::size_t>(end - m_out.data()); }
    char* room(std::size_t bytes)
    {
        if (m_out.size() - m_used < bytes) {
            grow(bytes);
        }
        return m_out.data() + m_used;
    }
    void grow(std::size_t bytes);
    void append(std::string_view text);

    static constexpr std::size_t kMinRoom = std::size_t{64} * 1024;

    std::string& m_out;
    std::size_t m_used; // bytes of out written; beyond them, room
    std::vector<TPacketField> m_fields;
    std::vector<unsigned> m_accepts; // per column: bits of the value types it takes
    std::size_t m_column = 0;
    std::size_t m_rows = 0;
    bool m_inRow = false;
    bool m_finished = false;
};

//! Appends s as a JSON string literal (quotes included) to out. s must be valid UTF-8.
void AppendJsonString(std::string& out, std::string_view s);
//! Whether s is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view s);

} // namespace platform
