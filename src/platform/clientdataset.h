// The in-memory table of the screens: typed fields, rows stored column-wise, indexes kept as row
// permutations, calculated fields computed when a row is read, a change log, and the row events
// the screens hang their handlers on.
//
// clang-format off
// Event order (each event runs only when a handler is set):
//   Open / LoadFromPacket / CreateDataSet : state -> Browse, AfterOpen, AfterScroll
//   Close                                 : BeforeClose, rows dropped, state -> Inactive, AfterClose
//   LoadFromPacket / CreateDataSet on an open table: the Close events first, then the open ones
//   First / Next / Prior / Last / RecNo / Locate / Delete : AfterScroll, only when the row changes
//   SetRowFilter                          : AfterScroll, only when the current row is hidden
//   Edit                                  : state -> Edit
//   Append / Insert                       : state -> Insert (a new empty row is current)
//   Post                                  : BeforePost, row stored, state -> Browse, AfterPost
//   Cancel                                : row restored (an inserted row dropped),
//                                           state -> Browse, AfterCancel
// clang-format on
// Every state change is also reported to the attached data sources (TDataSource::OnStateChange and
// their data links), before the After... event of the operation.
//
// Navigation and editing in Browse state while a row is being edited post it first, as the
// toolkit does (moving to another row after changing one posts the change).
#pragma once

#include "datetime.h"
#include "fieldtypes.h"
#include "jsontext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class TClientDataSet;
class TColumnStore;
class TDataSource;
class TRecordIndex;

enum class TDataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert,
    CalcFields
};
enum class TFieldKind
{
    Data,
    Calculated
};
enum class TAlignment
{
    Left,
    Right,
    Center
};

//! A field value: null, text, float (also date-times), integer or boolean.
using TVariant = std::variant<std::monostate, std::string, double, long long, bool>;

//! One column of a table as the screens see it. The settings are plain members; the value
//! accessors read and write the table's current row (or the row of an active TRecordScope).
class TField
{
public:
    using GetTextHandler = std::function<void(TField& sender, std::string& text, bool displayText)>;

    const std::string& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Size() const { return m_size; } //!< characters, strings only
    TFieldKind FieldKind() const { return m_kind; }
    TClientDataSet& DataSet() const { return *m_dataSet; }

    // Settings.
    std::string DisplayLabel;  //!< column title; FieldName when empty (see Label())
    std::string DisplayFormat; //!< FormatFloat / FormatDateTime pattern for display
    std::string EditFormat;    //!< pattern for editing (floats); DisplayFormat when empty
    std::string EditMask;      //!< legacy edit mask; string fields show their value through it
    std::string Origin;        //!< "TABLE.COLUMN" as the query or packet names it
    bool Visible = true;
    bool ReadOnly = false;
    bool Required = false;
    TAlignment Alignment = TAlignment::Left; //!< numbers default to Right
    int DisplayWidth = 0;                    //!< characters; 0 = from the size or type
    GetTextHandler OnGetText;                //!< replaces DisplayText and EditText when set

    const std::string& Label() const { return DisplayLabel.empty() ? m_name : DisplayLabel; }

    // Reading. A null float, integer or date reads as 0, a null text as empty, a null boolean as
    // false; IsNull still tells.
    bool IsNull() const;
    TVariant Value() const;
    std::string AsString() const; //!< raw text; numbers and dates in their plain text form
    double AsFloat() const;       //!< strings are converted with StrToFloat
    long long AsInteger() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    //! The text shown in a grid cell or a read-only control: OnGetText(displayText=true) when set;
    //! else floats by DisplayFormat, date-times by DisplayFormat or "c", strings through EditMask;
    //! empty for null.
    std::string DisplayText() const;
    //! The text offered to an editor: OnGetText(displayText=false) when set; else floats by
    //! EditFormat (DisplayFormat when empty), the rest as DisplayText.
    std::string EditText() const;

