// TClientDataSet: opening and closing, packets, indexes, navigation, editing and the change log.
// Locate lives in clientdataset_locate.cpp, field access in field.cpp.
#include "clientdataset.h"

#include "datasetstorage.h"
#include "errors.h"
#include "packetreader.h"
#include "packetwriter.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Splits a semicolon-separated list of names, trimming blanks around each name and dropping empty
// ones: " A ; ;B" gives "A" and "B". The views returned point into the caller's text, so that text
// must outlive them; makeIndex passes strings owned by the index definition.
std::vector<std::string_view> splitNames(std::string_view list)
{
    std::vector<std::string_view> out;
    while (!list.empty()) {
        std::size_t semi = list.find(';');
        std::string_view name = list.substr(0, semi);
        while (!name.empty() && name.front() == ' ') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            out.push_back(name);
        }
        if (semi == std::string_view::npos) {
            break;
        }
        list.remove_prefix(semi + 1);
    }
    return out;
}

} // namespace

// ---- Storage -------------------------------------------------------------------------------

TRowRef TClientDataSet::Storage::activeRow(const TClientDataSet& ds) const
{
    // The order of these tests decides which row a field read sees. A running OnCalcFields handler
    // comes first and reads the row being calculated, next comes a row held by ReadRecord, then
    // the edit buffer, and last the current row. With none of these the default reference stands
    // for no row.
    bool editing = ds.m_state == TDataSetState::Edit || ds.m_state == TDataSetState::Insert;
    if (ds.m_state == TDataSetState::CalcFields) {
        return calcTarget;
    }
    if (readRow >= 0) {
        // When the row being read is also the one under edit, its unposted values are returned
        // instead of the stored ones. During an insert the buffer belongs to no stored row, so a
        // held row is read from the store.
        if (editing && readRow == current && ds.m_state == TDataSetState::Edit) {
            return {TRowRef::Buffer, 0};
        }
        return {TRowRef::Row, static_cast<std::uint32_t>(readRow)};
    }
    if (editing) {
        return {TRowRef::Buffer, 0};
    }
    if (current < 0) {
        return {};
    }
    return {TRowRef::Row, static_cast<std::uint32_t>(current)};
}

// Fills the calculated values for row r by running OnCalcFields, unless they are already held for
// that row. There is room for one row's values only, so moving to and fro between rows runs the
// handler again each time.
void TClientDataSet::Storage::ensureCalc(TClientDataSet& ds, TRowRef r)
{
    if (calcValid && calcFor == r) {
        return;
    }
    std::fill(calc.begin(), calc.end(), TVariant{});
    calcFor = r;
    // Marked valid before the handler runs, so that a nested call for the same row returns at once
    // instead of starting the handler again. A failure below takes the mark back, and the next
    // read retries.
    calcValid = true;
    if (!ds.OnCalcFields) {
        return;
    }
    TRowRef savedTarget = calcTarget;
    TDataSetState saved = ds.m_state;
    calcTarget = r;
    // The state is assigned directly rather than through setState: the calculation is a short
    // detour inside a read, and the data sources must not be told of it. The previous state and
    // target are put back on both the normal and the failing path.
    ds.m_state = TDataSetState::CalcFields;
    try {
        ds.OnCalcFields(ds);
    } catch (...) {
        ds.m_state = saved;
        calcTarget = savedTarget;
        calcValid = false;
        throw;
    }
    ds.m_state = saved;
    calcTarget = savedTarget;
}

// Lists, in storage order, the rows that are neither deleted nor hidden by the row filter. This is
// the set each index is built from, and the set Verify checks the index against.
std::vector<std::uint32_t> TClientDataSet::Storage::liveRows() const
{
    std::vector<std::uint32_t> rows;
    rows.reserve(store.rowCount());
    for (std::size_t r = 0; r < store.rowCount(); ++r) {
        if (!deleted[r] && !hidden(r)) {
            rows.push_back(static_cast<std::uint32_t>(r));
        }
    }
    return rows;
}

// ---- Construction and fields -----------------------------------------------------------------

TClientDataSet::TClientDataSet(std::string name)
    : m_name(std::move(name)), m_storage(std::make_unique<Storage>())
{
}

// Data sources may outlive the table, so their back pointers are cleared here. No close events are
// raised on destruction.
TClientDataSet::~TClientDataSet()
{
    for (TDataSource* ds : m_dataSources) {
        ds->m_dataSet = nullptr;
    }
}

// Declares a field while the table is closed; the list must not change under open columns, because
// bindFields has already tied each field to its place. A size is kept for String fields only and
// stored as 0 for other types.
TField& TClientDataSet::AddField(std::string name, TFieldType type, int size, TFieldKind kind)
{
    if (Active()) {
        throw EDatabaseError(m_name + ": campos só podem ser definidos com a tabela fechada.");
    }
    if (FindField(name)) {
        throw EDatabaseError("Campo '" + name + "' repetido em " + m_name + ".");
    }
    if (m_storage->fieldsFromPacket) {
        // Declaring a field makes the table's fields its own; those of the last packet go.
        std::erase_if(m_fields, [](const auto& f) { return f->FieldKind() == TFieldKind::Data; });
        m_storage->fieldsFromPacket = false;
    }
    m_fields.push_back(std::unique_ptr<TField>(
        new TField(*this, std::move(name), type, type == TFieldType::String ? size : 0, kind)));
    return *m_fields.back();
}

