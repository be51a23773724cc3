// Packet parsing with simdjson On-Demand: the header is read into column definitions, then every
// row value is pushed into its column as it is met. Any failure raises before the caller sees the
// new store, so a table only ever swaps in a completely read packet.
#include "packetreader.h"

#include "clientdataset.h"
#include "errors.h"
#include "packetparser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

// The host date scale's days of 01/01/0001 and 31/12/9999 are -693593 and 2958465; a value of the
// day before or after cannot be shown (DecodeDate raises), so a packet may not carry one.
constexpr double kBeforeFirstDay = -693594.0;
constexpr double kAfterLastDay = 2958466.0;

//! Whether a text holds an escape, eight bytes at a time. The text lies in the parser's padded copy
//! of the packet, so reading up to seven bytes past its end stays inside the buffer; those bytes
//! are masked off.
inline bool hasBackslash(std::string_view s)
{
    // Subtracting one from each byte sets the high bit of a zero byte, and the test against ~word
    // drops bytes that had it already. A borrow can mark a byte wrongly only above a real zero
    // byte, so the answer for the whole word holds, and so does the one for its low bytes.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kBackslashes = kOnes * '\\';
    const char* p = s.data();
    std::size_t left = s.size();
    while (true) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        word ^= kBackslashes; // a backslash becomes a zero byte
        std::uint64_t zeros = (word - kOnes) & ~word & kHigh;
        // The last one to eight bytes end here. With three left the mask is shifted by 40 bits and
        // keeps the marks of the lowest three bytes. An empty text must be caught by left > 0
        // first, since shifting by 64 bits is undefined.
        if (left <= 8) {
            // Bytes past the end are not part of the text (little-endian: they are the high ones).
            return left > 0 && (zeros & (kHigh >> (8 * (8 - left)))) != 0;
        }
        if (zeros != 0) {
            return true;
        }
        p += 8;
        left -= 8;
    }
}

//! The text as the parser reads it: in place when it is padded, else from a padded copy kept in
//! copy.
simdjson::padded_string_view inPlace(TJsonText json, simdjson::padded_string& copy)
{
    // The view below promises kJsonPadding readable bytes, which has to cover what simdjson
    // demands.
    static_assert(kJsonPadding >= simdjson::SIMDJSON_PADDING);
    const std::string_view text = json.text();
    if (json.isPadded()) {
        return simdjson::padded_string_view(text.data(), text.size(), text.size() + kJsonPadding);
    }
    // The returned view points into copy, so the caller has to keep copy alive as long as the view
    // and the document made from it.
    copy = simdjson::padded_string(text);
    return copy;
}

//! The raw text of a value, without the blanks after it.
simdjson::error_code rawOf(od::value& v, std::string_view& raw)
{
    // Objects and arrays are walked to their closing bracket; any other value is a single token.
    // The token may run on through the blanks before the next structural character, so they are
    // cut off and the callers get an exact size. They look at the error before they use raw.
    od::json_type type;
    simdjson::error_code e = v.type().get(type);
    if (!e) {
        if (type == od::json_type::object) {
            od::object o;
            e = v.get_object().get(o);
            if (!e) {
                e = o.raw_json().get(raw);
            }
        } else if (type == od::json_type::array) {
            od::array a;
            e = v.get_array().get(a);
            if (!e) {
                e = a.raw_json().get(raw);
            }
        } else {
            raw = v.raw_json_token();
        }
    }
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t')) {
        raw.remove_suffix(1);
    }
    return e;
}

} // namespace

// A new parser and a reused one start through the same code, so their state cannot differ.
TPacketParser::TPacketParser(std::string_view tableName)
{
    restart(tableName);
}

void TPacketParser::restart(std::string_view tableName)
{
    m_table = tableName.empty() ? "tabela" : std::string(tableName);
    // The old store may have been moved out or still hold columns. Without a fresh one the next
    // header would meet them and report its fields as duplicates.
    m_store = TColumnStore();
    m_limits.clear();
    m_reserved = false;
    m_discarded = false;
}

// Takes the codes simdjson returns, while fail takes the faults found here. Both raise
// EDatabaseError, the type on which ReadPacketOn and readOnThreads fall back to another way of
// reading.
void TPacketParser::malformed(simdjson::error_code e) const
{
    throw EDatabaseError("Pacote de dados de " + m_table +
                         " malformado: " + std::string(simdjson::error_message(e)) + ".");
}

void TPacketParser::fail(const std::string& what) const
{
    throw EDatabaseError("Pacote de dados de " + m_table + ": " + what);
}

