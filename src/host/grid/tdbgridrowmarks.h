// Rows of a TDBGrid marked for copying and exporting, beside its current row: Ctrl+click marks or
// unmarks a row, Shift+click marks the rows from the current one to the clicked one, Shift+Down
// and Shift+Up stretch the marks from the current row. None of them moves the current row (the
// table's cursor), nor does a right click while rows are marked (the context menu acts on them);
// the marks are the grid's selection, so they are drawn as selected, and they go when the current
// row moves or the rows are reloaded.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <vector>

class TDBGrid;

class HOST_EXPORT TDBGridRowMarks : public QObject
{
    Q_OBJECT
public:
    //! Watches the grid (and its frozen columns' view, when it has them); belongs to the grid.
    explicit TDBGridRowMarks(TDBGrid& grid);

    //! The marked view rows in order; the current row alone when none is marked.
    std::vector<int> Rows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markRange(int from, int to);
    void toggle(int row);
    int currentRow() const;

    TDBGrid& m_grid;
    int m_anchor = -1; //!< where Shift stretches from (the current row when the marks began)
    int m_end = -1;    //!< the far end of the stretched marks
};
