// Follows the nesting of a JSON text as it arrives, without parsing it: a reader that must refuse
// a deep pile of brackets does so before the text costs any memory. Sixteen bytes at a time, only
// the quotes, backslashes and brackets among them are looked at.
#pragma once

#include <cstddef>

namespace platform {

class TJsonNestingGauge
{
public:
    //! Takes the next bytes of the text; false when they go deeper than limit arrays and objects
    //! inside one another. A text may be fed in pieces cut anywhere.
    bool feed(const char* data, std::size_t size, int limit);

private:
    //! One byte that is not escaped.
    bool step(char c, int limit);

    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};

} // namespace platform