// Turns each item of 'fields' into a column of the store. The keys may come in any order and
// unknown ones are skipped. A name or type that is not a string counts as missing.
void TPacketParser::readHeader(od::array fields)
{
    for (auto element : fields) {
        od::object def;
        if (element.get_object().get(def)) {
            fail("cada item de 'fields' deve ser um objeto {name, type, size}.");
        }
        std::string_view name;
        std::string_view typeName;
        std::int64_t size = 0;
        bool hasName = false;
        bool hasType = false;
        for (auto member : def) {
            std::string_view key;
            check(member.unescaped_key().get(key));
            od::value v;
            check(member.value().get(v));
            if (key == "name") {
                hasName = !v.get_string().get(name);
            } else if (key == "type") {
                hasType = !v.get_string().get(typeName);
            } else if (key == "size") {
                // The upper bound keeps the later cast to int within range. A missing size stays
                // 0, which means no limit.
                if (v.get_int64().get(size) || size < 0 || size > 1'000'000) {
                    fail("tamanho inválido no campo '" + std::string(name) + "'.");
                }
            }
        }
        if (!hasName || name.empty()) {
            fail("campo sem nome na lista 'fields'.");
        }
        std::string fieldName(name);
        if (!hasType) {
            fail("o campo '" + fieldName + "' não tem tipo.");
        }
        auto type = FieldTypeFromName(typeName);
        if (!type) {
            fail("o campo '" + fieldName + "' tem o tipo desconhecido '" + std::string(typeName) +
                 "'.");
        }
        // Rows are matched to columns by position but fields are looked up by name, so a second
        // column of the same name could not be reached.
        if (m_store.findColumn(fieldName) >= 0) {
            fail("o campo '" + fieldName + "' aparece duas vezes.");
        }
        m_store.addColumn(fieldName, *type,
                          *type == TFieldType::String ? static_cast<int>(size) : 0);
    }
}

// Runs after readHeader and before any row, since readRows takes a limit for every column. All
// columns first get the packet's own size; those the table expects then get the table's. If the
// packet declares 80 and the table expects 50, texts over 50 characters are refused. Columns the
// table does not expect stay in the store with the packet's limit.
void TPacketParser::bind(const std::vector<TPacketField>& expected)
{
    m_limits.assign(m_store.columns.size(), 0);
    for (std::size_t i = 0; i < m_store.columns.size(); ++i) {
        m_limits[i] = m_store.columns[i].size;
    }
    const std::vector<std::size_t> bound = FindPacketFields(m_store, expected, m_table);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        TColumn& col = m_store.columns[bound[i]];
        col.name = expected[i].name; // the table's spelling
        col.size = expected[i].size;
        m_limits[bound[i]] = expected[i].size;
    }
}

void TPacketParser::wrongType(const TColumn& c, std::size_t row) const
{
    // Rows are counted from 0 inside the parser and from 1 in messages.
    fail("o valor do campo '" + c.name + "' na linha " + std::to_string(row + 1) +
         " não é do tipo " + std::string(FieldTypeName(c.type)) + ".");
}

// The hot path of a load: one call per value. It stays small and inlined; nulls, wrong types and
// long texts leave it for the cold functions below.
inline void TPacketParser::readValue(od::value& v, TColumn& c, int limit, std::size_t row)
{
    // Keeps the reason why the direct read failed; otherValue decides from it between a null and
    // an error.
    simdjson::error_code e;
    switch (c.type) {
    case TFieldType::String: {
        // Most texts hold no escape: their bytes between the quotes are the value, so they go
        // straight from the packet to the column. Stage 1 has checked the quotes and UTF-8.
        std::string_view token = v.raw_json_token();
        // A null or a number has no opening quote and goes on to get_string, whose error leads to
        // otherValue.
        if (!token.empty() && token.front() == '"') [[likely]] {
            std::size_t end = token.size();
            // Blanks may follow the closing quote in the token. A token of "ab" and two blanks has
            // six bytes, end stops at 4 and the body is the two bytes after the first quote; an
            // empty text gives a body of length 0.
            while (end > 1 && static_cast<unsigned char>(token[end - 1]) <= ' ') {
                --end;
            }
            std::string_view body = token.substr(1, end - 2);
            if (!hasBackslash(body)) [[likely]] {
                if (limit > 0 && body.size() > static_cast<std::size_t>(limit)) [[unlikely]] {
                    checkLength(c, body, limit, row);
                }
                c.pushReadableText(body); // body lies in the padded copy of the packet
                return;
            }
        }
        std::string_view s;
        // A text with an escape has to be decoded, which get_string does into the parser's own
        // buffer. The result no longer lies in the packet, hence pushText here and not
        // pushReadableText.
        e = v.get_string().get(s);
        if (!e) [[likely]] {
            // A text never has more characters than bytes, so most texts skip the count.
            if (limit > 0 && s.size() > static_cast<std::size_t>(limit)) [[unlikely]] {
                checkLength(c, s, limit, row);
            }
            c.pushText(s);
            return;
        }
        break;
    }
    case TFieldType::Float: {
        double d;
        e = v.get_double().get(d);
        if (!e && std::isfinite(d)) [[likely]] {
            c.pushNumber(d);
            return;
        }
        // A number that was read but is not finite gets the code of a bad number, so that
        // otherValue words it as one.
        if (!e) {
            e = simdjson::NUMBER_ERROR;
        }
        break;
    }
    case TFieldType::DateTime: {
        double d;
        e = v.get_double().get(d);
        // The comparison also refuses NaN and the infinities.
        if (!e && d > kBeforeFirstDay && d < kAfterLastDay) [[likely]] {
            c.pushNumber(d);
            return;
        }
        if (!e) {
            // Does not return, so the code below sees only values that could not be read as a
            // number.
            outOfCalendar(c, d, row);
        }
        break;
    }
    case TFieldType::Integer: {
        std::int64_t i;
        e = v.get_int64().get(i);
        if (!e) [[likely]] {
            c.pushInteger(i);
            return;
        }
        break;
    }
    case TFieldType::Boolean: {
        bool b;
        e = v.get_bool().get(b);
        if (!e) [[likely]] {
            c.pushBoolean(b);
            return;
        }
        break;
    }
    default:
        // A column of any type not listed above can still take nulls: this code makes otherValue
        // test for null first and refuse other values.
        e = simdjson::INCORRECT_TYPE;
    }
    otherValue(v, c, row, e);
}