TField* TClientDataSet::FindField(std::string_view name) const
{
    for (const auto& f : m_fields) {
        if (SameName(f->FieldName(), name)) {
            return f.get();
        }
    }
    return nullptr;
}

TField& TClientDataSet::FieldByName(std::string_view name) const
{
    TField* f = FindField(name);
    if (!f) {
        throw EDatabaseError("Campo '" + std::string(name) + "' não encontrado em " + m_name + ".");
    }
    return *f;
}

// ---- Indexes ---------------------------------------------------------------------------------

void TClientDataSet::AddIndex(TIndexDef index)
{
    for (TIndexDef& d : m_indexDefs) {
        if (SameName(d.name, index.name)) {
            d = std::move(index);
            return;
        }
    }
    m_indexDefs.push_back(std::move(index));
}

// Turns a named index definition into column numbers of the given store. With fields "A;B" and
// descFields "B" the keys are A ascending and B descending. An empty name gives an index without
// keys. The result holds a pointer to the store and has no rows yet: the caller still has to call
// build().
TRecordIndex TClientDataSet::makeIndex(const TColumnStore& store, std::string_view indexName) const
{
    if (indexName.empty()) {
        return TRecordIndex(&store, {});
    }
    const TIndexDef* def = nullptr;
    for (const TIndexDef& d : m_indexDefs) {
        if (SameName(d.name, indexName)) {
            def = &d;
        }
    }
    if (!def) {
        throw EDatabaseError("Índice '" + std::string(indexName) + "' não encontrado em " + m_name +
                             ".");
    }
    std::vector<std::string_view> desc = splitNames(def->descFields);
    std::vector<TIndexKey> keys;
    for (std::string_view name : splitNames(def->fields)) {
        int column = store.findColumn(name);
        if (column < 0) {
            // The lookup here serves the error text alone. A calculated field has no column in the
            // store, so it can never be a key, and it gets its own message to set it apart from a
            // column the packet lacks.
            TField* f = FindField(name);
            if (f && f->FieldKind() == TFieldKind::Calculated) {
                throw EDatabaseError("O campo calculado '" + f->FieldName() +
                                     "' não pode ser chave do índice " + def->name + ".");
            }
            throw EDatabaseError("Campo '" + std::string(name) + "' do índice " + def->name +
                                 " ausente no pacote de dados de " + m_name + ".");
        }
        bool descending = std::any_of(desc.begin(), desc.end(),
                                      [&](std::string_view d) { return SameName(d, name); });
        keys.push_back({column, descending, def->caseInsensitive});
    }
    return TRecordIndex(&store, std::move(keys));
}

// On a closed table the name is only checked and remembered, to be used at the next open. On an
// open one the new index is completely built before it replaces the old one, so an unknown name or
// missing key column leaves the former order in force. The current row stays the same; only its
// position may change.
void TClientDataSet::SetIndexName(std::string_view name)
{
    if (!Active()) {
        if (!name.empty() &&
            std::none_of(m_indexDefs.begin(), m_indexDefs.end(),
                         [&](const TIndexDef& d) { return SameName(d.name, name); })) {
            throw EDatabaseError("Índice '" + std::string(name) + "' não encontrado em " + m_name +
                                 ".");
        }
        m_indexName = std::string(name);
        return;
    }
    postIfEditing();
    Storage& s = *m_storage;
    TRecordIndex index = makeIndex(s.store, name);
    index.build(s.liveRows());
    s.index = std::move(index);
    m_indexName = std::string(name);
    notifyDataSet();
}

// Takes one mark per stored row and rebuilds the index from the rows still visible; Filtered()
// treats an empty vector as no filter. The cursor stays on its row if that row is still shown, and
// otherwise goes to the first visible row, or to -1 when there is none. Scroll events follow only
// if the row really changed.
void TClientDataSet::SetRowFilter(std::vector<std::uint8_t> shown)
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    s.shown = std::move(shown);
    TRecordIndex index = makeIndex(s.store, m_indexName);
    index.build(s.liveRows());
    s.index = std::move(index);
    // The cursor is settled before anyone hears of the new rows: a listener reads RecNo.
    const std::int64_t previous = s.current;
    if (s.current >= 0 && !s.hidden(static_cast<std::size_t>(s.current))) {
        s.bof = s.eof = false;
        s.cachedPos = s.index.positionOf(static_cast<std::uint32_t>(s.current));
    } else {
        s.bof = true;
        s.eof = s.index.size() == 0;
        s.current = s.eof ? -1 : static_cast<std::int64_t>(s.index.rowAt(0));
        s.cachedPos = 0;
    }
    s.cachedVersion = s.index.version();
    notifyDataSet();
    if (s.current != previous) {
        notifyScrolled();
        if (AfterScroll) {
            AfterScroll(*this);
        }
    }
}

bool TClientDataSet::Filtered() const
{
    return Active() && !m_storage->shown.empty();
}

// ---- Opening and closing ----------------------------------------------------------------------

