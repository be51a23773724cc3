// Leading columns of a TDBGrid that stay in place while the grid scrolls sideways: a second view
// over the same model, selection and delegate stands at the grid's left edge and shows only those
// columns, scrolled up and down with the grid; the grid's own cells begin beside it, with the
// first column after the frozen ones, so no part of a column hides behind them. Clicks, double
// clicks and title clicks on it act as on the grid, which keeps the focus.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <QPointer>

class QTableView;
class TDBGrid;

class HOST_EXPORT TDBGridFrozenColumns : public QObject
{
    Q_OBJECT
public:
    //! Freezes the first count columns of the grid; the object belongs to the grid.
    TDBGridFrozenColumns(TDBGrid& grid, int count);

    int Count() const { return m_count; }
    //! The view that shows the frozen columns (objectName "<grid>Fixas").
    QTableView& View() const { return *m_view; }
    //! Whether the grid's column (logical index) is one of the frozen ones.
    bool IsFrozen(int column) const;
    //! How far from the left of the grid's viewport the frozen view covers it.
    int CoveredWidth() const;
    //! Keeps the grid's sideways scrolling to the columns after the frozen ones; the grid calls
    //! it each time it has laid itself out.
    void fitScrollRange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncColumns();
    void syncGeometry();
    void syncSortIndicator();
    void alignScrolledPart();

    TDBGrid& m_grid;
    int m_count;
    QPointer<QTableView> m_view; //!< gone first when the grid is destroyed
};