// Words the faults of a row's shape. In a table of 3 columns a fourth value gives "mais de 3",
// because readRows stops there without counting the rest; a row of two gives "2 valores, esperados
// 3".
void TPacketParser::badRow(std::size_t row, simdjson::error_code e, std::size_t values,
                           std::size_t width) const
{
    std::string line = "a linha " + std::to_string(row + 1);
    if (e == simdjson::INCORRECT_TYPE) {
        fail(line + " não é uma lista de valores.");
    }
    // Passes for SUCCESS, which readRows gives when only the number of values is wrong.
    check(e);
    if (values > width) {
        fail(line + " tem mais de " + std::to_string(width) + " valores.");
    }
    fail(line + " tem " + std::to_string(values) + " valores, esperados " + std::to_string(width) +
         ".");
}

// Called when the bytes exceed the limit, which need not be a fault: "Terça" has six bytes and
// five characters, so it passes a limit of 5.
void TPacketParser::checkLength(const TColumn& c, std::string_view s, int limit, std::size_t row)
{
    std::size_t n = Utf8Length(s);
    if (n > static_cast<std::size_t>(limit)) {
        fail("o texto do campo '" + c.name + "' na linha " + std::to_string(row + 1) + " tem " +
             std::to_string(n) + " caracteres, o máximo é " + std::to_string(limit) + ".");
    }
}

void TPacketParser::outOfCalendar(const TColumn& c, double value, std::size_t row) const
{
    // NaN and the infinities fail the range comparison too and arrive here; they get their own
    // message, as they are no dates at all.
    if (!std::isfinite(value)) {
        fail("o campo '" + c.name + "' na linha " + std::to_string(row + 1) +
             " tem um número inválido ou não finito.");
    }
    fail("a data do campo '" + c.name + "' na linha " + std::to_string(row + 1) +
         " está fora do intervalo de 01/01/0001 a 31/12/9999.");
}

void TPacketParser::otherValue(od::value& v, TColumn& c, std::size_t row, simdjson::error_code e)
{
    bool isNull = false;
    // Null is tested here and not in readValue to keep the hot path short. A failed read leaves
    // the value in place, so it can still be asked whether it is null.
    if (e == simdjson::INCORRECT_TYPE || e == simdjson::NUMBER_ERROR) {
        if (!v.is_null().get(isNull) && isNull) {
            c.pushNull();
            return;
        }
    }
    // An integer column skips this message: a number it cannot hold is reported as a wrong type
    // instead.
    if (e == simdjson::NUMBER_ERROR && c.type != TFieldType::Integer) {
        fail("o campo '" + c.name + "' na linha " + std::to_string(row + 1) +
             " tem um número inválido ou não finito.");
    }
    if (e == simdjson::INCORRECT_TYPE || e == simdjson::NUMBER_ERROR ||
        e == simdjson::NUMBER_OUT_OF_RANGE) {
        wrongType(c, row);
    }
    malformed(e);
}

