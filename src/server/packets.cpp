/*
 * Defines the field lists of the packets and converts query rows into them. WriteRows walks the
 * cursor and hands each field to WriteColumn, which reads the column by the field's type; texts go
 * on through WriteText and, if they do not fit, FitText. A false result travels back up, and
 * WriteRows gathers the names of such fields into one note per row through FittedRowNote. Each
 * list must keep the column order of the queries that feed it.
 */
#include "packets.h"

#include "fieldtypes.h"
#include "itemrecord.h"
#include "serviceerror.h"
#include "sqldates.h"

#include <cmath>

namespace server {

using platform::TFieldType;
using platform::TPacketField;

namespace {

TPacketField text(const char* name, int size)
{
    return {name, TFieldType::String, size};
}
TPacketField real(const char* name)
{
    return {name, TFieldType::Float, 0};
}
TPacketField date(const char* name)
{
    return {name, TFieldType::DateTime, 0};
}

} // namespace

const std::vector<TPacketField>& ItemFields()
{
    static const std::vector<TPacketField> fields = platform::ItemPacketFields();
    return fields;
}

const std::vector<TPacketField>& AdjustmentFields()
{
    static const std::vector<TPacketField> fields = {
        text("CDFORNECED", 21),  text("CDFILIAL", 4),     date("DTINIAJPRFORFIL"),
        date("DTFINAJPRFORFIL"), real("VRPERAJTFORNFIL"), text("IDCONSPERPIAJPR", 1)};
    return fields;
}

const std::vector<TPacketField>& PriceListFields()
{
    // The validity days are text fields and go out as stored, while DATA is a date field and is
    // converted from ISO text to a host date.
    static const std::vector<TPacketField> fields = {text("CDOPERADOR", 12), text("NMOPERADOR", 40),
                                                     text("DTINIVALITM", 10),
                                                     text("DTFINVALITM", 10), date("DATA")};
    return fields;
}

const std::vector<TPacketField>& PaymentTermFields()
{
    // GetPrazoPgtoLista sends its rows with this list too, so its SELECT must keep this order. The
    // days are a Float field and are therefore read as a real number.
    static const std::vector<TPacketField> fields = {
        text("CDFILIAL", 4), text("NRCOLEPRECO", 10), text("CDFORNECED", 21), text("CDPRODUTO", 10),
        text("CDMARCA", 5),  text("CDREGIAO", 3),     real("VRPERCPGTCOL"),   real("NRDIASPGTCOL")};
    return fields;
}

const std::vector<TPacketField>& ParameterFields()
{
    static const std::vector<TPacketField> fields = {text("IDUTMENPRECLT", 1),
                                                     text("IDUTILCONSSOLIOL", 1)};
    return fields;
}

const std::vector<TPacketField>& ChangeRecordFields()
{
    static const std::vector<TPacketField> fields = {
        text("CDFILIALMCOT", 4),   text("NRCOLEPRECOMCOT", 10), text("CDMARCAMCOT", 5),
        text("CDREGIAOMCOT", 3),   text("CDFORNECEDMCOT", 21),  text("CDPRODUTOMCOT", 10),
        date("DTOPERAITMCOT"),     text("CDOPERADORMCOT", 12),  text("DSALTERITMCOT", 500),
        text("DSJUSTITMCOT", 100), text("NMOPERADOR", 40),      text("ITEM", 73)};
    return fields;
}

namespace {

// Length of the UTF-8 sequence at p, 0 when the bytes there are not one.
std::size_t sequenceLength(std::string_view rest)
{
    auto lead = static_cast<unsigned char>(rest.front());
    // The lead byte tells the length: 0xC3 of "é" gives 2. A stray continuation byte such as 0x82
    // falls through to 4 and is then refused by the size or validity test. The text must not be
    // empty, since its first byte is read.
    std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (n > rest.size() || !platform::IsValidUtf8(rest.substr(0, n))) {
        return 0;
    }
    return n;
}

} // namespace

std::optional<std::string> FitText(std::string_view text, std::size_t size)
{
    // The usual case returns without copying; an empty result means that the caller can use its
    // own text.
    if (platform::IsValidUtf8(text) && (size == 0 || platform::Utf8Length(text) <= size)) {
        return std::nullopt;
    }
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    std::size_t characters = 0;
    // A sequence is copied whole or not at all, so the cut never splits a character. A bad byte
    // yields one U+FFFD, counts as one character and advances one byte, which guarantees progress.
    // With size 3, the bytes a, b, FF, c become a, b, U+FFFD and c is dropped.
    while (!text.empty() && (size == 0 || characters < size)) {
        std::size_t n = sequenceLength(text);
        out += n ? text.substr(0, n) : kReplacement;
        text.remove_prefix(n ? n : 1);
        ++characters;
    }
    return out;
}

bool WriteText(platform::TPacketWriter& packet, const TPacketField& field, std::string_view text)
{
    if (packet.tryWriteString(text)) {
        return true;
    }
    // A field size of zero or less means no limit. Should FitText find nothing to change, the
    // original text is written, yet the result is still false.
    auto fitted = FitText(text, field.size > 0 ? static_cast<std::size_t>(field.size) : 0);
    packet.writeString(fitted ? *fitted : text);
    return false;
}

std::string FittedRowNote(const std::vector<TPacketField>& fields, SqlCursor& rows,
                          const std::string& fitted)
{
    // The key: the leading code columns (CD.../NR...), as the item and detail packets begin.
    std::string key;
    // Stops at the first column that is no code text, and after six at the latest.
    // AdjustmentFields gives a key of two parts, because its third field is a date; HistoryFields
    // begins with a date, so its rows are noted with the key "-".
    for (std::size_t i = 0; i < fields.size() && i < 6; ++i) {
        const std::string& name = fields[i].name;
        if (fields[i].type != TFieldType::String ||
            (name.rfind("CD", 0) != 0 && name.rfind("NR", 0) != 0)) {
            break;
        }
        auto value = rows.isNull(static_cast<int>(i)) ? std::string_view("-")
                                                      : rows.text(static_cast<int>(i));
        // Size 0 repairs bad bytes without shortening the code, so the log line stays valid UTF-8
        // and the key complete.
        key += (key.empty() ? "" : "/") + FitText(value, 0).value_or(std::string(value));
    }
    return "linha ajustada ao pacote: chave " + (key.empty() ? "-" : key) + ", campos " + fitted;
}

bool WriteColumn(platform::TPacketWriter& packet, const TPacketField& field, SqlCursor& rows,
                 int column)
{
    // Each branch writes exactly one value, a null if need be, even when it returns false; a
    // skipped field would shift the rest of the row. A stored null is normal and returns true,
    // whereas a value that had to be replaced by null returns false.
    switch (field.type) {
    case TFieldType::String: {
        auto value = rows.textOrNull(column);
        if (!value) {
            packet.writeNull();
            return true;
        }
        return WriteText(packet, field, *value);
    }
    case TFieldType::Float: {
        auto value = rows.realOrNull(column);
        if (!value) {
            packet.writeNull();
        } else if (!std::isfinite(*value)) { // infinite, or stored as no number at all
            packet.writeNull();
            return false;
        } else {
            packet.writeFloat(*value);
        }
        return true;
    }
    case TFieldType::DateTime: {
        auto text = rows.textOrNull(column);
        if (!text) {
            packet.writeNull();
            return true;
        }
        auto value = HostDateFromIso(*text);
        if (!value) { // no moment of the host scale ('infinity', a year past 9999, a text)
            packet.writeNull();
            return false;
        }
        packet.writeDateTime(*value);
        return true;
    }
    case TFieldType::Integer:
    case TFieldType::Boolean:
        // Tested first, so that a null does not go out as 0 or false.
        if (rows.isNull(column)) {
            packet.writeNull();
        } else if (field.type == TFieldType::Integer) {
            packet.writeInteger(rows.integer(column));
        } else {
            packet.writeBoolean(rows.integer(column) != 0);
        }
        return true;
    }
    return true;
}

// Must agree with the accessors in WriteColumn: a DateTime counts as Text because it is read as
// ISO text, and a Boolean as Integer because it is read as a number and compared with 0.
std::vector<ColumnKind> ColumnKinds(const std::vector<TPacketField>& fields)
{
    std::vector<ColumnKind> kinds;
    for (const TPacketField& field : fields) {
        switch (field.type) {
        case TFieldType::String:
        case TFieldType::DateTime:
            kinds.push_back(ColumnKind::Text);
            break;
        case TFieldType::Float:
            kinds.push_back(ColumnKind::Real);
            break;
        case TFieldType::Integer:
        case TFieldType::Boolean:
            kinds.push_back(ColumnKind::Integer);
            break;
        }
    }
    return kinds;
}

std::size_t WriteRows(platform::TPacketWriter& packet, SqlCursor& rows, RowNotes* notes,
                      AnswerSink* sink)
{
    const auto& fields = packet.fields();
    std::size_t count = 0;
    std::string fitted;
    while (rows.next()) {
        packet.beginRow();
        // One string serves all rows, so it must be emptied for each, or a row would inherit the
        // field names of the one before.
        fitted.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!WriteColumn(packet, fields[i], rows, static_cast<int>(i))) {
                fitted += (fitted.empty() ? "" : ",") + fields[i].name;
            }
        }
        if (!fitted.empty() && notes) {
            // Has to happen before the next call of rows.next(), because the note reads the key
            // from the current row.
            notes->push_back(FittedRowNote(fields, rows, fitted));
        }
        packet.endRow();
        ++count;
        // Checked after endRow, so a piece ends at a row boundary and may exceed the limit by part
        // of a row. Dropping the written bytes keeps them from being sent twice; what follows the
        // last piece, including what finish adds, stays in the string for the caller.
        if (sink && packet.written().size() >= AnswerSink::kPieceBytes) {
            sink->write(packet.written());
            packet.dropWritten();
        }
    }
    return count;
}

} // namespace server