void TClientDataSet::checkActive() const
{
    if (!Active()) {
        throw EDatabaseError("Operação não permitida: " + m_name + " está fechada.");
    }
}

// Ties each field to where its values live. m_column has two meanings: for a calculated field it
// is a slot in calc, numbered from 0 in field order, and for a data field it is a column of the
// store, negative when the store has none. It must run again whenever the storage or the field
// list is replaced.
void TClientDataSet::bindFields()
{
    int slot = 0;
    for (const auto& f : m_fields) {
        if (f->FieldKind() == TFieldKind::Calculated) {
            f->m_column = slot++;
        } else {
            f->m_column = m_storage->store.findColumn(f->FieldName());
        }
    }
    m_storage->calc.assign(static_cast<std::size_t>(slot), TVariant{});
}

// Puts a prepared storage in force and opens the table on its first row. Fields are bound and the
// cursor is set before the state changes, because listeners may read values as soon as they are
// told. AfterScroll follows AfterOpen even when the table is empty.
void TClientDataSet::openOn(std::unique_ptr<Storage> storage)
{
    if (Active()) {
        Close();
    }
    // The index refers to its store by pointer, so it is pointed at the store it will live beside
    // before anything reads through it.
    storage->index.setStore(&storage->store);
    m_storage = std::move(storage);
    bindFields();
    Storage& s = *m_storage;
    s.index.settle();
    s.current = s.index.size() > 0 ? static_cast<std::int64_t>(s.index.rowAt(0)) : -1;
    s.bof = true;
    s.eof = s.current < 0;
    setState(TDataSetState::Browse);
    notifyDataSet();
    if (AfterOpen) {
        AfterOpen(*this);
    }
    if (AfterScroll) {
        AfterScroll(*this);
    }
}

void TClientDataSet::CreateDataSet()
{
    auto s = std::make_unique<Storage>();
    for (const auto& f : m_fields) {
        if (f->FieldKind() == TFieldKind::Data) {
            s->store.addColumn(f->FieldName(), f->DataType(), f->Size());
        }
    }
    s->index = makeIndex(s->store, m_indexName);
    s->index.build({});
    // Remembered across a close so that Open() can create the table again. Storage filled from a
    // packet does not carry this mark.
    s->filledByCreate = true;
    s->fieldsFromPacket = m_storage->fieldsFromPacket;
    openOn(std::move(s));
}

// Gives the columns a packet has to supply. The list is empty when the table takes its fields from
// the packet itself, in which case loadStore builds the fields from whatever columns arrive.
std::vector<TPacketField> TClientDataSet::PacketFields() const
{
    std::vector<TPacketField> expected;
    if (!fieldsFromPacket()) {
        for (const auto& f : m_fields) {
            if (f->FieldKind() == TFieldKind::Data) {
                expected.push_back({f->FieldName(), f->DataType(), f->Size()});
            }
        }
    }
    return expected;
}

// True when the present data fields came from an earlier packet, and also when there are no data
// fields at all, as in a table that declares only calculated ones.
bool TClientDataSet::fieldsFromPacket() const
{
    return m_storage->fieldsFromPacket ||
           std::none_of(m_fields.begin(), m_fields.end(),
                        [](const auto& f) { return f->FieldKind() == TFieldKind::Data; });
}

void TClientDataSet::LoadFromPacket(TJsonText packetJson)
{
    loadStore(ReadPacket(packetJson, PacketFields(), m_name));
}

// Loads rows that were read beforehand and hands back the replaced store, emptied of rows, so the
// caller can fill it again. The checks come before loadStore, so a mismatch raises with the open
// table untouched. When the table was closed there is nothing to hand back and an empty store is
// returned.
TColumnStore TClientDataSet::LoadFromStore(TColumnStore&& store)
{
    // The rows were read against PacketFields() of their time; the table may have changed since.
    const std::vector<TPacketField> expected = PacketFields();
    const std::vector<std::size_t> bound = FindPacketFields(store, expected, m_name);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TPacketField& f = expected[i];
        const TColumn& col = store.columns[bound[i]];
        if (col.size != f.size) {
            throw EDatabaseError("Campo '" + f.name + "' do pacote de dados de " + m_name +
                                 " foi lido com tamanho " + std::to_string(col.size) +
                                 ", esperado " + std::to_string(f.size) + ".");
        }
    }
    std::unique_ptr<Storage> replaced = loadStore(std::move(store));
    TColumnStore buffers = replaced ? std::move(replaced->store) : TColumnStore();
    buffers.clearRows();
    return buffers;
}