void TPacketParser::reserveFromSample(std::size_t sampleRows, std::size_t sampleBytes,
                                      std::size_t leftBytes)
{
    // Growing by doubling would leave up to half of every column unused; a guess from the first
    // rows, a little generous, keeps the columns close to their size.
    double perRow = static_cast<double>(sampleBytes) / static_cast<double>(sampleRows);
    // If 256 rows took 25,600 bytes, a row takes 100; with 1,000,000 bytes left that makes 10,000
    // rows, about 10,216 with the two percent and the 16 spare ones.
    auto rowsLeft = static_cast<std::size_t>(static_cast<double>(leftBytes) / perRow * 1.02) + 16;
    const auto rowsRead = static_cast<double>(m_store.rowCount());
    for (TColumn& c : m_store.columns) {
        // The arena holds the texts of all rows so far, earlier slices included, so it is divided
        // by the store's row count and not by the size of the sample.
        double textPerRow = static_cast<double>(c.arena.size()) / rowsRead;
        c.reserve(rowsLeft,
                  static_cast<std::size_t>(textPerRow * static_cast<double>(rowsLeft) * 1.02));
    }
}

// Pushes each value into its column and commits a row once its width is right. The columns must be
// complete before the call, because the loop works on raw pointers to columns and limits.
void TPacketParser::readRows(od::document& doc, od::array rows, const char* docEnd,
                             std::size_t bytesAfter)
{
    constexpr std::size_t kSampleRows = 256;
    const std::size_t width = m_store.columns.size();
    TColumn* const columns = m_store.columns.data();
    const int* const limits = m_limits.data();
    const char* start = nullptr;
    // A null start switches the sampling off, either because an earlier slice has done it or
    // because the position is unknown.
    if (m_reserved || doc.current_location().get(start)) {
        start = nullptr;
    }
    std::size_t row = m_store.rowCount();
    std::size_t readHere = 0;
    for (auto element : rows) {
        // The estimate is made when a row follows the first 256. A slice with fewer rows makes
        // none and leaves m_reserved unset, so the next slice tries again.
        if (readHere == kSampleRows && start) {
            const char* here = nullptr;
            if (!doc.current_location().get(here) && here > start && docEnd > here) {
                reserveFromSample(kSampleRows, static_cast<std::size_t>(here - start),
                                  static_cast<std::size_t>(docEnd - here) + bytesAfter);
                m_reserved = true;
            }
        }
        od::array values;
        simdjson::error_code e = element.get_array().get(values);
        if (e) [[unlikely]] {
            badRow(row, e, 0, width);
        }
        std::size_t c = 0;
        for (auto item : values) {
            od::value v;
            check(item.get(v));
            // Must come before readValue, which would otherwise write to a column past the last
            // one.
            if (c == width) [[unlikely]] {
                badRow(row, simdjson::SUCCESS, c + 1, width);
            }
            readValue(v, columns[c], limits[c], row);
            ++c;
        }
        if (c != width) [[unlikely]] {
            badRow(row, simdjson::SUCCESS, c, width);
        }
        m_store.commitPushedRow();
        ++row;
        ++readHere;
    }
}

TColumnStore TPacketParser::read(TJsonText json, const std::vector<TPacketField>& expected)
{
    // Declared before the document, which reads from it until the function ends.
    simdjson::padded_string copy;
    const simdjson::padded_string_view padded = inPlace(json, copy);
    od::document doc;
    check(m_parser.iterate(padded).get(doc));
    od::object top;
    simdjson::error_code e = doc.get_object().get(top);
    if (e == simdjson::INCORRECT_TYPE) {
        fail("o pacote deve ser um objeto com 'fields' e 'rows'.");
    }
    check(e);
    bool haveFields = false;
    bool haveRows = false;
    // The document is read forward once and a row can be typed only by known columns, so 'fields'
    // has to come first. Other keys are passed over.
    for (auto member : top) {
        std::string_view key;
        check(member.unescaped_key().get(key));
        od::value v;
        check(member.value().get(v));
        if (key == "fields") {
            od::array fields;
            if (v.get_array().get(fields)) {
                fail("'fields' deve ser uma lista.");
            }
            readHeader(fields);
            bind(expected);
            haveFields = true;
        } else if (key == "rows") {
            if (!haveFields) {
                fail("'fields' deve vir antes de 'rows'.");
            }
            od::array rows;
            if (v.get_array().get(rows)) {
                fail("'rows' deve ser uma lista.");
            }
            readRows(doc, rows, padded.data() + padded.length(), 0);
            haveRows = true;
        }
    }
    if (!haveFields || !haveRows) {
        fail(std::string("falta a lista '") + (haveFields ? "rows" : "fields") + "'.");
    }
    // At the end of the text simdjson has no current location and returns an error; success means
    // that something follows the object.
    const char* rest = nullptr;
    if (!doc.current_location().get(rest)) {
        malformed(simdjson::TRAILING_CONTENT);
    }
    // Moves the columns out, so restart is due before the parser reads another packet.
    return std::move(m_store);
}

