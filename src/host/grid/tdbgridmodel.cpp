/*
 * Shows the records of a dataset as the rows of a Qt table model, with the grid's columns as its
 * columns. recNoOf and rowOf translate between view rows and 1-based record numbers, through
 * m_sort when a sort is set; code that touches a record has to go through them. m_rowCount is a
 * cached count that changes only inside a model reset, so views never see it differ from what they
 * were told. The dataset's notifications at the end either reset the rows or refresh the current
 * one, and those that can move the current record then have the grid follow the table.
 */
#include "tdbgridmodel.h"

#include "errors.h"
#include "errorservice.h"
#include "tdbgrid.h"

using platform::TClientDataSet;
using platform::TDataSetState;

TDBGridModel::TDBGridModel(TDBGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}

TDBGridModel::~TDBGridModel()
{
    if (m_dataSource) {
        m_dataSource->removeLink(this);
    }
}

// The link moves from the old source to the new one inside the reset, and the row count is taken
// only after the switch.
void TDBGridModel::setDataSource(platform::TDataSource* dataSource)
{
    if (dataSource == m_dataSource) {
        return;
    }
    beginResetModel();
    if (m_dataSource) {
        m_dataSource->removeLink(this);
    }
    m_dataSource = dataSource;
    if (m_dataSource) {
        m_dataSource->addLink(this);
    }
    m_rowCount = tableRowCount();
    endResetModel();
}

TClientDataSet* TDBGridModel::dataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

// A missing or closed dataset counts as zero rows, so a result above zero also proves that
// dataSet() is not null.
int TDBGridModel::tableRowCount() const
{
    const TClientDataSet* ds = dataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_grid.Columns().size());
}

// The record being edited or inserted is the dataset's current one, so comparing RecNo is enough.
bool TDBGridModel::isEditedRow(int row) const
{
    const TClientDataSet* ds = dataSet();
    if (!ds) {
        return false;
    }
    const TDataSetState state = ds->State();
    return (state == TDataSetState::Edit || state == TDataSetState::Insert) &&
           ds->RecNo() == recNoOf(row);
}

QString TDBGridModel::cellText(int row, int column, bool editText) const
{
    TClientDataSet* ds = dataSet();
    const TColumn& col = *m_grid.Columns()[static_cast<size_t>(column)];
    platform::TField* field = col.Field();
    if (!ds || !field || !ds->Active()) {
        return {};
    }
    auto read = [&] {
        return QString::fromStdString(editText ? field->EditText() : field->DisplayText());
    };
    try {
        // The row in edit is read straight from the field, which holds the values typed so far;
        // m_scopedRow is read the same way. Other rows need ReadRecord first, and its result is
        // kept in a local so that it lives until read() has returned.
        if (row == m_scopedRow || isEditedRow(row)) {
            return read();
        }
        auto scope = ds->ReadRecord(recNoOf(row));
        return read();
    } catch (const platform::EPlatformError&) {
        // A row that cannot be read (a text handler that fails) paints empty rather than
        // breaking the paint of the whole grid.
        return {};
    }
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const
{
    // Checks the column against the grid's live list, since an index may have been made before the
    // columns changed.
    if (!index.isValid() || index.row() >= m_rowCount ||
        index.column() >= static_cast<int>(m_grid.Columns().size())) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column(), false);
    case Qt::EditRole:
        return cellText(index.row(), index.column(), true);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            m_grid.Columns()[static_cast<size_t>(index.column())]->Alignment());
    default:
        return {};
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers fall to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(m_grid.Columns().size())) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const TColumn& col = *m_grid.Columns()[static_cast<size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return col.Title();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.TitleAlignment());
    case Qt::ToolTipRole:
        return col.TitleHint().isEmpty() ? QVariant() : QVariant(col.TitleHint());
    default:
        return {};
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TColumn& col = *m_grid.Columns()[static_cast<size_t>(index.column())];
    const platform::TField* field = col.Field();
    // Only the grid's selected column is editable, and dgRowSelect rules out editing even when
    // dgEditing is set.
    const bool editable = m_grid.Options().testFlag(TDBGridOption::dgEditing) &&
                          !m_grid.Options().testFlag(TDBGridOption::dgRowSelect) &&
                          index.column() == m_grid.SelectedIndex() && !col.ReadOnly() && field &&
                          !field->ReadOnly;
    if (editable) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    TClientDataSet* ds = dataSet();
    platform::TField* field = m_grid.Columns()[static_cast<size_t>(index.column())]->Field();
    // SetText writes to the current record, so text for a row that is not current is refused
    // rather than stored in the wrong record.
    if (!ds || !field || ds->RecNo() != recNoOf(index.row())) {
        return false;
    }
    const std::string text = value.toString().toStdString();
    if (ds->State() == TDataSetState::Browse) {
        if (text == field->EditText()) {
            return false; // nothing typed: no reason to start an edit
        }
        // In Browse state typing may start an edit only when the data source has AutoEdit; if the
        // dataset is already in Edit or Insert this check is skipped.
        if (!m_dataSource->AutoEdit) {
            return false;
        }
        ds->Edit();
    }
    try {
        // Text the field rejects raises; the message goes to MensErro and the exception travels no
        // further into Qt's code.
        field->SetText(text);
    } catch (const platform::EPlatformError& e) {
        MensErro(QString::fromUtf8(e.what()));
    }
    return true;
}