// Builds the complete new storage, index included, beside the one in use, and only then closes the
// old one. A calculated field's name among the packet's columns, an unknown index or a missing key
// column therefore raises while the present rows are still open. Returns the storage that was
// replaced, or null if the table was closed.
std::unique_ptr<TClientDataSet::Storage> TClientDataSet::loadStore(TColumnStore&& store)
{
    const bool fromPacket = fieldsFromPacket();
    auto s = std::make_unique<Storage>();
    s->store = std::move(store);
    if (fromPacket) {
        for (const TColumn& c : s->store.columns) {
            TField* f = FindField(c.name);
            if (f && f->FieldKind() == TFieldKind::Calculated) {
                throw EDatabaseError("O campo calculado '" + f->FieldName() + "' de " + m_name +
                                     " não pode vir no pacote de dados.");
            }
        }
    }
    s->index = makeIndex(s->store, m_indexName);
    s->deleted.assign(s->store.rowCount(), 0);
    s->index.build(s->liveRows());
    s->fieldsFromPacket = fromPacket;

    // The packet is good: from here on nothing fails but the table's own event handlers.
    std::unique_ptr<Storage> replaced = Active() ? closeStorage() : nullptr;
    if (fromPacket) {
        // Calculated fields are not part of any packet, so they are set aside first and added
        // again after the data fields, in their old order.
        std::vector<std::unique_ptr<TField>> kept;
        for (auto& f : m_fields) {
            if (f->FieldKind() == TFieldKind::Calculated) {
                kept.push_back(std::move(f));
            }
        }
        std::vector<std::unique_ptr<TField>> fields;
        for (const TColumn& c : s->store.columns) {
            // Fields already taken over are gone from m_fields: the search skips their places.
            TField* old = nullptr;
            for (const auto& f : m_fields) {
                if (f && SameName(f->FieldName(), c.name)) {
                    old = f.get();
                    break;
                }
            }
            // A field whose name, type and size are unchanged keeps its object, so pointers to it
            // and settings such as Required survive a reload. Other former data fields are
            // destroyed when the list is replaced below.
            if (old && old->DataType() == c.type && old->Size() == c.size) {
                for (auto& f : m_fields) {
                    if (f.get() == old) {
                        fields.push_back(std::move(f));
                    }
                }
            } else {
                fields.push_back(std::unique_ptr<TField>(
                    new TField(*this, c.name, c.type, c.size, TFieldKind::Data)));
            }
        }
        for (auto& f : kept) {
            fields.push_back(std::move(f));
        }
        m_fields = std::move(fields);
    }
    openOn(std::move(s));
    return replaced;
}

// Writes the stored rows in storage order, not index order. Deleted rows are left out, but rows
// hidden by the filter are written. An edit in progress is not included, because its values reach
// the store only in Post().
std::string TClientDataSet::SaveToPacket() const
{
    checkActive();
    const Storage& s = *m_storage;
    std::vector<TPacketField> fields;
    for (const TColumn& c : s.store.columns) {
        fields.push_back({c.name, c.type, c.size});
    }
    std::string out;
    TPacketWriter w(out, std::move(fields));
    for (std::size_t r = 0; r < s.store.rowCount(); ++r) {
        if (s.deleted[r]) {
            continue;
        }
        w.beginRow();
        for (const TColumn& c : s.store.columns) {
            if (c.isNull(r)) {
                w.writeNull();
                continue;
            }
            switch (c.type) {
            case TFieldType::String:
                w.writeString(c.text(r));
                break;
            case TFieldType::Float:
                w.writeFloat(c.numbers[r]);
                break;
            case TFieldType::DateTime:
                w.writeDateTime(c.numbers[r]);
                break;
            case TFieldType::Integer:
                w.writeInteger(c.integers[r]);
                break;
            case TFieldType::Boolean:
                w.writeBoolean(c.booleans[r] != 0);
                break;
            }
        }
        w.endRow();
    }
    w.finish();
    return out;
}

// Opens again a table that was made by CreateDataSet; it comes back empty, as Close() let its rows
// go. A table filled from a packet has to be loaded again instead. On an open table this does
// nothing.
void TClientDataSet::Open()
{
    if (Active()) {
        return;
    }
    if (!m_storage->filledByCreate) {
        throw EDatabaseError("Não há pacote de dados para abrir " + m_name +
                             "; carregue um pacote ou crie a tabela.");
    }
    CreateDataSet();
}

void TClientDataSet::Close()
{
    if (Active()) {
        closeStorage();
    }
}

// Closes the table and returns the old storage, so that loadStore can reuse its buffers. An edit
// in progress is cancelled, not posted. BeforeClose still sees the rows; by AfterClose the fields
// are bound to an empty store and the table is inactive.
std::unique_ptr<TClientDataSet::Storage> TClientDataSet::closeStorage()
{
    if (m_state != TDataSetState::Browse) {
        Cancel();
    }
    if (BeforeClose) {
        BeforeClose(*this);
    }
    auto empty = std::make_unique<Storage>();
    // Just these two marks pass to the empty storage: one lets Open() work again, the other keeps
    // the fields open to replacement by the next packet. Rows, filter, index and change log leave
    // with the old storage.
    empty->filledByCreate = m_storage->filledByCreate;
    empty->fieldsFromPacket = m_storage->fieldsFromPacket;
    std::unique_ptr<Storage> closed = std::exchange(m_storage, std::move(empty));
    bindFields();
    setState(TDataSetState::Inactive);
    if (AfterClose) {
        AfterClose(*this);
    }
    return closed;
}

// ---- State and notifications ------------------------------------------------------------------

void TClientDataSet::setState(TDataSetState state)
{
    if (m_state == state) {
        return;
    }
    // True only when the table opens or closes, not for a change between browsing and editing;
    // sources get the extra notifyActive in that case alone.
    bool activeChanged = (m_state == TDataSetState::Inactive) != (state == TDataSetState::Inactive);
    m_state = state;
    notifyState(activeChanged);
}