void TPacketParser::readHead(std::string_view head, const std::vector<TPacketField>& expected,
                             TColumnStore&& spare)
{
    // The header closed as a packet without rows: the columns, with every check of the header.
    std::string closed;
    // The spare capacity lets TJsonText treat the string as padded, so read parses it without
    // another copy.
    closed.reserve(head.size() + 2 + kJsonPadding);
    closed.assign(head);
    closed += "]}";
    // The head ends with the '[' of the rows, and the two characters just added make it a complete
    // packet with no rows. read moves m_store out and this assignment puts it back, columns and
    // limits ready for the slices.
    m_store = read(closed, expected);
    m_store.adoptBuffers(std::move(spare));
}

TSliceRead TPacketParser::readSlice(std::string_view text, bool first, bool mayEnd,
                                    std::size_t bytesAfter)
{
    // Clearing keeps the capacity, so slices of similar size share one buffer. The brackets make
    // an array of the bare rows: [1],[2] becomes [[1],[2]].
    m_slice.clear();
    m_slice.reserve(text.size() + 2 + kJsonPadding);
    m_slice += '[';
    m_slice.append(text);
    m_slice += ']';
    return readBracketed(m_slice.data(), m_slice.size(), m_slice.capacity(), first, mayEnd,
                         bytesAfter);
}

// Needs from to be at least 1, because the byte before it is overwritten for the time of the
// parse.
TSliceRead TPacketParser::readSliceInPlace(std::string& buffer, std::size_t from, std::size_t cut,
                                           bool first, bool mayEnd, std::size_t bytesAfter)
{
    const bool atEnd = cut == buffer.size();
    // Room is made before any pointer is taken, as growing the string would move it. The blank
    // appended below then fits without another move.
    if (buffer.capacity() < cut + 1 + kJsonPadding) {
        buffer.reserve(cut + 1 + kJsonPadding);
    }
    // With the cut at the very end there is no byte to lend to the closing bracket, so one is
    // added and removed again.
    if (atEnd) {
        buffer.push_back(' ');
    }
    char* const open = buffer.data() + from - 1;
    char* const close = buffer.data() + cut;
    const char before = std::exchange(*open, '[');
    const char after = std::exchange(*close, ']');
    // Puts the borrowed bytes back on success and on failure alike, since the buffer still holds
    // text outside this slice.
    const auto restore = [&] {
        *open = before;
        *close = after;
        if (atEnd) {
            buffer.pop_back();
        }
    };
    try {
        const TSliceRead read = readBracketed(open, cut - from + 2, buffer.capacity() - (from - 1),
                                              first, mayEnd, bytesAfter);
        restore();
        return read;
    } catch (...) {
        restore();
        throw;
    }
}

TSliceRead TPacketParser::readBracketed(const char* data, std::size_t size, std::size_t capacity,
                                        bool first, bool mayEnd, std::size_t bytesAfter)
{
    od::document doc;
    const simdjson::error_code e = m_parser.iterate(data, size, capacity).get(doc);
    // simdjson finds an open string while indexing, before a row is pushed. The store is therefore
    // unchanged and the caller may try the same rows again with a later cut.
    if (e == simdjson::UNCLOSED_STRING) {
        return {TSliceRead::Kind::Unclosed};
    }
    check(e);
    od::array values;
    check(doc.get_array().get(values));
    const std::size_t before = m_store.rowCount();
    readRows(doc, values, data + size, bytesAfter);
    // The first slice may be empty, as in a packet without rows; a later one follows a comma and
    // must bring at least one.
    if (!first && m_store.rowCount() == before) {
        badRow(before, simdjson::INCORRECT_TYPE, 0, m_store.columns.size()); // a comma too many
    }
    const char* rest = nullptr;
    // An error here means the end of the text was reached, so the added brackets enclosed exactly
    // whole rows.
    if (doc.current_location().get(rest)) {
        return {TSliceRead::Kind::Rows};
    }
    // The bracket put before the slice closed early: at the rows array's own end when the
    // packet's '}' comes next.
    if (mayEnd && *rest == '}') {
        // The minus one takes off the added bracket. For the slice [1],[2]]} the brace lies at 9
        // in the bracketed text and at 8 in the slice.
        return {TSliceRead::Kind::ObjectEnd, static_cast<std::size_t>(rest - data) - 1};
    }
    malformed(simdjson::TRAILING_CONTENT);
}

std::optional<TColumnStore> TPacketParser::readSliced(TJsonText json,
                                                      const std::vector<TPacketField>& expected,
                                                      const TPacketSlicing& slicing)
{
    const std::optional<TRowsArray> rows = FindRowsArray(json.text(), kPacketHeadBytes);
    if (!rows) {
        return std::nullopt;
    }
    readHead(json.text().substr(0, rows->open + 1), expected, {});
    // The result needs no check: the region ends at the rows' own end, where an unclosed text
    // raises instead of giving false.
    readRegion(json, *rows, rows->open + 1, rows->close, slicing, true);
    return std::move(m_store);
}

