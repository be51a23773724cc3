/*
 * Presents the records of a platform dataset as a flat Qt table whose columns are the grid's own
 * TColumn objects. Reads go through cellText, which opens a record scope for rows other than the
 * one being edited; writes go through setData, which accepts only the current record. The row
 * count is cached in m_rowCount and changes only inside a model reset, so views see a stable count
 * between resets. Dataset notifications arrive through the link to the data source and end in a
 * reset or a refresh of the current row, after which the grid may be told to follow the table.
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
    // The data source keeps this model as a link, so it must be unlinked before it dies or later
    // notifications would reach a destroyed object.
    if (m_dataSource) {
        m_dataSource->removeLink(this);
    }
}

// Passing null detaches the model and leaves it with no rows. The whole exchange happens inside a
// reset, so views drop indexes that belonged to the old source.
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
    // Taken before endResetModel, because views ask for rowCount as soon as the reset ends.
    m_rowCount = tableRowCount();
    endResetModel();
}

TClientDataSet* TDBGridModel::dataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

// The live count, 0 while there is no dataset or it is closed; m_rowCount holds the last one
// announced to the views.
int TDBGridModel::tableRowCount() const
{
    const TClientDataSet* ds = dataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_rowCount;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_grid.Columns().size());
}

// Rows count from 0 and RecNo from 1, so row 4 is the edited one when RecNo is 5 and the state is
// Edit or Insert.
bool TDBGridModel::isEditedRow(int row) const
{
    const TClientDataSet* ds = dataSet();
    if (!ds) {
        return false;
    }
    const TDataSetState state = ds->State();
    return (state == TDataSetState::Edit || state == TDataSetState::Insert) &&
           ds->RecNo() == row + 1;
}

QString TDBGridModel::cellText(int row, int column, bool editText) const
{
    TClientDataSet* ds = dataSet();
    const TColumn& col = *m_grid.Columns()[static_cast<size_t>(column)];
    platform::TField* field = col.Field();
    if (!ds || !field || !ds->Active()) {
        return {};
    }
    // Captures by reference and reads at the moment of the call, so the same lambda serves with or
    // without a record scope open.
    auto read = [&] {
        return QString::fromStdString(editText ? field->EditText() : field->DisplayText());
    };
    try {
        // For these rows the field is read as it stands, without opening a record scope; for the
        // edited row that is the record now being changed.
        if (row == m_scopedRow || isEditedRow(row)) {
            return read();
        }
        // The scope object has to live until read() has returned its text; it ends on leaving the
        // block, also when reading throws.
        auto scope = ds->ReadRecord(row + 1);
        return read();
    } catch (const platform::EPlatformError&) {
        // A row that cannot be read (a text handler that fails) paints empty rather than
        // breaking the paint of the whole grid.
        return {};
    }
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const
{
    // The columns are read live from the grid, so the index is checked against the present count
    // before Columns() is subscripted.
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
    default:
        return {};
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const
{
    // The row is not examined here: a cell in the selected column is editable in any row, and
    // setData is what restricts writing to the current record.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TColumn& col = *m_grid.Columns()[static_cast<size_t>(index.column())];
    const platform::TField* field = col.Field();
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
    // The rules for editing live in flags(), so a write is refused wherever the cell would not
    // open an editor.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    TClientDataSet* ds = dataSet();
    platform::TField* field = m_grid.Columns()[static_cast<size_t>(index.column())]->Field();
    // The field writes to the current record, so row 2 is accepted only while RecNo is 3;
    // otherwise the text would land in another record.
    if (!ds || !field || ds->RecNo() != index.row() + 1) {
        return false;
    }
    const std::string text = value.toString().toStdString();
    // Only Browse needs a transition to editing. A dataset already in Edit or Insert takes the
    // text directly, even when it is unchanged.
    if (ds->State() == TDataSetState::Browse) {
        if (text == field->EditText()) {
            return false; // nothing typed: no reason to start an edit
        }
        if (!m_dataSource->AutoEdit) {
            return false;
        }
        ds->Edit();
    }
    try {
        field->SetText(text);
    } catch (const platform::EPlatformError& e) {
        // Text refused by the field is reported here, so the exception does not travel up through
        // the Qt view that called setData. The result is still true.
        MensErro(QString::fromUtf8(e.what()));
    }
    return true;
}

// The columns belong to the grid and are not stored here; an empty reset is enough to make views
// ask again for columns, headers and cells.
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
        resetRows();
        // After a reset the grid has to find the current record again; with an equal count the
        // rows stay and no such step is taken here.
        m_grid.followTable();
    } else if (count > 0 && ds->RecNo() > 0) {
        // Refreshes the current record's row only: RecNo 3 gives row 2, from column 0 to the last.
        // A count above 0 implies that ds is not null.
        emit dataChanged(index(ds->RecNo() - 1, 0),
                         index(ds->RecNo() - 1, std::max(0, columnCount() - 1)));
    }
}

void TDBGridModel::resetRows()
{
    // The flag covers the whole reset, including the slots that run directly from its begin and
    // end signals.
    m_resetting = true;
    beginResetModel();
    m_rowCount = tableRowCount();
    endResetModel();
    m_resetting = false;
}

void TDBGridModel::activeChanged()
{
    resetRows();
    // The rows are renewed first and the grid follows the table last, when both the row count and
    // the column layout are up to date.
    m_grid.columnLayoutChanged();
    m_grid.followTable();
}

void TDBGridModel::dataSetChanged()
{
    resetRows();
    m_grid.followTable();
}

void TDBGridModel::dataSetScrolled()
{
    resetIfCountChanged();
    // Needed even after the call above, which leaves the grid's position alone when the count is
    // unchanged.
    m_grid.followTable();
}

void TDBGridModel::recordChanged(platform::TField*)
{
    // Whichever field changed, the whole current row is refreshed.
    resetIfCountChanged();
}

void TDBGridModel::stateChanged()
{
    // Without a new count the current row is still refreshed, because isEditedRow may now answer
    // differently and change how its cells are read.
    resetIfCountChanged();
}
