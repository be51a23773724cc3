#include "packetwriter.h"

#include "errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes is below n (n at most 0x80; exact for the question "any").
constexpr std::uint64_t anyBelow(std::uint64_t w, std::uint64_t n)
{
    return (w - kOnes * n) & ~w & kHighBits;
}

// Whether all eight bytes are ASCII that a JSON string carries as they stand: the usual case,
// tested a word at a time.
bool plainAscii(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return ((w & kHighBits) | anyBelow(w, 0x20) | anyBelow(w ^ (kOnes * '"'), 1) |
            anyBelow(w ^ (kOnes * '\\'), 1)) == 0;
}

// Bytes of the valid UTF-8 sequence starting at p (whose lead byte is not ASCII); 0 when it is
// not one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, truncated).
int utf8Sequence(const unsigned char* p, const unsigned char* end)
{
    unsigned char c = *p;
    int extra;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (end - p <= extra) {
        return 0;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return extra + 1;
}

// Writes the escape of c (a quote, a backslash or a control character) at p.
char* writeEscape(char* p, unsigned char c)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *p++ = static_cast<char>(c);
        break;
    case '\n':
        *p++ = 'n';
        break;
    case '\r':
        *p++ = 'r';
        break;
    case '\t':
        *p++ = 't';
        break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xF];
    }
    return p;
}

// Room a text of n bytes may take as a JSON string literal: every byte escaped as \u00XX.
constexpr std::size_t maxLiteralBytes(std::size_t n)
{
    return 6 * n + 2;
}

struct Literal
{
    char* end = nullptr;   //!< past the closing quote; null when the text is not UTF-8
    std::size_t chars = 0; //!< characters of the text
};

// Writes s as a JSON string literal at out (maxLiteralBytes(s.size()) of room) in one pass
// over its bytes, copying, escaping, counting characters and, when Check is set, checking
// UTF-8 on the way.
template <bool Check> Literal writeLiteral(char* out, std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    std::size_t continuation = 0; // bytes after the first of multi-byte characters
    *out++ = '"';
    while (p < end) {
        if (end - p >= 8) {
            if (plainAscii(p)) {
                std::memcpy(out, p, 8);
                out += 8;
                p += 8;
                continue;
            }
        } else if (s.size() >= 8 && plainAscii(end - 8)) {
            // The last bytes as one word overlapping the ones before, which, being plain,
            // were copied as they stand.
            std::memcpy(out - (p - (end - 8)), end - 8, 8);
            out += end - p;
            break;
        }
        unsigned char c = *p;
        if (c >= 0x80) {
            int n = 1;
            if constexpr (Check) {
                n = utf8Sequence(p, end);
                if (n == 0) {
                    return {};
                }
                continuation += static_cast<std::size_t>(n - 1);
            }
            std::memcpy(out, p, static_cast<std::size_t>(n));
            out += n;
            p += n;
        } else if (c >= 0x20 && c != '"' && c != '\\') {
            *out++ = static_cast<char>(c);
            ++p;
        } else {
            out = writeEscape(out, c);
            ++p;
        }
    }
    *out++ = '"';
    return {out, s.size() - continuation};
}