// Takes over columns and limits from a parser that has read the header and no rows, so the regions
// need not parse it again. Being copies, they let each thread fill its own store.
void TPacketParser::startAfter(const TPacketParser& head)
{
    m_table = head.m_table;
    m_store = head.m_store;
    m_limits = head.m_limits;
    m_reserved = false;
    m_discarded = false;
}

// Reads the rows from from to end, slice by slice. False means that end lies inside a text, so the
// region was split at a wrong place; faults in the rows are raised.
bool TPacketParser::readRegion(TJsonText json, const TRowsArray& rows, std::size_t from,
                               std::size_t end, const TPacketSlicing& slicing, bool discard)
{
    const std::string_view packet = json.text();
    const TRowsArray region{rows.open, end}; // no cut is looked for past end
    const std::size_t start = rows.open + 1;
    // The first region may also give back the pages of the header in front of it.
    std::size_t kept = from == start ? 0 : from; // the bytes from here on are still the packet's
    // Every comma is followed by a slice, so that one before the rows' end is seen.
    for (;;) {
        std::size_t cut = NextRowCut(packet, from, region, slicing.sliceBytes);
        // A comma between brackets may belong to a text. The slice then comes back unclosed and is
        // read again from the same start up to the next possible cut, until it holds whole texts.
        while (readSlice(packet.substr(from, cut - from), from == start, false, end - cut).kind ==
               TSliceRead::Kind::Unclosed) {
            if (cut >= end) {
                // At the real end of the rows no later cut can close the text, so the packet
                // itself is at fault.
                if (end == rows.close) {
                    malformed(simdjson::UNCLOSED_STRING);
                }
                return false;
            }
            cut = NextRowCut(packet, cut + 1, region, 0); // the ']' was a text's
        }
        // Pages go back only after their slice has been read into the columns, and in steps of at
        // least discardStep bytes rather than at each slice. From then on the packet cannot be
        // read a second time, which m_discarded tells ReadPacketOn.
        if (discard && json.isDisposable() && cut - kept >= slicing.discardStep) {
            DiscardPages(packet.data() + kept, packet.data() + cut);
            kept = cut;
            m_discarded = true;
        }
        if (cut >= end) {
            return true;
        }
        from = cut + 1;
    }
}

namespace {

constexpr std::size_t kMaxReadThreads = 4;
constexpr std::size_t kBytesPerReadThread = std::size_t{1} << 20;

//! The rows of a packet in the wire layout read on threads threads, each region into a segment of
//! its own, then joined; nullopt when the packet has another layout, a region held a fault or
//! started inside a text. The packet's pages are given back only once every thread is done.
std::optional<TColumnStore> readOnThreads(TJsonText json, const std::vector<TPacketField>& expected,
                                          std::string_view tableName, const TPacketSlicing& slicing,
                                          std::size_t threads)
{
    const std::string_view packet = json.text();
    const std::optional<TRowsArray> rows = FindRowsArray(packet, kPacketHeadBytes);
    if (!rows) {
        return std::nullopt;
    }
    TPacketParser head(tableName);
    // The header is read once, on this thread. A fault in it leaves as an exception and not as
    // nullopt.
    head.readHead(packet.substr(0, rows->open + 1), expected, {});
    // Each region starts after the ',' of a cut; the region before it ends at that ','.
    std::vector<std::size_t> starts{rows->open + 1};
    // Four threads over 4,000,000 bytes of rows aim at cuts 1,000,000, 2,000,000 and 3,000,000
    // bytes in.
    const std::size_t span = (rows->close - starts.front()) / threads;
    for (std::size_t k = 1; k < threads; ++k) {
        const std::size_t cut = NextRowCut(packet, starts.front(), *rows, k * span);
        if (cut >= rows->close) {
            break;
        }
        // One long row can lead two targets to the same cut. The last start is already one past
        // it, so the repeat is dropped and there are fewer regions than threads.
        if (cut >= starts.back()) {
            starts.push_back(cut + 1);
        }
    }
    const std::size_t regions = starts.size();
    std::vector<std::unique_ptr<TPacketParser>> parsers;
    for (std::size_t k = 0; k < regions; ++k) {
        parsers.push_back(std::make_unique<TPacketParser>(tableName));
    }
    // Not a vector of bool, whose elements share bytes: threads writing neighbouring flags would
    // then race.
    std::vector<char> complete(regions, 0);
    std::vector<std::exception_ptr> faults(regions);
    // An exception that left a thread's function would end the program, so it is stored here and
    // looked at after the join.
    const auto readOne = [&](std::size_t k) {
        try {
            parsers[k]->startAfter(head);
            const std::size_t end = k + 1 < regions ? starts[k + 1] - 1 : rows->close;
            // Nothing is discarded here, because the other threads still read the packet and a
            // fallback would need all of it.
            complete[k] = parsers[k]->readRegion(json, *rows, starts[k], end, slicing, false);
        } catch (...) {
            faults[k] = std::current_exception();
        }
    };
    {
        // The closing brace of this block joins the threads, so flags, faults and stores are read
        // only after all writing is over.
        std::vector<std::jthread> pool;
        for (std::size_t k = 1; k < regions; ++k) {
            try {
                pool.emplace_back(readOne, k);
            } catch (const std::system_error&) {
                readOne(k); // no thread to be had: this one reads the region
            }
        }
        readOne(0);
    }
    for (std::size_t k = 0; k < regions; ++k) {
        if (faults[k]) {
            try {
                // Only packet faults turn into a fallback; any other exception, such as lack of
                // memory, goes on to the caller.
                std::rethrow_exception(faults[k]);
            } catch (const EDatabaseError&) {
                return std::nullopt; // the one-thread read tells which fault comes first
            }
        }
        if (!complete[k]) {
            return std::nullopt;
        }
    }
    if (json.isDisposable()) {
        DiscardPages(packet.data(), packet.data() + rows->close);
    }
    // The first region's store becomes the result and the others follow in region order, which
    // keeps the rows in the packet's order.
    TColumnStore store = parsers.front()->takeStore();
    std::vector<TColumnStore> segments;
    for (std::size_t k = 1; k < regions; ++k) {
        segments.push_back(parsers[k]->takeStore());
    }
    parsers.clear(); // their parse buffers
    store.appendSegments(segments);
    return store;
}

} // namespace