void TClientDataSet::notifyState(bool activeChanged)
{
    if (m_disableCount > 0) {
        m_storage->notifyPending = true;
        return;
    }
    // The list is copied because a listener may attach or detach a source while it is being told,
    // which would upset a loop over the member itself. The other notify methods do the same.
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* ds : sources) {
        if (activeChanged) {
            ds->notifyActive();
        }
        ds->notifyState();
    }
}

void TClientDataSet::notifyDataSet()
{
    if (m_disableCount > 0) {
        m_storage->notifyPending = true;
        return;
    }
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* ds : sources) {
        ds->notifyDataSet();
    }
}

void TClientDataSet::notifyScrolled()
{
    if (m_disableCount > 0) {
        m_storage->notifyPending = true;
        return;
    }
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* ds : sources) {
        ds->notifyScrolled();
    }
}

void TClientDataSet::notifyRecord(TField* field)
{
    if (m_disableCount > 0) {
        m_storage->notifyPending = true;
        return;
    }
    std::vector<TDataSource*> sources = m_dataSources;
    for (TDataSource* ds : sources) {
        ds->notifyRecord(field);
    }
}

void TClientDataSet::DisableControls()
{
    // Calls nest, and only the outermost one records the state to compare with later. Until the
    // matching EnableControls, the notify methods just leave a pending mark.
    if (m_disableCount++ == 0) {
        m_storage->notifyPending = false;
        m_storage->stateAtDisable = m_state;
    }
}

void TClientDataSet::EnableControls()
{
    // A call without a matching DisableControls is ignored, and inner calls only count down. At
    // the last one, however many changes were held back, the sources hear at most one state change
    // and one data change. If the table went from Browse to Edit and back, the state is as before
    // and only the data change is sent.
    if (m_disableCount == 0 || --m_disableCount > 0) {
        return;
    }
    if (!m_storage->notifyPending && m_storage->stateAtDisable == m_state) {
        return;
    }
    m_storage->notifyPending = false;
    TDataSetState before = m_storage->stateAtDisable;
    if (before != m_state) {
        notifyState((before == TDataSetState::Inactive) != (m_state == TDataSetState::Inactive));
    }
    notifyDataSet();
}

// ---- Navigation -------------------------------------------------------------------------------

std::size_t TClientDataSet::currentPos() const
{
    Storage& s = *m_storage;
    s.index.settle();
    // The cached position holds while the index version is the same and that position still shows
    // the current row. Both tests matter: SetIndexName replaces the whole index without touching
    // the cached pair. Callers must have a current row.
    if (s.cachedVersion != s.index.version() || s.index.rowAt(s.cachedPos) != s.current) {
        s.cachedPos = s.index.positionOf(static_cast<std::uint32_t>(s.current));
        s.cachedVersion = s.index.version();
    }
    return s.cachedPos;
}

void TClientDataSet::moveTo(std::int64_t row, std::size_t pos)
{
    Storage& s = *m_storage;
    s.cachedPos = pos;
    s.cachedVersion = s.index.version();
    // Landing on the same row updates the cached position but raises no scroll events.
    // CancelUpdates sets the current row to -2 beforehand so that this test cannot match.
    if (row == s.current) {
        return;
    }
    s.current = row;
    notifyScrolled();
    if (AfterScroll) {
        AfterScroll(*this);
    }
}

void TClientDataSet::postIfEditing()
{
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) {
        Post();
    }
}

void TClientDataSet::First()
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    s.index.settle();
    // The flags are set before moveTo, since its events may read Bof and Eof. On an empty table
    // both become true and the cursor stays where it is. Last() mirrors this.
    s.bof = true;
    s.eof = s.index.size() == 0;
    if (!s.eof) {
        moveTo(s.index.rowAt(0), 0);
    }
}

void TClientDataSet::Last()
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    s.index.settle();
    s.eof = true;
    s.bof = s.index.size() == 0;
    if (!s.bof) {
        moveTo(s.index.rowAt(s.index.size() - 1), s.index.size() - 1);
    }
}

// Moves by a signed number of rows, stops at either end and returns the distance really moved. In
// a table of 4 rows, from position 2 with distance 5, the target is position 3, Eof becomes true
// and the result is 1.
int TClientDataSet::MoveBy(int distance)
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    if (s.current < 0) {
        s.bof = s.eof = true;
        return 0;
    }
    long long pos = static_cast<long long>(currentPos());
    long long last = static_cast<long long>(s.index.size()) - 1;
    long long target = std::clamp(pos + distance, 0LL, last);
    s.bof = distance < 0 && pos + distance < 0;
    // Reaching the last row exactly does not set Eof; only trying to pass it does. A loop that
    // calls Next() until Eof therefore still handles the last row.
    s.eof = distance > 0 && pos + distance > last;
    if (target != pos) {
        moveTo(s.index.rowAt(static_cast<std::size_t>(target)), static_cast<std::size_t>(target));
    }
    return static_cast<int>(target - pos);
}

