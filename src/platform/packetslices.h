// Cutting a large packet's rows into slices that are parsed one after the other: the parser's
// structural index then covers a slice, not the packet, and a slice stays in the caches while it
// is read. The cuts are found without parsing; a cut that the parse of its slice proves wrong (it
// fell inside a text) is moved to the next candidate.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

//! Where the rows array of a packet lies.
struct TRowsArray
{
    std::size_t open = 0;  //!< its '['
    std::size_t close = 0; //!< its ']'
};

//! The rows array of a packet laid out as the wire form has it: the key "rows" of the top object,
//! found within the first headBytes bytes, and its array closing right before the object's end.
//! nullopt for any other layout.
std::optional<TRowsArray> FindRowsArray(std::string_view packet, std::size_t headBytes);

//! The end of a slice of rows that starts at from and holds about bytes bytes: the ',' after the
//! first ']' that follows from + bytes, or rows.close when there is none before it. The ']' may
//! lie inside a text; the slice's parse tells (an unclosed text), and the next candidate is then
//! NextRowCut(packet, cut + 1, rows, 0).
std::size_t NextRowCut(std::string_view packet, std::size_t from, const TRowsArray& rows,
                       std::size_t bytes);

//! Gives the memory of the whole pages inside [begin, end) back to the system; they read as
//! zeros afterwards. Only for bytes the caller owns and will not read again.
void DiscardPages(const char* begin, const char* end);

} // namespace platform
