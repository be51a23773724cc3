// The column menu of a TDBGrid: the context menu of the column titles lists, beside the grid's
// own entries, the columns a screen lets the user show or hide, each checked while it is shown.
// What the user shows or hides is kept per user in the settings file under
// "gridcolumns/<screen>/<grid>" and put back when the grid is first shown.
#pragma once

#include "hostexport.h"

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class TColumn;
class TDBGrid;

class HOST_EXPORT TDBGridColumnMenu : public QObject
{
    Q_OBJECT
public:
    //! The object belongs to the grid.
    explicit TDBGridColumnMenu(TDBGrid& grid);

    //! Lists a column of the grid in the titles' menu; its entry is named "actColuna<FIELD>".
    QAction* AddOptional(TColumn& column);
    //! The entries of the listed columns, in the order they were listed.
    const QList<QAction*>& Optional() const { return m_optional; }
    //! Runs after the user (or the kept choice, at the first show) has shown or hidden a column.
    std::function<void(TColumn& column, bool visible)> OnToggled;

    //! The column menu of a grid, nullptr when it has none.
    static TDBGridColumnMenu* of(const TDBGrid& grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void keep(const TColumn& column, bool visible) const;

    TDBGrid& m_grid;
    QList<QAction*> m_optional;
    bool m_restored = false;
};
