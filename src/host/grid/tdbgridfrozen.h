// Leading columns of a TDBGrid that stay in place while the grid scrolls sideways: a second view
// over the same model, selection and delegate lies over the grid's left edge and shows only those
// columns, scrolled up and down with the grid. Sideways the grid scrolls by pixels but stops
// only where a column begins at the frozen view's edge, so no sliver of a column shows beside it.
// Clicks, double clicks and title clicks on it act as on the grid, which keeps the focus.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <QPointer>
#include <vector>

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
    //! Lets the grid's sideways scrolling reach the place where its last column begins at the
    //! frozen view's edge, or shows whole; the grid calls it each time it has laid itself out.
    void fitScrollRange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncColumns();
    void syncGeometry();
    void syncSortIndicator();
    //! The sideways positions where a column begins at the frozen view's edge, ascending.
    std::vector<int> stops() const;
    void snapToStop(int value);

    TDBGrid& m_grid;
    int m_count;
    QPointer<QTableView> m_view; //!< gone first when the grid is destroyed
    int m_sideways = 0;          //!< the last stop, to snap in the direction of a move
    bool m_snapping = false;
};