    // Writing: only in Edit or Insert state, or on a calculated field inside OnCalcFields.
    // A text longer than Size raises EDatabaseError naming the field.
    void SetValue(const TVariant& value);
    void SetAsString(std::string_view value);
    void SetAsFloat(double value);
    void SetAsInteger(long long value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void Clear(); //!< makes the value null
    //! Converts a typed text by the field's type (StrToFloat for floats, StrToDate for dates);
    //! an empty text makes the value null. Raises EConvertError for a text that is not a value.
    void SetText(std::string_view text);

private:
    friend class TClientDataSet;
    TField(TClientDataSet& dataSet, std::string name, TFieldType type, int size, TFieldKind kind);

    TClientDataSet* m_dataSet;
    std::string m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    int m_column = -1; //!< storage column (data fields) or calculated slot
};

struct TLocateOptions
{
    bool partialKey = false;      //!< a text matches when the stored value begins with the key
    bool caseInsensitive = false; //!< texts compared without regard to letter case
};

struct TIndexDef
{
    std::string name;
    std::string fields;     //!< "A;B;C": fields or packet columns
    std::string descFields; //!< the subset of fields sorted descending
    bool caseInsensitive = false;
};

//! Observer of a table through a data source: what bound controls (grids, edits) listen to.
class TDataLink
{
public:
    virtual ~TDataLink() = default;
    virtual void activeChanged() {}                  //!< opened or closed
    virtual void dataSetChanged() {}                 //!< rows loaded, added, removed or reordered
    virtual void dataSetScrolled() {}                //!< the current row moved
    virtual void recordChanged(TField* /*field*/) {} //!< a value of the current row changed
    virtual void stateChanged() {}                   //!< browse / edit / insert / inactive
};

//! Binds a table to controls, and reports the table's state and data changes to the screen.
class TDataSource
{
public:
    explicit TDataSource(std::string name = {});
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    const std::string& Name() const { return m_name; }
    TClientDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TClientDataSet* dataSet);
    TDataSetState State() const;

    bool AutoEdit = true; //!< whether a bound editor may put the table into Edit state by itself

    std::function<void(TDataSource& sender)> OnStateChange;
    std::function<void(TDataSource& sender, TField* field)>
        OnDataChange; //!< field null: row moved or reloaded

    void addLink(TDataLink* link);
    void removeLink(TDataLink* link);

private:
    friend class TClientDataSet;
    void notifyActive();
    void notifyDataSet();
    void notifyScrolled();
    void notifyRecord(TField* field);
    void notifyState();

    std::string m_name;
    TClientDataSet* m_dataSet = nullptr;
    std::vector<TDataLink*> m_links;
};

class TClientDataSet
{
public:
    using Event = std::function<void(TClientDataSet& dataSet)>;

    explicit TClientDataSet(std::string name = {});
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const std::string& Name() const { return m_name; }

    // Fields. Defined while the table is closed; references stay valid for the table's life.
    TField& AddField(std::string name, TFieldType type, int size = 0,
                     TFieldKind kind = TFieldKind::Data);
    TField* FindField(std::string_view name) const; //!< case-insensitive, as the toolkit
    //! Raises EDatabaseError "Campo 'X' não encontrado em cdsY." for an unknown name.
    TField& FieldByName(std::string_view name) const;
    const std::vector<std::unique_ptr<TField>>& Fields() const { return m_fields; }
    int FieldCount() const { return static_cast<int>(m_fields.size()); }

    // Indexes. The active index orders navigation, RecNo and Locate; equal keys keep their packet
    // (or insertion) order. No active index: physical order.
    void AddIndex(TIndexDef index);
    void SetIndexName(std::string_view name); //!< empty: no index
    const std::string& IndexName() const { return m_indexName; }
    const std::vector<TIndexDef>& IndexDefs() const { return m_indexDefs; }

    // Row filter. The table shows a subset of its stored rows: navigation, RecNo, RecordCount,
    // Locate and the positions of a TTableScan see only the rows shown, in the active index order;
    // the rows themselves stay where they are. An edited row stays shown until the filter is set
    // again. Loading, creating or closing the table shows every row again.
    //! shown: one flag per stored row (as TTableScan numbers them), rows beyond it shown; empty:
    //! every row. The current row stays when it is shown, else the first row shown is current.
    void SetRowFilter(std::vector<std::uint8_t> shown);
    bool Filtered() const;

