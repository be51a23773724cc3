// The packet parser behind ReadPacket and TResultStream, internal to the platform library: the
// header into column definitions bound to what the table expects, then rows a slice at a time,
// every value pushed into its column as it is met.
#pragma once

#include "columnstore.h"
#include "jsontext.h"
#include "packetreader.h"
#include "packetslices.h"

#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace od = simdjson::ondemand;

//! The key "rows" is looked for this far into a packet that is read in slices.
inline constexpr std::size_t kPacketHeadBytes = std::size_t{1} << 20;

//! What reading one slice of rows found.
struct TSliceRead
{
    enum class Kind
    {
        Unclosed,  //!< the slice ends inside a text: nothing was read, the cut must move on
        Rows,      //!< every row of the slice was read
        ObjectEnd, //!< the rows array closed inside the slice, right before the packet's '}'
    };
    Kind kind = Kind::Rows;
    std::size_t objectEnd = 0; //!< ObjectEnd: where that '}' lies in the slice's text
};

class TPacketParser
{
public:
    explicit TPacketParser(std::string_view tableName);

    //! Starts another packet, keeping the simdjson parser and its buffers.
    void restart(std::string_view tableName);
    //! Parses the packet as one document.
    TColumnStore read(TJsonText json, const std::vector<TPacketField>& expected);
    //! Parses the header, then the rows a slice at a time; nullopt when the packet is not laid
    //! out as the wire form is. A disposable packet gives back its pages as they are read.
    std::optional<TColumnStore> readSliced(TJsonText json,
                                           const std::vector<TPacketField>& expected,
                                           const TPacketSlicing& slicing);
    //! Whether pages of the packet were given back, so that it cannot be read again.
    bool discarded() const { return m_discarded; }

    //! Reads the header: head is the packet's text up to and with the '[' of its rows; the store
    //! gets the columns, bound to expected. The columns reuse the buffers of spare where they can.
    void readHead(std::string_view head, const std::vector<TPacketField>& expected,
                  TColumnStore&& spare);
    //! Reads the rows of a slice: text runs from a row's start to a cut (the ',' after a row,
    //! excluded) or, when mayEnd, on past the rows array's end, which is then reported. first: the
    //! slice right after the rows' '['. bytesAfter: how many bytes of rows are known to follow,
    //! for the columns' reservation (0 when unknown).
    TSliceRead readSlice(std::string_view text, bool first, bool mayEnd, std::size_t bytesAfter);
    //! As readSlice for the text of buffer from from to cut, parsed where it lies: the bytes
    //! before it (a '[' or ',') and at cut (a ',' or the end) stand in for the brackets while
    //! it is parsed, and buffer keeps room for the parser's padding.
    TSliceRead readSliceInPlace(std::string& buffer, std::size_t from, std::size_t cut, bool first,
                                bool mayEnd, std::size_t bytesAfter);

    const TColumnStore& store() const { return m_store; }
    TColumnStore takeStore() { return std::move(m_store); }
    //! Holds rows read elsewhere (the whole-answer path) as if they were this packet's.
    void keepStore(TColumnStore&& store) { m_store = std::move(store); }

private:
    [[noreturn, gnu::noinline, gnu::cold]] void malformed(simdjson::error_code e) const;
    [[noreturn, gnu::noinline, gnu::cold]] void fail(const std::string& what) const;
    void check(simdjson::error_code e) const
    {
        if (e) {
            malformed(e);
        }
    }

    //! The slice's rows in brackets, at data, with capacity bytes readable.
    TSliceRead readBracketed(const char* data, std::size_t size, std::size_t capacity, bool first,
                             bool mayEnd, std::size_t bytesAfter);
    void readHeader(od::array fields);
    void bind(const std::vector<TPacketField>& expected);
    //! Reads the rows of an array of doc, whose text ends at docEnd and is followed by
    //! bytesAfter more bytes of rows; row numbers go on from the store's count.
    void readRows(od::document& doc, od::array rows, const char* docEnd, std::size_t bytesAfter);
    void reserveFromSample(std::size_t sampleRows, std::size_t sampleBytes, std::size_t leftBytes);
    void readValue(od::value& v, TColumn& c, int limit, std::size_t row);
    [[noreturn, gnu::noinline, gnu::cold]] void badRow(std::size_t row, simdjson::error_code e,
                                                       std::size_t values, std::size_t width) const;
    [[gnu::noinline, gnu::cold]] void checkLength(const TColumn& c, std::string_view s, int limit,
                                                  std::size_t row);
    [[gnu::noinline, gnu::cold]] void otherValue(od::value& v, TColumn& c, std::size_t row,
                                                 simdjson::error_code e);
    [[noreturn, gnu::noinline, gnu::cold]] void outOfCalendar(const TColumn& c, double value,
                                                              std::size_t row) const;
    [[noreturn, gnu::noinline, gnu::cold]] void wrongType(const TColumn& c, std::size_t row) const;

    std::string m_table;
    od::parser m_parser; //!< its buffers fit the largest slice and serve every one
    std::string m_slice; //!< the slice being read, between brackets and padded
    TColumnStore m_store;
    std::vector<int> m_limits; //!< character limit per column, 0 = none
    bool m_reserved = false;   //!< the columns were reserved from a sample of rows
    bool m_discarded = false;
};

} // namespace platform