void TClientDataSet::Next()
{
    MoveBy(1);
}

void TClientDataSet::Prior()
{
    MoveBy(-1);
}

// Counts from 1 in index order. It is 0 for a closed or empty table and while a new row is being
// inserted, as that row has no place yet.
int TClientDataSet::RecNo() const
{
    if (!Active() || m_state == TDataSetState::Insert || m_storage->current < 0) {
        return 0;
    }
    return static_cast<int>(currentPos()) + 1;
}

void TClientDataSet::SetRecNo(int recNo)
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    s.index.settle();
    // A number out of range is ignored without an error, though an edit in progress has already
    // been posted by then.
    if (recNo < 1 || static_cast<std::size_t>(recNo) > s.index.size()) {
        return;
    }
    s.bof = s.eof = false;
    moveTo(s.index.rowAt(static_cast<std::size_t>(recNo - 1)), static_cast<std::size_t>(recNo - 1));
}

bool TClientDataSet::Eof() const
{
    return !Active() || m_storage->eof;
}

bool TClientDataSet::Bof() const
{
    return !Active() || m_storage->bof;
}

// Counts the rows in the index, so deleted and filtered rows are left out, and so is a row still
// being inserted.
int TClientDataSet::RecordCount() const
{
    return Active() ? static_cast<int>(m_storage->index.size()) : 0;
}

// ---- Editing ----------------------------------------------------------------------------------

void TClientDataSet::Edit()
{
    checkActive();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) {
        return;
    }
    Storage& s = *m_storage;
    // With no row to edit, as in an empty table, editing starts a new row instead.
    if (s.current < 0) {
        Insert();
        return;
    }
    s.buffer.resize(s.store.columns.size());
    // The whole row is copied into the buffer, and the stored row stays as it was until Post().
    // That is what lets Cancel() simply drop the buffer.
    for (std::size_t c = 0; c < s.store.columns.size(); ++c) {
        s.buffer[c] = s.store.value(static_cast<int>(c), static_cast<std::size_t>(s.current));
    }
    s.invalidateCalc();
    setState(TDataSetState::Edit);
}

void TClientDataSet::Insert()
{
    checkActive();
    postIfEditing();
    Storage& s = *m_storage;
    s.buffer.assign(s.store.columns.size(), TVariant{});
    // The store gets no row until Post(). The cursor is remembered so that Cancel() can return to
    // it.
    s.rowBeforeInsert = s.current;
    s.invalidateCalc();
    setState(TDataSetState::Insert);
}

void TClientDataSet::Append()
{
    // Same as Insert(): the new row's place is settled by the index when it is posted, not by the
    // method called.
    Insert();
}

void TClientDataSet::Post()
{
    checkActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert) {
        return;
    }
    if (BeforePost) {
        // The handler may still change the buffer, so it runs before the required fields are
        // checked. If it or the check raises, nothing has been written and the table stays in its
        // editing state.
        BeforePost(*this);
    }
    Storage& s = *m_storage;
    for (const auto& f : m_fields) {
        if (f->Required && f->FieldKind() == TFieldKind::Data && f->m_column >= 0 &&
            std::holds_alternative<std::monostate>(s.buffer[f->m_column])) {
            throw EDatabaseError("Campo '" + f->FieldName() + "' deve ter um valor.");
        }
    }
    if (m_state == TDataSetState::Insert) {
        auto row = static_cast<std::uint32_t>(s.store.appendRow());
        // The deletion marks must keep one entry per stored row: liveRows and Verify rely on it.
        s.deleted.push_back(0);
        for (std::size_t c = 0; c < s.buffer.size(); ++c) {
            s.store.setValue(static_cast<int>(c), row, s.buffer[c]);
        }
        s.index.append(row);
        s.current = row;
        if (LogChanges) {
            s.changes[row] = {TRowChange::Inserted, {}};
        }
    } else {
        auto row = static_cast<std::uint32_t>(s.current);
        std::vector<TVariant> before;
        before.reserve(s.buffer.size());
        for (std::size_t c = 0; c < s.buffer.size(); ++c) {
            before.push_back(s.store.value(static_cast<int>(c), row));
        }
        // Only a change to a key column can move the row, so other edits leave the index alone.
        // The row is taken out while the store still holds its old key values and put back once
        // the new ones are written.
        bool keyChanged =
            std::any_of(s.index.keys().begin(), s.index.keys().end(),
                        [&](const TIndexKey& k) { return before[k.column] != s.buffer[k.column]; });
        if (keyChanged) {
            s.index.settle();
            s.index.remove(row);
        }
        for (std::size_t c = 0; c < s.buffer.size(); ++c) {
            if (before[c] != s.buffer[c]) {
                s.store.setValue(static_cast<int>(c), row, s.buffer[c]);
            }
        }
        if (keyChanged) {
            s.index.insert(row);
        }
        // Only the first change to a row is logged, so the values kept are those from before all
        // edits. A row logged as Inserted stays Inserted when edited later, since undoing it means
        // removing it.
        if (LogChanges && !s.changes.contains(row)) {
            s.changes[row] = {TRowChange::Modified, std::move(before)};
        }
    }
    s.bof = s.eof = false;
    s.buffer.clear();
    s.invalidateCalc();
    setState(TDataSetState::Browse);
    notifyDataSet();
    if (AfterPost) {
        AfterPost(*this);
    }
}