std::size_t PacketReadThreads(std::size_t bytes, const TPacketSlicing& slicing)
{
    if (bytes < slicing.fromBytes) {
        return 1;
    }
    // The number of cores may be reported as 0 when unknown; the minimum of 1 keeps the clamp's
    // bounds in order.
    const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    // One thread per whole MiB: 2.5 MiB give 2 threads, if there are two cores and the packet
    // reaches fromBytes.
    return std::clamp<std::size_t>(bytes / kBytesPerReadThread, 1,
                                   std::min(kMaxReadThreads, cores));
}

// Entry i of the result is the column that holds expected[i], wherever the packet put it. The
// types must be equal, with no conversion, and columns nobody expects are ignored.
std::vector<std::size_t> FindPacketFields(const TColumnStore& store,
                                          const std::vector<TPacketField>& expected,
                                          std::string_view tableName)
{
    std::vector<std::size_t> columns;
    columns.reserve(expected.size());
    for (const TPacketField& f : expected) {
        const int c = store.findColumn(f.name);
        if (c < 0) {
            throw EDatabaseError("Campo '" + f.name + "' ausente no pacote de dados de " +
                                 std::string(tableName) + ".");
        }
        const TColumn& col = store.columns[static_cast<std::size_t>(c)];
        if (col.type != f.type) {
            throw EDatabaseError("Campo '" + f.name + "' do pacote de dados de " +
                                 std::string(tableName) + " é do tipo " +
                                 std::string(FieldTypeName(col.type)) + ", esperado " +
                                 std::string(FieldTypeName(f.type)) + ".");
        }
        columns.push_back(static_cast<std::size_t>(c));
    }
    return columns;
}

TColumnStore ReadPacket(TJsonText json, const std::vector<TPacketField>& expected,
                        std::string_view tableName, const TPacketSlicing& slicing)
{
    return ReadPacketOn(json, expected, tableName, slicing,
                        PacketReadThreads(json.text().size(), slicing));
}

// Tries up to three ways in turn: on threads, in slices, then as one document. Each falls to the
// next when the layout does not fit or, as long as the packet is whole, when it finds a fault.
// Packets under fromBytes go straight to the last way.
TColumnStore ReadPacketOn(TJsonText json, const std::vector<TPacketField>& expected,
                          std::string_view tableName, const TPacketSlicing& slicing,
                          std::size_t threads)
{
    if (json.text().size() >= slicing.fromBytes) {
        if (threads > 1) {
            if (std::optional<TColumnStore> store =
                    readOnThreads(json, expected, tableName, slicing, threads)) {
                return std::move(*store);
            }
        }
        TPacketParser sliced(tableName);
        try {
            if (std::optional<TColumnStore> store = sliced.readSliced(json, expected, slicing)) {
                return std::move(*store);
            }
        } catch (const EDatabaseError&) {
            // While the packet is whole, reading it as one document tells what is wrong with it
            // in the terms of the whole.
            if (sliced.discarded()) {
                throw;
            }
        }
    }
    return TPacketParser(tableName).read(json, expected);
}

