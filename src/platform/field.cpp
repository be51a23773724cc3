// TField: typed access to the value of one column in the table's active row (the current row,
// the edit buffer, the row of a TRecordScope, or the row being calculated), and its texts.
#include "clientdataset.h"
#include "datasetstorage.h"
#include "editmask.h"
#include "errors.h"
#include "format.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Reads and writes one column of whichever row the table's storage names as active, converting
// between the stored variant and the type the caller wants. Reads go through Value(), with
// shortcuts straight to the column store where the active row is a stored one. Writes of every
// kind end in SetValue, which checks the table's state, converts to the field's type and puts the
// result in the edit buffer or, for a calculated field, in the calculated values. Getters turn
// null into an empty or zero result, so only IsNull and Value() tell it apart.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Takes the whole text or raises: from_chars accepts neither outer blanks nor a leading '+', so
// both are removed first. The end test refuses "12a", and a number too large for long long is
// reported through ec. Empty text raises too, so callers deal with blanks beforehand.
long long textToInteger(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
    }
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw EConvertError("'" + std::string(text) + "' não é um valor inteiro válido.");
    }
    return v;
}

bool textToBoolean(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (SameName(t, "true") || SameName(t, "S")) {
        return true;
    }
    if (SameName(t, "false") || SameName(t, "N")) {
        return false;
    }
    // Blank text ends here as well, which is why callers test for it before they call.
    throw EConvertError("'" + std::string(text) + "' não é um valor lógico válido.");
}

const char* booleanText(bool b)
{
    return b ? "True" : "False";
}

} // namespace

TField::TField(TClientDataSet& dataSet, std::string name, TFieldType type, int size,
               TFieldKind kind)
    : m_dataSet(&dataSet), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind)
{
    // Numbers line up on the right by default; the other types keep the alignment the class starts
    // with.
    if (type == TFieldType::Float || type == TFieldType::Integer) {
        Alignment = TAlignment::Right;
    }
}

// Gives null when the table is closed, the field has no column or there is no active row, so
// callers need no check of their own.
TVariant TField::Value() const
{
    TClientDataSet& ds = *m_dataSet;
    if (!ds.Active() || m_column < 0) {
        return {};
    }
    TClientDataSet::Storage& s = *ds.m_storage;
    TRowRef r = s.activeRow(ds);
    if (r.kind == TRowRef::None) {
        return {};
    }
    if (m_kind == TFieldKind::Calculated) {
        // In the CalcFields state the values are just being written, so they are read as they
        // stand instead of asking for them again.
        if (ds.m_state != TDataSetState::CalcFields) {
            s.ensureCalc(ds, r);
        }
        return s.calc[m_column];
    }
    if (r.kind == TRowRef::Buffer) {
        return s.buffer[m_column];
    }
    return s.store.value(m_column, r.row);
}

bool TField::IsNull() const
{
    TClientDataSet& ds = *m_dataSet;
    // For a stored row the column's null mark answers directly, without building a variant. The
    // edit buffer and calculated fields take the way through Value().
    if (m_kind == TFieldKind::Data && ds.Active() && m_column >= 0) {
        TRowRef r = ds.m_storage->activeRow(ds);
        if (r.kind == TRowRef::Row) {
            return ds.m_storage->store.columns[m_column].isNull(r.row);
        }
    }
    return std::holds_alternative<std::monostate>(Value());
}

std::string TField::AsString() const
{
    TClientDataSet& ds = *m_dataSet;
    // A shortcut for stored text that copies the string once, straight from the column; the
    // general path below would build a variant first.
    if (m_kind == TFieldKind::Data && m_type == TFieldType::String && ds.Active() &&
        m_column >= 0) {
        TRowRef r = ds.m_storage->activeRow(ds);
        if (r.kind == TRowRef::Row) {
            const TColumn& c = ds.m_storage->store.columns[m_column];
            return c.isNull(r.row) ? std::string() : std::string(c.text(r.row));
        }
    }
    TVariant v = Value();
    // The variant's alternatives in order are 1 text, 2 double, 3 integer and 4 boolean; null
    // matches no case and falls out to the empty result. The other conversions use the same
    // numbering.
    switch (v.index()) {
    case 1:
        return std::get<std::string>(v);
    // A date is held as a plain double, so only the field's type tells whether to write it as a
    // date or as a number.
    case 2:
        return m_type == TFieldType::DateTime ? FormatDateTime("c", std::get<double>(v))
                                              : FloatToStr(std::get<double>(v));
    case 3:
        return std::to_string(std::get<long long>(v));
    case 4:
        return booleanText(std::get<bool>(v));
    }
    return {};
}

