/*
 * Turns a list of field, title and width entries into the read-only columns of both the viewer's
 * grids.
 */
#include "Cli_sup03002_columns.h"

#include "tdbgrid.h"

namespace Cli_sup03002 {

void addViewerColumns(TDBGrid& grid, std::initializer_list<ViewerColumn> columns)
{
    for (const ViewerColumn& c : columns) {
        TColumn& column = grid.AddColumn(c.field);
        column.SetTitle(c.title);
        column.SetWidth(c.width);
        column.SetReadOnly(true);
    }
}

} // namespace Cli_sup03002
