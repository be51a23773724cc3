/*
 * Measures bracket depth with a small state machine, step, that is handed the bytes able to change
 * its state. With SSE2, feed finds those bytes sixteen at a time; the plain loop takes the
 * remainder, or the whole piece without SSE2. Depth, string and escape state live in the object,
 * so one gauge serves one text, fed in order.
 */
#include "jsonnesting.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

bool TJsonNestingGauge::feed(const char* data, std::size_t size, int limit)
{
    const char* p = data;
    const char* const end = data + size;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('[');
    const __m128i close = _mm_set1_epi8(']');
    const __m128i openBrace = _mm_set1_epi8('{');
    const __m128i closeBrace = _mm_set1_epi8('}');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close))),
            _mm_or_si128(_mm_cmpeq_epi8(v, openBrace), _mm_cmpeq_epi8(v, closeBrace)));
        auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (m_escaped) { // the block's first byte is escaped, whatever it is
            m_escaped = false;
            bits &= ~1U;
        }
        while (bits != 0) {
            const int i = __builtin_ctz(bits);
            bits &= bits - 1;
            if (!step(p[i], limit)) {
                return false;
            }
            // A backslash in the block's last byte leaves the flag set for the next block, the
            // plain loop or the next call.
            if (m_escaped && i < 15) { // the escaped byte is the next one of this block
                m_escaped = false;
                bits &= ~(1U << (i + 1));
            }
        }
    }
#endif
    for (; p != end; ++p) {
        if (m_escaped) {
            m_escaped = false;
        } else if (!step(*p, limit)) {
            return false;
        }
    }
    return true;
}

bool TJsonNestingGauge::step(char c, int limit)
{
    if (m_inString) {
        if (c == '\\') {
            m_escaped = true;
        } else if (c == '"') {
            m_inString = false;
        }
    } else if (c == '"') {
        m_inString = true;
    } else if (c == '[' || c == '{') {
        // With a limit of 2, the third bracket of [[[ gives false; the depth stays raised.
        return ++m_depth <= limit;
    } else if (c == ']' || c == '}') {
        --m_depth;
    }
    return true;
}

} // namespace platform
