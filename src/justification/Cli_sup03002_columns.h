// The columns of the viewer's grids, which show records and never edit them.
#pragma once

#include <QString>
#include <initializer_list>

class TDBGrid;

namespace Cli_sup03002 {

//! A grid column: the field it shows, its title and its width in pixels.
struct ViewerColumn
{
    const char* field;
    QString title;
    int width;
};

//! Adds columns to grid in order, each titled, sized and read-only.
void addViewerColumns(TDBGrid& grid, std::initializer_list<ViewerColumn> columns);

} // namespace Cli_sup03002