// If the first sorted row holds position 2, row 0 gives RecNo 3. Without a sort, or for a row
// outside it, the answer is row + 1, so row 4 gives 5.
int TDBGridModel::recNoOf(int row) const
{
    if (m_sort.empty() || row < 0 || static_cast<std::size_t>(row) >= m_sort.size()) {
        return row + 1;
    }
    return static_cast<int>(m_sort.positionAt(static_cast<std::size_t>(row))) + 1;
}

// The inverse of recNoOf: in the same example RecNo 3 gives row 0. RecNo 0 falls through to -1,
// which is no row.
int TDBGridModel::rowOf(int recNo) const
{
    if (m_sort.empty() || recNo < 1 || static_cast<std::size_t>(recNo) > m_sort.size()) {
        return recNo - 1;
    }
    return static_cast<int>(m_sort.sortedRowOf(static_cast<std::size_t>(recNo - 1)));
}

// The order needs one entry per row; one of another size is dropped before the reset ends. The
// current record may now be on another row, hence followTable.
void TDBGridModel::setSortOrder(platform::TSortIndex order)
{
    beginResetModel();
    m_sort = std::move(order);
    dropSortIfStale();
    endResetModel();
    m_grid.followTable();
}

// Compares sizes only: an order of 10 entries is dropped once there are 11 rows, while edited
// values leave it in place. Both callers are inside a model reset, so sortDropped handlers run
// before endResetModel.
void TDBGridModel::dropSortIfStale()
{
    if (!m_sort.empty() && m_sort.size() != static_cast<std::size_t>(m_rowCount)) {
        m_sort = {};
        emit sortDropped();
    }
}

void TDBGridModel::columnsReset()
{
    beginResetModel();
    endResetModel();
}

void TDBGridModel::resetIfCountChanged()
{
    const TClientDataSet* ds = dataSet();
    const int count = tableRowCount();
    if (count != m_rowCount) {
        resetRows(true);
        // With the count unchanged only the current row is announced, which spares the views a
        // reset and the loss of selection that comes with it.
        m_grid.followTable();
    } else if (count > 0 && ds->RecNo() > 0) {
        const int row = rowOf(ds->RecNo());
        emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
    }
}

void TDBGridModel::resetRows(bool keepSort)
{
    // Stays set until after endResetModel, so it also covers handlers of the reset's signals and
    // of sortDropped.
    m_resetting = true;
    beginResetModel();
    m_rowCount = tableRowCount();
    // Once the sort is emptied here, dropSortIfStale finds nothing to do, so sortDropped is
    // emitted at most once per reset.
    if (!keepSort && !m_sort.empty()) {
        m_sort = {};
        emit sortDropped();
    }
    dropSortIfStale();
    endResetModel();
    m_resetting = false;
}

// Opening or closing drops the sort even if the row count happens to match, because its positions
// refer to the earlier rows.
void TDBGridModel::activeChanged()
{
    resetRows(false);
    m_grid.columnLayoutChanged();
    m_grid.followTable();
}

// Keeps the sort as long as the row count still matches its size.
void TDBGridModel::dataSetChanged()
{
    resetRows(true);
    m_grid.followTable();
}

void TDBGridModel::dataSetScrolled()
{
    resetIfCountChanged();
    // Needed here because resetIfCountChanged follows the table only when the count changed, and a
    // plain scroll leaves it the same.
    m_grid.followTable();
}

// The field is ignored: the current row is refreshed across all its columns.
void TDBGridModel::recordChanged(platform::TField*)
{
    resetIfCountChanged();
}

void TDBGridModel::stateChanged()
{
    resetIfCountChanged();
}
