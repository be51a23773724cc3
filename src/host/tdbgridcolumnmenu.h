// The column menu of a TDBGrid: a right click on the column titles lists the columns a screen
// lets the user show or hide, each with a check mark; choosing one toggles it.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <functional>
#include <vector>

class QMenu;
class TColumn;
class TDBGrid;

class HOST_EXPORT TDBGridColumnMenu : public QObject
{
    Q_OBJECT
public:
    //! The object belongs to the grid.
    explicit TDBGridColumnMenu(TDBGrid& grid);

    //! Lists a column of the grid in the menu.
    void AddOptional(TColumn& column);
    //! Runs after the user has shown or hidden a column.
    std::function<void(TColumn& column, bool visible)> OnToggled;

    //! The menu as the next right click shows it (objectName "mnuColunas"); the caller owns it.
    QMenu* BuildMenu();

private:
    TDBGrid& m_grid;
    std::vector<TColumn*> m_columns;
};