// Numbers of at most six decimals from 0.001 to 100 000 in magnitude (prices, percentages,
// quantities, days of the host date scale), and zero, written as std::to_chars writes them
// (the shortest text that reads back exactly) without its general algorithm; null for any
// other number. In that range the doubles lie far closer together than 1e-6, so the decimal
// found is the only short one that reads back as value, and fixed notation is never longer
// than scientific, which to_chars would pick otherwise.
char* writeShortDecimal(char* p, double value)
{
    if (value == 0) {
        if (std::signbit(value)) {
            *p++ = '-';
        }
        *p++ = '0';
        return p;
    }
    double magnitude = std::fabs(value);
    if (!(magnitude >= 0.001 && magnitude < 1e5)) {
        return nullptr;
    }
    constexpr long long kScale = 1000000;
    // Any rounding to a near integer does: for a number of six decimals, value * kScale lies
    // within 1e-5 of one; for any other, the test below fails.
    double scaled = value * kScale;
    auto units = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
    if (static_cast<double>(units) / kScale != value) {
        return nullptr;
    }
    if (units < 0) {
        *p++ = '-';
        units = -units;
    }
    p = std::to_chars(p, p + 8, units / kScale).ptr;
    auto fraction = static_cast<unsigned>(units % kScale);
    if (fraction != 0) {
        char digits[6];
        for (int i = 5; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        int length = 6;
        while (digits[length - 1] == '0') {
            --length;
        }
        *p++ = '.';
        std::memcpy(p, digits, static_cast<std::size_t>(length));
        p += length;
    }
    return p;
}

constexpr std::size_t kMaxNumberBytes = 32;

char* writeNumber(char* p, double value)
{
    char* end = writeShortDecimal(p, value);
    return end ? end : std::to_chars(p, p + kMaxNumberBytes, value).ptr;
}

char* writeNumber(char* p, long long value)
{
    return std::to_chars(p, p + kMaxNumberBytes, value).ptr;
}

// Bit of a value type in TPacketWriter's per-column masks.
constexpr unsigned kindBit(TFieldType type)
{
    return 1U << static_cast<unsigned>(type);
}

// The value types a column takes: its own, and any number for a float or datetime column.
unsigned acceptedKinds(TFieldType column)
{
    unsigned numbers =
        kindBit(TFieldType::Float) | kindBit(TFieldType::DateTime) | kindBit(TFieldType::Integer);
    bool numeric = column == TFieldType::Float || column == TFieldType::DateTime;
    return numeric ? numbers : kindBit(column);
}

} // namespace

bool IsValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int n = utf8Sequence(p, end);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view s)
{
    const std::size_t start = out.size();
    out.resize(start + maxLiteralBytes(s.size()));
    out.resize(
        static_cast<std::size_t>(writeLiteral<false>(out.data() + start, s).end - out.data()));
}

TPacketWriter::TPacketWriter(std::string& out, std::vector<TPacketField> fields)
    : m_out(out), m_used(out.size()), m_fields(std::move(fields))
{
    m_accepts.reserve(m_fields.size());
    for (const TPacketField& f : m_fields) {
        m_accepts.push_back(acceptedKinds(f.type));
    }
    std::string head = "{\"fields\":[";
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const TPacketField& f = m_fields[i];
        if (i > 0) {
            head.push_back(',');
        }
        head += "{\"name\":";
        AppendJsonString(head, f.name);
        head += ",\"type\":\"";
        head += FieldTypeName(f.type);
        head.push_back('"');
        if (f.type == TFieldType::String && f.size > 0) {
            head += ",\"size\":" + std::to_string(f.size);
        }
        head.push_back('}');
    }
    head += "],\"rows\":[";
    append(head);
}

TPacketWriter::~TPacketWriter()
{
    if (!m_finished) { // given up half-way: out keeps what was written, without the room
        m_out.resize(m_used);
    }
}

void TPacketWriter::grow(std::size_t bytes)
{
    // Doubling keeps the copies of a growing packet to about its own size once.
    m_out.resize(std::max({m_out.size() * 2, m_used + bytes, kMinRoom}));
}

void TPacketWriter::append(std::string_view text)
{
    std::memcpy(room(text.size()), text.data(), text.size());
    m_used += text.size();
}

void TPacketWriter::beginRow()
{
    if (m_inRow || m_finished) {
        throw EDatabaseError("Pacote de dados: linha iniciada fora de ordem.");
    }
    append(m_rows > 0 ? std::string_view(",[") : std::string_view("["));
    m_inRow = true;
    m_column = 0;
}

