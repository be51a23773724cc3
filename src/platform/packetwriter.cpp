#include "packetwriter.h"

#include "errors.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

void appendNumber(std::string& out, double value)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void appendNumber(std::string& out, long long value)
{
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

} // namespace

bool IsValidUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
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
            return false;
        }
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0; // start of the pending run of characters that need no escape
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

TPacketWriter::TPacketWriter(std::string& out, std::vector<TPacketField> fields)
    : m_out(out), m_fields(std::move(fields))
{
    m_out += "{\"fields\":[";
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const TPacketField& f = m_fields[i];
        if (i > 0) {
            m_out.push_back(',');
        }
        m_out += "{\"name\":";
        AppendJsonString(m_out, f.name);
        m_out += ",\"type\":\"";
        m_out += FieldTypeName(f.type);
        m_out.push_back('"');
        if (f.type == TFieldType::String && f.size > 0) {
            m_out += ",\"size\":";
            appendNumber(m_out, static_cast<long long>(f.size));
        }
        m_out.push_back('}');
    }
    m_out += "],\"rows\":[";
}

void TPacketWriter::beginRow()
{
    if (m_inRow || m_finished) {
        throw EDatabaseError("Pacote de dados: linha iniciada fora de ordem.");
    }
    if (m_rows > 0) {
        m_out.push_back(',');
    }
    m_out.push_back('[');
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
    m_out.push_back(']');
    m_inRow = false;
    ++m_rows;
}

void TPacketWriter::beforeValue(TFieldType expected)
{
    if (!m_inRow || m_column >= m_fields.size()) {
        throw EDatabaseError("Pacote de dados: valor fora de uma linha ou além da última coluna.");
    }
    const TPacketField& f = m_fields[m_column];
    bool numeric = expected == TFieldType::Float || expected == TFieldType::DateTime ||
                   expected == TFieldType::Integer;
    bool columnNumeric = f.type == TFieldType::Float || f.type == TFieldType::DateTime;
    if (f.type != expected && !(numeric && columnNumeric)) {
        throw EDatabaseError("Pacote de dados: o campo '" + f.name + "' é do tipo " +
                             std::string(FieldTypeName(f.type)) + ", recebeu um valor " +
                             std::string(FieldTypeName(expected)) + ".");
    }
    if (m_column > 0) {
        m_out.push_back(',');
    }
    ++m_column;
}

void TPacketWriter::writeNull()
{
    if (!m_inRow || m_column >= m_fields.size()) {
        throw EDatabaseError("Pacote de dados: valor fora de uma linha ou além da última coluna.");
    }
    if (m_column > 0) {
        m_out.push_back(',');
    }
    ++m_column;
    m_out += "null";
}

void TPacketWriter::writeString(std::string_view value)
{
    beforeValue(TFieldType::String);
    const TPacketField& f = m_fields[m_column - 1];
    if (!IsValidUtf8(value)) {
        throw EDatabaseError("Pacote de dados: o texto do campo '" + f.name +
                             "' não é UTF-8 válido.");
    }
    if (f.size > 0 && Utf8Length(value) > static_cast<std::size_t>(f.size)) {
        throw EDatabaseError("Pacote de dados: o texto do campo '" + f.name + "' tem " +
                             std::to_string(Utf8Length(value)) + " caracteres, o máximo é " +
                             std::to_string(f.size) + ".");
    }
    AppendJsonString(m_out, value);
}

void TPacketWriter::writeFloat(double value)
{
    beforeValue(TFieldType::Float);
    if (!std::isfinite(value)) {
        throw EDatabaseError("Pacote de dados: o campo '" + m_fields[m_column - 1].name +
                             "' recebeu um número não finito.");
    }
    appendNumber(m_out, value);
}

void TPacketWriter::writeInteger(long long value)
{
    beforeValue(TFieldType::Integer);
    appendNumber(m_out, value);
}

void TPacketWriter::writeDateTime(double value)
{
    beforeValue(TFieldType::DateTime);
    if (!std::isfinite(value)) {
        throw EDatabaseError("Pacote de dados: o campo '" + m_fields[m_column - 1].name +
                             "' recebeu uma data não finita.");
    }
    appendNumber(m_out, value);
}

void TPacketWriter::writeBoolean(bool value)
{
    beforeValue(TFieldType::Boolean);
    m_out += value ? "true" : "false";
}

void TPacketWriter::finish()
{
    if (m_inRow || m_finished) {
        throw EDatabaseError("Pacote de dados: fechado com uma linha incompleta.");
    }
    m_out += "]}";
    m_finished = true;
}

} // namespace platform
