// Tooltips of a TDBGrid's data cells that a screen computes from the row under the mouse: while
// the provider runs, the table's field accessors read that row (as in the draw event). A cell for
// which the provider has no text keeps the grid's own tooltip.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <functional>

class TColumn;
class TDBGrid;

class HOST_EXPORT TDBGridCellTips : public QObject
{
    Q_OBJECT
public:
    using Provider = std::function<QString(TDBGrid& grid, TColumn& column)>;

    //! Installs itself on the grid's viewport; the object belongs to the grid.
    TDBGridCellTips(TDBGrid& grid, Provider provider);

    //! The text of the cell at a view row and column, as the tooltip would show it.
    QString textAt(int row, int column) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDBGrid& m_grid;
    Provider m_provider;
};