void TPacketWriter::endRow()
{
    if (!m_inRow || m_column != m_fields.size()) {
        throw EDatabaseError("Pacote de dados: a linha " + std::to_string(m_rows + 1) + " tem " +
                             std::to_string(m_column) + " valores, esperados " +
                             std::to_string(m_fields.size()) + ".");
    }
    append("]");
    m_inRow = false;
    ++m_rows;
}

void TPacketWriter::refuse(TFieldType expected) const
{
    if (!m_inRow || m_column >= m_fields.size()) {
        throw EDatabaseError("Pacote de dados: valor fora de uma linha ou além da última coluna.");
    }
    const TPacketField& f = m_fields[m_column];
    throw EDatabaseError("Pacote de dados: o campo '" + f.name + "' é do tipo " +
                         std::string(FieldTypeName(f.type)) + ", recebeu um valor " +
                         std::string(FieldTypeName(expected)) + ".");
}

void TPacketWriter::writeNull()
{
    if (!m_inRow || m_column >= m_fields.size()) {
        throw EDatabaseError("Pacote de dados: valor fora de uma linha ou além da última coluna.");
    }
    append(m_column > 0 ? std::string_view(",null") : std::string_view("null"));
    ++m_column;
}

void TPacketWriter::writeString(std::string_view value)
{
    char* p = beforeValue(TFieldType::String, maxLiteralBytes(value.size()));
    const TPacketField& f = m_fields[m_column - 1];
    Literal literal = writeLiteral<true>(p, value);
    if (!literal.end) {
        throw EDatabaseError("Pacote de dados: o texto do campo '" + f.name +
                             "' não é UTF-8 válido.");
    }
    if (f.size > 0 && literal.chars > static_cast<std::size_t>(f.size)) {
        throw EDatabaseError("Pacote de dados: o texto do campo '" + f.name + "' tem " +
                             std::to_string(literal.chars) + " caracteres, o máximo é " +
                             std::to_string(f.size) + ".");
    }
    written(literal.end);
}

bool TPacketWriter::tryWriteString(std::string_view value)
{
    char* p = beforeValue(TFieldType::String, maxLiteralBytes(value.size()));
    const TPacketField& f = m_fields[m_column - 1];
    Literal literal = writeLiteral<true>(p, value);
    if (!literal.end || (f.size > 0 && literal.chars > static_cast<std::size_t>(f.size))) {
        --m_column; // what was written lies beyond the packet's bytes and is written over
        return false;
    }
    written(literal.end);
    return true;
}

void TPacketWriter::writeFloat(double value)
{
    char* p = beforeValue(TFieldType::Float, kMaxNumberBytes);
    if (!std::isfinite(value)) {
        throw EDatabaseError("Pacote de dados: o campo '" + m_fields[m_column - 1].name +
                             "' recebeu um número não finito.");
    }
    written(writeNumber(p, value));
}

void TPacketWriter::writeInteger(long long value)
{
    written(writeNumber(beforeValue(TFieldType::Integer, kMaxNumberBytes), value));
}

void TPacketWriter::writeDateTime(double value)
{
    char* p = beforeValue(TFieldType::DateTime, kMaxNumberBytes);
    if (!std::isfinite(value)) {
        throw EDatabaseError("Pacote de dados: o campo '" + m_fields[m_column - 1].name +
                             "' recebeu uma data não finita.");
    }
    written(writeNumber(p, value));
}

void TPacketWriter::writeBoolean(bool value)
{
    char* p = beforeValue(TFieldType::Boolean, 5);
    std::string_view text = value ? "true" : "false";
    std::memcpy(p, text.data(), text.size());
    written(p + text.size());
}

void TPacketWriter::finish()
{
    if (m_inRow || m_finished) {
        throw EDatabaseError("Pacote de dados: fechado com uma linha incompleta.");
    }
    append("]}");
    m_out.resize(m_used);
    m_finished = true;
}

} // namespace platform
