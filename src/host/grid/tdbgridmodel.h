// The item model behind TDBGrid: one row per table row in the active index order, one column per
// grid column. Cells are read through TClientDataSet::ReadRecord when they are asked for, so a
// table of any size costs only the rows that are painted.
#pragma once

#include "clientdataset.h"
#include "hostexport.h"
#include "sortindex.h"

#include <QAbstractTableModel>

class TDBGrid;

class HOST_EXPORT TDBGridModel : public QAbstractTableModel, private platform::TDataLink
{
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid& grid);
    ~TDBGridModel() override;

    void setDataSource(platform::TDataSource* dataSource);
    platform::TClientDataSet* dataSet() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    //! Writes an edited text through the field's SetText, putting the table into Edit state
    //! first when the data source allows it. A text the field refuses is reported with MensErro.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    //! A sort order was dropped because the rows changed under it.
    void sortDropped();

public:
    //! Whether row (0-based) is the table's current row while it is being edited or inserted:
    //! such a row is read from the edit buffer, never through ReadRecord.
    bool isEditedRow(int row) const;
    //! Tells the model that the caller holds a ReadRecord scope on row, so that data() reads the
    //! fields directly; -1 when no scope is held.
    void setScopedRow(int row) { m_scopedRow = row; }
    //! Rebuilds the columns (the grid's column list changed).
    void columnsReset();
    //! While the rows are rebuilt, the view may pick a current cell of its own (an open editor
    //! closes and the focus falls on the first cell): that is no move of the table's row.
    bool isResetting() const { return m_resetting; }

    //! The table's RecNo shown at a view row (0-based), and the view row of a RecNo: the same
    //! place unless a sort order is set (tdbgridsort.h).
    int recNoOf(int row) const;
    int rowOf(int recNo) const;
    //! Shows the rows in a sort order over the table's active index (empty: index order). Opening,
    //! closing or reloading the table, or a change of its row count, drops it.
    void setSortOrder(platform::TSortIndex order);
    bool sorted() const { return !m_sort.empty(); }

private:
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled() override;
    void recordChanged(platform::TField* field) override;
    void stateChanged() override;

    //! The rows of the linked table; 0 while none is linked or it is closed.
    int tableRowCount() const;
    QString cellText(int row, int column, bool editText) const;
    void resetIfCountChanged();
    void dropSortIfStale();
    //! Rebuilds the rows; a sort order stays when keepSort and the row count allows.
    void resetRows(bool keepSort);

    TDBGrid& m_grid;
    platform::TDataSource* m_dataSource = nullptr;
    int m_rowCount = 0;
    int m_scopedRow = -1;
    platform::TSortIndex m_sort;
    bool m_resetting = false;
};
