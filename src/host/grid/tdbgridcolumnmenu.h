// The column menu of a TDBGrid: the context menu of the column titles lists, beside the grid's
// own entries, the columns a screen lets the user show or hide, each checked while it is shown.
#pragma once

#include "hostexport.h"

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
    //! Runs after the user has shown or hidden a column.
    std::function<void(TColumn& column, bool visible)> OnToggled;

private:
    TDBGrid& m_grid;
};