void TClientDataSet::Cancel()
{
    checkActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert) {
        return;
    }
    Storage& s = *m_storage;
    // During an insert the store was never touched, so returning the cursor and dropping the
    // buffer is the whole undo.
    if (m_state == TDataSetState::Insert) {
        s.current = s.rowBeforeInsert;
    }
    s.buffer.clear();
    s.invalidateCalc();
    setState(TDataSetState::Browse);
    notifyDataSet();
    if (AfterCancel) {
        AfterCancel(*this);
    }
}

void TClientDataSet::Delete()
{
    checkActive();
    // A row not yet posted does not exist in the store, so deleting it is the same as cancelling
    // the insert.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    Storage& s = *m_storage;
    if (s.current < 0) {
        throw EDatabaseError("Não há linha para excluir em " + m_name + ".");
    }
    if (m_state == TDataSetState::Edit) {
        s.buffer.clear();
        setState(TDataSetState::Browse);
    }
    auto row = static_cast<std::uint32_t>(s.current);
    // The position is needed to choose the next row and can be found only while the row is still
    // in the index.
    std::size_t pos = currentPos();
    s.index.remove(row);
    // The row is marked, not removed from the store, so the other row numbers stay valid in the
    // index, the change log and the cursor.
    s.deleted[row] = 1;
    if (LogChanges) {
        auto it = s.changes.find(row);
        if (it == s.changes.end()) {
            s.changes[row] = {TRowChange::Deleted, {}};
        } else if (it->second.kind == TRowChange::Inserted) {
            // Inserting and then deleting a row leaves no change to report, so the entry goes. An
            // edited row becomes Deleted but keeps its first values, which CancelUpdates needs to
            // restore it.
            s.changes.erase(it);
        } else {
            it->second.kind = TRowChange::Deleted;
        }
    }
    s.invalidateCalc();
    std::size_t n = s.index.size();
    // The row that moves up into the freed position becomes current. Deleting the last of 3 rows
    // gives pos 2 and n 2, so Eof is set and the cursor goes to position 1, the new last row.
    s.eof = pos >= n;
    s.bof = n == 0;
    // The deleted row has no place any more: links told of the change must find the new one.
    if (n == 0) {
        moveTo(-1, 0);
    } else {
        std::size_t next = std::min(pos, n - 1);
        moveTo(s.index.rowAt(next), next);
    }
    notifyDataSet();
}

// ---- Change log -------------------------------------------------------------------------------

int TClientDataSet::ChangeCount() const
{
    return Active() ? static_cast<int>(m_storage->changes.size()) : 0;
}

// Accepts the changes made so far: the rows stay as they are, but CancelUpdates can no longer undo
// them. MergeRecordChange does the same for the current row alone.
void TClientDataSet::MergeChangeLog()
{
    checkActive();
    m_storage->changes.clear();
}

void TClientDataSet::MergeRecordChange()
{
    checkActive();
    if (m_state != TDataSetState::Browse) {
        throw EDatabaseError(m_name + ": a linha em edição deve ser gravada antes.");
    }
    if (m_storage->current >= 0) {
        m_storage->changes.erase(static_cast<std::uint32_t>(m_storage->current));
    }
}

// Tells whether the current row has an entry in the change log. A deleted row is never current, so
// this reports inserted and modified rows.
bool TClientDataSet::RecordChanged() const
{
    return Active() && m_storage->current >= 0 &&
           m_storage->changes.contains(static_cast<std::uint32_t>(m_storage->current));
}

// Takes the table back to its state before the logged changes. Each row has a single entry, so the
// order in which entries are undone does not matter. Changes posted while LogChanges was off are
// not in the log and stay.
void TClientDataSet::CancelUpdates()
{
    checkActive();
    if (m_state != TDataSetState::Browse) {
        Cancel();
    }
    Storage& s = *m_storage;
    s.index.settle();
    for (auto& [row, change] : s.changes) {
        // A row the filter hides is not in the index.
        const bool indexed = !s.hidden(row);
        switch (change.kind) {
        case TRowChange::Inserted:
            if (indexed) {
                s.index.remove(row);
            }
            s.deleted[row] = 1;
            break;
        case TRowChange::Modified:
            if (indexed) {
                // The index is left before the old values return and entered again after, as in
                // Post(), so the row is never in the index while its key is being changed.
                s.index.remove(row);
            }
            for (std::size_t c = 0; c < change.original.size(); ++c) {
                s.store.setValue(static_cast<int>(c), row, change.original[c]);
            }
            if (indexed) {
                s.index.insert(row);
            }
            break;
        case TRowChange::Deleted:
            // The original values are empty when the row was deleted without an earlier edit; the
            // loop then does nothing, because the store still holds the right values.
            for (std::size_t c = 0; c < change.original.size(); ++c) {
                s.store.setValue(static_cast<int>(c), row, change.original[c]);
            }
            s.deleted[row] = 0;
            if (indexed) {
                s.index.insert(row);
            }
            break;
        }
    }
    s.changes.clear();
    s.invalidateCalc();
    notifyDataSet();
    // The cursor stays on a row that survives the undo. Otherwise, as with a cancelled insert or a
    // table that had become empty, it goes to the first row.
    if (s.current >= 0 && !s.deleted[s.current]) {
        return;
    }
    s.current = -2; // forces the scroll events: the current row is gone
    s.bof = true;
    s.eof = s.index.size() == 0;
    if (s.eof) {
        moveTo(-1, 0);
    } else {
        moveTo(s.index.rowAt(0), 0);
    }
}

