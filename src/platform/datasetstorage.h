// Internal state of a TClientDataSet, shared by the files that implement the table (fields,
// navigation, editing). Not part of the platform's interface.
#pragma once

#include "clientdataset.h"
#include "columnstore.h"
#include "recordindex.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform {

//! The row a field accessor reads: the edit buffer, a stored row, or nothing.
struct TRowRef
{
    enum Kind
    {
        None,
        Buffer,
        Row
    } kind = None;
    std::uint32_t row = 0;

    bool operator==(const TRowRef&) const = default;
};

//! A pending change of one row: how it changed and, for edits and deletes of base rows, the
//! values it had before (one per column).
struct TRowChange
{
    enum Kind
    {
        Inserted,
        Modified,
        Deleted
    } kind = Inserted;
    std::vector<TVariant> original; //!< empty: the stored values are the original ones
};

struct TClientDataSet::Storage
{
    TColumnStore store;
    std::vector<std::uint8_t> deleted; //!< per stored row
    std::vector<std::uint8_t> shown;   //!< per stored row under a row filter; empty: no filter
    TRecordIndex index;                //!< active index (no keys: row order)
    bool filledByCreate = false;       //!< last filled by CreateDataSet (Open may recreate)
    bool fieldsFromPacket = false;     //!< data fields were taken from the last packet

    // Cursor.
    std::int64_t current = -1; //!< stored row, -1 when the table is empty
    std::size_t cachedPos = 0;
    std::uint64_t cachedVersion = ~std::uint64_t{0};
    bool bof = true;
    bool eof = true;

    // Editing.
    std::vector<TVariant> buffer; //!< one value per column while in Edit or Insert
    std::int64_t rowBeforeInsert = -1;

    // Calculated fields: values of the row last computed, per calculated slot.
    std::vector<TVariant> calc;
    TRowRef calcFor;
    bool calcValid = false;
    TRowRef calcTarget; //!< row being computed while in CalcFields
    TDataSetState stateBeforeCalc = TDataSetState::Browse;

    std::int64_t readRow = -1; //!< row of an active TRecordScope

    std::unordered_map<std::uint32_t, TRowChange> changes;

    // Data-source notifications held back by DisableControls.
    bool notifyPending = false;
    TDataSetState stateAtDisable = TDataSetState::Inactive;

    TRowRef activeRow(const TClientDataSet& ds) const;
    //! Computes the calculated fields of row r unless they are cached.
    void ensureCalc(TClientDataSet& ds, TRowRef r);
    void invalidateCalc() { calcValid = false; }
    //! The rows the index holds: not deleted and shown by the row filter.
    std::vector<std::uint32_t> liveRows() const;
    bool hidden(std::size_t row) const { return row < shown.size() && shown[row] == 0; }
};

} // namespace platform