namespace {

//! Where each element of a JSON array lies in the text: (offset, size) pairs.
std::vector<std::pair<std::size_t, std::size_t>> arrayElements(TJsonText json)
{
    // Gives offsets and not views, because the text parsed may be a local copy that is gone on
    // return. Copy and original hold the same bytes, so the offsets fit the caller's text.
    od::parser parser;
    simdjson::padded_string copy;
    od::document doc;
    od::array items;
    const simdjson::padded_string_view text = inPlace(json, copy);
    if (parser.iterate(text).get(doc) || doc.get_array().get(items)) {
        throw EDatabaseError("Resultado do servidor não é uma lista JSON.");
    }
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (auto item : items) {
        od::value v;
        std::string_view raw;
        simdjson::error_code e = item.get(v);
        if (!e) {
            e = rawOf(v, raw);
        }
        if (e) {
            throw EDatabaseError("Resultado do servidor malformado: " +
                                 std::string(simdjson::error_message(e)) + ".");
        }
        out.emplace_back(static_cast<std::size_t>(raw.data() - text.data()), raw.size());
    }
    const char* rest = nullptr;
    if (!doc.current_location().get(rest)) {
        throw EDatabaseError("Resultado do servidor malformado: conteúdo após a lista.");
    }
    return out;
}

} // namespace

std::vector<std::string> SplitJsonArray(TJsonText json)
{
    std::vector<std::string> out;
    for (const auto& [offset, size] : arrayElements(json)) {
        // The padding lets a reader that gets one of these strings parse it in place.
        out.push_back(PaddedCopy(json.text().substr(offset, size)));
    }
    return out;
}

std::vector<std::string> SplitJsonArray(std::string&& json)
{
    const auto elements = arrayElements(json);
    // With no elements there is no largest one to index below.
    if (elements.empty()) {
        return {};
    }
    // The largest element (the item packet of a load) keeps the buffer it came in.
    const auto largest = static_cast<std::size_t>(
        std::max_element(elements.begin(), elements.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; }) -
        elements.begin());
    std::vector<std::string> out(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The smaller elements are copied out first, while the offsets still fit the string that
        // is cut down below.
        if (i != largest) {
            out[i] =
                PaddedCopy(std::string_view(json).substr(elements[i].first, elements[i].second));
        }
    }
    // Erasing does not shrink the capacity, so room made now is still there as padding for the
    // element that stays.
    if (json.capacity() - json.size() < kJsonPadding) {
        json.reserve(json.size() + kJsonPadding);
    }
    // The tail goes first, since cutting the front would shift the offsets. In [{"a":1},[]] the
    // largest element is (1, 7): the text is cut at 8, then loses its first byte.
    json.erase(elements[largest].first + elements[largest].second);
    json.erase(0, elements[largest].first);
    out[largest] = std::move(json);
    return out;
}

// Finds the result without reading its contents. A body that is not a single well-formed object
// gives an envelope whose kind was never set here, and no exception.
TEnvelope ReadEnvelope(TJsonText body)
{
    TEnvelope envelope;
    od::parser parser;
    simdjson::padded_string copy;
    od::document doc;
    od::object top;
    const simdjson::padded_string_view text = inPlace(body, copy);
    if (parser.iterate(text).get(doc) || doc.get_object().get(top)) {
        return envelope;
    }
    std::string_view result;
    bool haveResult = false;
    bool haveError = false;
    for (auto member : top) {
        std::string_view key;
        od::value v;
        if (member.unescaped_key().get(key) || member.value().get(v)) {
            return envelope;
        }
        if (key == "result") {
            if (rawOf(v, result)) {
                return envelope;
            }
            haveResult = true;
        } else if (key == "error") {
            haveError = true;
            od::object error;
            if (v.get_object().get(error)) {
                continue; // an error without details is still an error
            }
            for (auto field : error) {
                std::string_view name;
                std::string_view text;
                od::value fv;
                if (field.unescaped_key().get(name) || field.value().get(fv)) {
                    return envelope;
                }
                // Other details are passed over, and a code or message that is not a string leaves
                // its member as it was.
                if ((name == "code" || name == "message") && !fv.get_string().get(text)) {
                    (name == "code" ? envelope.code : envelope.message) = text;
                }
            }
        }
    }
    const char* rest = nullptr;
    if (!doc.current_location().get(rest)) {
        return envelope; // something after the object
    }
    // An error outranks a result, whichever came first, so the kind is chosen after all members
    // have been seen.
    if (haveError) {
        envelope.kind = TEnvelope::Kind::Error;
    } else if (haveResult) {
        envelope.kind = TEnvelope::Kind::Result;
        // The offset counts from the start of the body, which also holds when a padded copy was
        // parsed: {"result":[1]} gives offset 10 and size 3.
        envelope.resultOffset = static_cast<std::size_t>(result.data() - text.data());
        envelope.resultSize = result.size();
    }
    return envelope;
}

} // namespace platform