// ---- Reading without moving -------------------------------------------------------------------

TClientDataSet::TRecordScope::TRecordScope(TClientDataSet& dataSet, int previousRow)
    : m_dataSet(&dataSet), m_previousRow(previousRow)
{
}

TClientDataSet::TRecordScope::TRecordScope(TRecordScope&& other) noexcept
    : m_dataSet(other.m_dataSet), m_previousRow(other.m_previousRow)
{
    // The source of the move gives up its table, so the previous row is restored once, by the
    // scope that lives on.
    other.m_dataSet = nullptr;
}

TClientDataSet::TRecordScope::~TRecordScope()
{
    if (m_dataSet) {
        m_dataSet->m_storage->readRow = m_previousRow;
    }
}

// Makes field reads see record recNo, counted from 1 in index order, for as long as the returned
// scope lives. Cursor, state and events are not touched. Scopes may nest: each keeps the row read
// before it, so they must end in reverse order.
TClientDataSet::TRecordScope TClientDataSet::ReadRecord(int recNo)
{
    checkActive();
    Storage& s = *m_storage;
    s.index.settle();
    if (recNo < 1 || static_cast<std::size_t>(recNo) > s.index.size()) {
        throw EDatabaseError("Registro " + std::to_string(recNo) + " fora da tabela " + m_name +
                             " (" + std::to_string(s.index.size()) + " registros).");
    }
    auto previous = static_cast<int>(s.readRow);
    s.readRow = s.index.rowAt(static_cast<std::size_t>(recNo - 1));
    return TRecordScope(*this, previous);
}

// Reads a column by name from the row that activeRow chooses, even when no field is declared for
// it. A name without a column is tried as a field, which is how calculated values are reached.
// With no row the result is null.
TVariant TClientDataSet::ColumnValue(std::string_view column) const
{
    int c = m_storage->store.findColumn(column);
    if (c < 0) {
        if (TField* f = FindField(column)) {
            return f->Value();
        }
        throw EDatabaseError("Coluna '" + std::string(column) + "' não encontrada em " + m_name +
                             ".");
    }
    TRowRef r = m_storage->activeRow(*this);
    switch (r.kind) {
    case TRowRef::None:
        return {};
    case TRowRef::Buffer:
        return m_storage->buffer[c];
    case TRowRef::Row:
        return m_storage->store.value(c, r.row);
    }
    return {};
}

// ---- Checks -----------------------------------------------------------------------------------

void TClientDataSet::Verify() const
{
    // Checks the rules the other methods rely on and raises at the first one broken; it changes
    // nothing the caller can see. A closed table must hold no rows, so the checks on cursor,
    // fields and change log apply to an open one only.
    const Storage& s = *m_storage;
    s.store.verify();
    if (s.deleted.size() != s.store.rowCount()) {
        throw EDatabaseError("Verify: marcas de exclusão não acompanham as linhas.");
    }
    s.index.verify(s.liveRows());
    if (!Active()) {
        if (s.store.rowCount() != 0) {
            throw EDatabaseError("Verify: tabela fechada com linhas.");
        }
        return;
    }
    if (s.current >= 0 &&
        (static_cast<std::size_t>(s.current) >= s.store.rowCount() || s.deleted[s.current])) {
        throw EDatabaseError("Verify: a linha atual não existe.");
    }
    if ((s.current < 0) != (s.index.size() == 0) && m_state != TDataSetState::Insert) {
        throw EDatabaseError("Verify: linha atual e contagem de linhas discordam.");
    }
    for (const auto& f : m_fields) {
        if (f->FieldKind() == TFieldKind::Data && f->m_column < 0) {
            throw EDatabaseError("Verify: o campo '" + f->FieldName() + "' não tem coluna.");
        }
        // A String field of size 0 has no limit to check, and null values are passed over.
        if (f->FieldKind() == TFieldKind::Data && f->DataType() == TFieldType::String &&
            f->Size() > 0) {
            const TColumn& c = s.store.columns[f->m_column];
            for (std::size_t r = 0; r < c.texts.size(); ++r) {
                if (!c.isNull(r) && Utf8Length(c.text(r)) > static_cast<std::size_t>(f->Size())) {
                    throw EDatabaseError("Verify: texto acima do tamanho no campo '" +
                                         f->FieldName() + "'.");
                }
            }
        }
    }
    for (const auto& [row, change] : s.changes) {
        if (row >= s.store.rowCount() ||
            (change.kind == TRowChange::Deleted) != (s.deleted[row] != 0)) {
            throw EDatabaseError("Verify: registro de alterações inconsistente na linha " +
                                 std::to_string(row) + ".");
        }
    }
}

} // namespace platform