double TField::AsFloat() const
{
    TClientDataSet& ds = *m_dataSet;
    if (m_kind == TFieldKind::Data && ds.Active() && m_column >= 0 &&
        (m_type == TFieldType::Float || m_type == TFieldType::DateTime)) {
        TRowRef r = ds.m_storage->activeRow(ds);
        if (r.kind == TRowRef::Row) {
            const TColumn& c = ds.m_storage->store.columns[m_column];
            return c.isNull(r.row) ? 0.0 : c.numbers[r.row];
        }
    }
    TVariant v = Value();
    switch (v.index()) {
    case 1: {
        const std::string& s = std::get<std::string>(v);
        // Blank text counts as zero; other text that is no number raises from StrToFloat.
        return trimmed(s).empty() ? 0.0 : StrToFloat(s);
    }
    case 2:
        return std::get<double>(v);
    case 3:
        return static_cast<double>(std::get<long long>(v));
    case 4:
        return std::get<bool>(v) ? 1.0 : 0.0;
    }
    return 0.0;
}

long long TField::AsInteger() const
{
    TVariant v = Value();
    switch (v.index()) {
    case 1: {
        const std::string& s = std::get<std::string>(v);
        return trimmed(s).empty() ? 0 : textToInteger(s);
    }
    case 2:
        // Rounds to the nearest integer with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        // Text is stricter, as "2.5" raises in textToInteger.
        return std::llround(std::get<double>(v));
    case 3:
        return std::get<long long>(v);
    case 4:
        return std::get<bool>(v) ? 1 : 0;
    }
    return 0;
}

TDateTime TField::AsDateTime() const
{
    TVariant v = Value();
    // Text has to be caught here because AsFloat would read it as a number, not as a date. A null
    // ends as 0.0, which on this scale is 30/12/1899.
    if (const auto* s = std::get_if<std::string>(&v)) {
        return trimmed(*s).empty() ? 0.0 : StrToDate(*s);
    }
    return AsFloat();
}

bool TField::AsBoolean() const
{
    TVariant v = Value();
    switch (v.index()) {
    case 1: {
        const std::string& s = std::get<std::string>(v);
        return trimmed(s).empty() ? false : textToBoolean(s);
    }
    case 2:
        return std::get<double>(v) != 0.0;
    case 3:
        return std::get<long long>(v) != 0;
    case 4:
        return std::get<bool>(v);
    }
    return false;
}

std::string TField::DisplayText() const
{
    // The handler replaces all formatting and runs for null values too; text it leaves alone comes
    // out empty. It has to read the value through AsString or the like, since calling DisplayText
    // inside it would call the handler again.
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    // Tested before the formats, so a null shows nothing rather than a zero or an empty mask with
    // its literals.
    if (IsNull()) {
        return {};
    }
    switch (m_type) {
    case TFieldType::String:
        return EditMask.empty() ? AsString() : FormatMaskText(EditMask, AsString());
    case TFieldType::Float:
        return DisplayFormat.empty() ? FloatToStr(AsFloat())
                                     : FormatFloat(DisplayFormat, AsFloat());
    case TFieldType::Integer:
        return DisplayFormat.empty() ? std::to_string(AsInteger())
                                     : FormatFloat(DisplayFormat, static_cast<double>(AsInteger()));
    case TFieldType::DateTime:
        return FormatDateTime(DisplayFormat.empty() ? "c" : DisplayFormat, AsFloat());
    case TFieldType::Boolean:
        return booleanText(AsBoolean());
    }
    return {};
}

