/*
 * Finds where to cut a large JSON packet into slices without parsing it. FindRowsArray locates the
 * array by walking the header forward and then reading back from the packet's last bytes, so the
 * rows in between are not touched. NextRowCut takes those bounds and steps from bracket to bracket
 * to propose cuts, while DiscardPages works apart from both, on raw memory ranges.
 */
#include "packetslices.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

//! The first byte at or after at that is not a blank (text.size() when there is none).
std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

//! The last byte before end that is not a blank, or npos.
std::size_t lastNonBlank(std::string_view text, std::size_t end)
{
    while (end > 0 && isBlank(text[end - 1])) {
        --end;
    }
    return end == 0 ? std::string_view::npos : end - 1;
}

} // namespace

std::optional<TRowsArray> FindRowsArray(std::string_view packet, std::size_t headBytes)
{
    // The header is short: a byte-by-byte walk, aware of texts, finds the key.
    const std::size_t limit = std::min(packet.size(), headBytes);
    // Depth 1 means directly inside the outermost bracket; a "rows" nested deeper, such as in a
    // field description, is passed over.
    int depth = 0;
    std::size_t textStart = 0;
    bool inText = false;
    std::optional<TRowsArray> rows;
    for (std::size_t i = 0; i < limit && !rows; ++i) {
        const char c = packet[i];
        if (inText) {
            if (c == '\\') {
                // Skips the escaped character, so that an escaped quote does not end the text.
                ++i;
            } else if (c == '"') {
                inText = false;
                const std::size_t colon = skipBlanks(packet, i + 1);
                // The colon tells a key from a value: in {"name":"rows"} the text is followed by a
                // brace and the walk goes on.
                if (depth == 1 && packet.substr(textStart, i - textStart) == "rows" &&
                    colon < packet.size() && packet[colon] == ':') {
                    const std::size_t open = skipBlanks(packet, colon + 1);
                    if (open < packet.size() && packet[open] == '[') {
                        rows = TRowsArray{open, 0};
                    } else {
                        return std::nullopt;
                    }
                }
            }
        } else if (c == '"') {
            inText = true;
            textStart = i + 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    // A key that was found proves the packet has a non-blank byte, so the index from skipBlanks is
    // in range here.
    if (!rows || packet.empty() || packet[skipBlanks(packet, 0)] != '{') {
        return std::nullopt;
    }
    const std::size_t brace = lastNonBlank(packet, packet.size());
    if (brace == std::string_view::npos || packet[brace] != '}') {
        return std::nullopt;
    }
    const std::size_t close = lastNonBlank(packet, brace);
    if (close == std::string_view::npos || packet[close] != ']' || close <= rows->open) {
        return std::nullopt;
    }
    rows->close = close;
    return rows;
}

std::size_t NextRowCut(std::string_view packet, std::size_t from, const TRowsArray& rows,
                       std::size_t bytes)
{
    // With {"rows":[[1,2],[3,4]]}, open is 8 and close is 20. From 9 with 2 bytes the search
    // starts at 11, meets the bracket at 13 and returns the comma at 14. From 15 it meets the
    // bracket at 19, no comma follows before close, and the result is 20.
    std::size_t at = from + bytes;
    while (at < rows.close) {
        const void* bracket = std::memchr(packet.data() + at, ']', rows.close - at);
        if (!bracket) {
            break;
        }
        const auto end =
            static_cast<std::size_t>(static_cast<const char*>(bracket) - packet.data());
        const std::size_t next = skipBlanks(packet, end + 1);
        if (next < rows.close && packet[next] == ',') {
            return next;
        }
        at = end + 1;
    }
    return rows.close;
}

void DiscardPages(const char* begin, const char* end)
{
#ifdef __linux__
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds begin up and end down, so pages shared with neighbouring bytes are kept. With pages
    // of 4096, 5000 to 20000 becomes 8192 to 16384. The mask needs a page size that is a power of
    // two.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    // A range inside one page can round to last below first, and the unsigned difference would
    // then wrap to a huge length.
    if (last > first) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): page arithmetic on the caller's own buffer
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
#else
    (void)begin;
    (void)end;
#endif
}

} // namespace platform