    // Opening and closing.
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }
    //! Creates the table empty with its fields and indexes and opens it.
    void CreateDataSet();
    //! Replaces all rows with those of a packet (the JSON form of packet_writer.h) and opens the
    //! table on the first row of the active index. Columns bind to fields by name; columns the
    //! table does not declare are kept and usable by indexes and ColumnValue. A table with no
    //! fields takes its fields from the packet. A declared data field that is missing or of another
    //! type, a text longer than its size, or malformed JSON raises EDatabaseError naming the
    //! field, and leaves the table exactly as it was. A padded text is parsed in place.
    void LoadFromPacket(TJsonText packetJson);
    //! What LoadFromPacket expects of a packet: the declared data fields (none for a table that
    //! takes its fields from the packet).
    std::vector<TPacketField> PacketFields() const;
    //! As LoadFromPacket, with the rows already read (same checks where they still apply, same
    //! events, same "nothing changes on failure"); returns the store it replaced, emptied but with
    //! its buffers, for the next load to reuse (TResultStream::recycle).
    TColumnStore LoadFromStore(TColumnStore&& store);
    //! The rows (data fields and extra columns, physical order) as a packet.
    std::string SaveToPacket() const;
    void Open();  //!< reopens a table that holds rows from CreateDataSet; else raises
    void Close(); //!< drops the rows; a later load or CreateDataSet fills it again

    // Navigation (in the active index order). RecNo is 1-based; 0 on an empty table.
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    int RecNo() const;
    void SetRecNo(int recNo);
    bool Eof() const;
    bool Bof() const;
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    //! Makes the first row (active index order) whose fields match current; returns false and
    //! keeps the current row when none does. keyFields: "A;B"; one value per field.
    bool Locate(std::string_view keyFields, const std::vector<TVariant>& values,
                TLocateOptions options = {});

    // Editing.
    void Edit();
    void Append(); //!< a new empty row at the end of the physical order
    void Insert(); //!< a new empty row (its place in the index follows its keys after Post)
    void Post();
    void Cancel();
    void Delete();

    // Change log: every posted edit, insert or delete is logged while LogChanges is true.
    bool LogChanges = true;
    int ChangeCount() const; //!< rows with pending changes
    void MergeChangeLog();   //!< the current values become the base data; nothing pending
    //! The current row's values become its base data; the other rows keep their changes. In
    //! Browse state only.
    void MergeRecordChange();
    //! Whether the current row has a pending change.
    bool RecordChanged() const;
    void CancelUpdates(); //!< back to the base data

    // Bulk changes: data sources and their links are told nothing until the matching
    // EnableControls, which reports the state (when it changed meanwhile) and one dataSetChanged.
    // Events (AfterScroll, AfterPost, ...) still run.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    //! Reads row recNo (active index order) through the field accessors without moving the
    //! current row and without events, calculated fields computed for that row; used to paint
    //! grids. The table must not change while a scope is alive.
    class TRecordScope
    {
    public:
        TRecordScope(TRecordScope&& other) noexcept;
        ~TRecordScope();
        TRecordScope(const TRecordScope&) = delete;
        TRecordScope& operator=(const TRecordScope&) = delete;
        TRecordScope& operator=(TRecordScope&&) = delete;

    private:
        friend class TClientDataSet;
        TRecordScope(TClientDataSet& dataSet, int previousRow);
        TClientDataSet* m_dataSet;
        int m_previousRow;
    };
    TRecordScope ReadRecord(int recNo);

    //! Value of a column by name, also one the packet held without a declared field, for the
    //! current row. Raises EDatabaseError for an unknown column.
    TVariant ColumnValue(std::string_view column) const;

    // Events.
    Event AfterOpen;
    Event BeforeClose;
    Event AfterClose;
    Event AfterScroll;
    Event BeforePost;
    Event AfterPost;
    Event AfterCancel;
    Event OnCalcFields; //!< runs in state CalcFields; may write calculated fields only

    //! Debug check of the internal invariants (index is a permutation, column lengths agree);
    //! raises EDatabaseError describing the first broken one. For tests.
    void Verify() const;

private:
    friend class TField;
    friend class TDataSource;
    friend class TTableScan;
    struct Storage;

    void checkActive() const;
    void setState(TDataSetState state);
    void postIfEditing();
    void openOn(std::unique_ptr<Storage> storage);
    //! Whether the table takes its fields from each packet it loads.
    bool fieldsFromPacket() const;
    //! LoadFromPacket's work once the rows are read; returns the storage it replaced (null for
    //! a closed table).
    std::unique_ptr<Storage> loadStore(TColumnStore&& store);
    //! Close's work; returns the storage it dropped.
    std::unique_ptr<Storage> closeStorage();
    void moveTo(std::int64_t row, std::size_t pos);
    std::size_t currentPos() const;
    TRecordIndex makeIndex(const TColumnStore& store, std::string_view indexName) const;
    void bindFields();
    void notifyState(bool activeChanged);
    void notifyDataSet();
    void notifyScrolled();
    void notifyRecord(TField* field);

    std::string m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TIndexDef> m_indexDefs;
    std::string m_indexName;
    TDataSetState m_state = TDataSetState::Inactive;
    int m_disableCount = 0;
    std::vector<TDataSource*> m_dataSources;
    std::unique_ptr<Storage> m_storage;
};

//! The raw JSON texts of the elements of a JSON array, e.g. the packets of an array result, each
//! with room for the parser's padding. Raises EDatabaseError when the text is not an array.
std::vector<std::string> SplitJsonArray(TJsonText json);
//! The same for a text that is not needed afterwards: the largest element keeps its buffer.
std::vector<std::string> SplitJsonArray(std::string&& json);

} // namespace platform