std::string TField::EditText() const
{
    if (OnGetText) {
        std::string text;
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    // EditFormat is used for Float fields alone; the other types, and nulls, are edited in their
    // display form.
    if (m_type == TFieldType::Float && !EditFormat.empty() && !IsNull()) {
        return FormatFloat(EditFormat, AsFloat());
    }
    return DisplayText();
}

namespace {

//! The value converted to the field's type, size checked; raises for what does not fit.
TVariant convertForField(const TField& f, const TVariant& v)
{
    // Null fits every type and is not converted.
    if (std::holds_alternative<std::monostate>(v)) {
        return v;
    }
    switch (f.DataType()) {
    case TFieldType::String: {
        std::string s;
        switch (v.index()) {
        case 1:
            s = std::get<std::string>(v);
            break;
        case 2:
            // The variant does not say whether a double was a date, so a date given to a text
            // field is written as its day number.
            s = FloatToStr(std::get<double>(v));
            break;
        case 3:
            s = std::to_string(std::get<long long>(v));
            break;
        case 4:
            s = booleanText(std::get<bool>(v));
            break;
        }
        std::size_t n = Utf8Length(s);
        // The limit counts characters, not bytes, and a size of 0 means no limit.
        if (f.Size() > 0 && n > static_cast<std::size_t>(f.Size())) {
            throw EDatabaseError("Campo '" + f.FieldName() + "': o texto tem " + std::to_string(n) +
                                 " caracteres, o máximo é " + std::to_string(f.Size()) + ".");
        }
        return s;
    }
    case TFieldType::Float:
    case TFieldType::DateTime: {
        double d = 0;
        switch (v.index()) {
        case 1: {
            const std::string& s = std::get<std::string>(v);
            // Blank text becomes null for the types other than String, whereas a String field
            // stores it as it is.
            if (trimmed(s).empty()) {
                return {};
            }
            d = f.DataType() == TFieldType::Float ? StrToFloat(s) : StrToDate(s);
            break;
        }
        case 2:
            d = std::get<double>(v);
            break;
        case 3:
            d = static_cast<double>(std::get<long long>(v));
            break;
        case 4:
            d = std::get<bool>(v) ? 1 : 0;
            break;
        }
        // Checked after conversion, so it covers doubles passed in as well as parsed text.
        if (!std::isfinite(d)) {
            throw EDatabaseError("Campo '" + f.FieldName() + "': valor não finito.");
        }
        return d;
    }
    case TFieldType::Integer:
        switch (v.index()) {
        case 1: {
            const std::string& s = std::get<std::string>(v);
            if (trimmed(s).empty()) {
                return {};
            }
            return textToInteger(s);
        }
        case 2:
            // Must come before llround, whose result for NaN or infinity is unspecified.
            if (!std::isfinite(std::get<double>(v))) {
                throw EDatabaseError("Campo '" + f.FieldName() + "': valor não finito.");
            }
            return static_cast<long long>(std::llround(std::get<double>(v)));
        case 3:
            return v;
        case 4:
            return static_cast<long long>(std::get<bool>(v));
        }
        break;
    case TFieldType::Boolean:
        switch (v.index()) {
        case 1: {
            const std::string& s = std::get<std::string>(v);
            if (trimmed(s).empty()) {
                return {};
            }
            return textToBoolean(s);
        }
        case 2:
            return std::get<double>(v) != 0.0;
        case 3:
            return std::get<long long>(v) != 0;
        case 4:
            return v;
        }
        break;
    }
    return {};
}

} // namespace

void TField::SetValue(const TVariant& value)
{
    TClientDataSet& ds = *m_dataSet;
    TDataSetState st = ds.m_state;
    bool editing = st == TDataSetState::Edit || st == TDataSetState::Insert;
    if (m_kind == TFieldKind::Calculated) {
        // Calculated fields can also be written in the CalcFields state. Data fields cannot,
        // because the test further down accepts Edit and Insert only.
        if (!editing && st != TDataSetState::CalcFields) {
            throw EDatabaseError(ds.Name() + " não está em modo de edição ou inclusão.");
        }
        TVariant v = convertForField(*this, value);
        // Neither ReadOnly nor notifyRecord applies on this path: the value is stored and nobody
        // is told.
        ds.m_storage->calc[m_column] = std::move(v);
        return;
    }
    if (!editing) {
        throw EDatabaseError(ds.Name() + " não está em modo de edição ou inclusão.");
    }
    if (ReadOnly) {
        throw EDatabaseError("Campo '" + m_name + "' não pode ser modificado.");
    }
    // Conversion comes first, so a value that does not fit raises and leaves the buffer as it was.
    ds.m_storage->buffer[m_column] = convertForField(*this, value);
    // Has to precede the notification: a listener that reads a calculated field while being told
    // must not get one worked out from the old value.
    ds.m_storage->invalidateCalc();
    ds.notifyRecord(this);
}

void TField::SetAsString(std::string_view value)
{
    // Passes the text on unparsed; convertForField reads it by the field's type. An empty string
    // stays an empty string in a String field, unlike in SetText.
    SetValue(std::string(value));
}

void TField::SetAsFloat(double value)
{
    SetValue(value);
}

void TField::SetAsInteger(long long value)
{
    SetValue(value);
}

void TField::SetAsDateTime(TDateTime value)
{
    SetValue(value);
}

void TField::SetAsBoolean(bool value)
{
    SetValue(value);
}

void TField::Clear()
{
    SetValue(TVariant{});
}

void TField::SetText(std::string_view text)
{
    // Blanks alone clear a number, date or boolean, but in a String field they are content: "  "
    // is stored as two spaces, and only a text of no length becomes null.
    if (trimmed(text).empty() && m_type != TFieldType::String) {
        Clear();
        return;
    }
    if (text.empty()) {
        Clear();
        return;
    }
    switch (m_type) {
    case TFieldType::String:
        SetValue(std::string(text));
        break;
    case TFieldType::Float:
        // The text is parsed before SetValue looks at the table's state, so a malformed number is
        // reported ahead of a table that is not being edited.
        SetValue(StrToFloat(text));
        break;
    case TFieldType::DateTime:
        SetValue(StrToDate(text));
        break;
    case TFieldType::Integer:
        SetValue(textToInteger(text));
        break;
    case TFieldType::Boolean:
        SetValue(textToBoolean(text));
        break;
    }
}

} // namespace platform
