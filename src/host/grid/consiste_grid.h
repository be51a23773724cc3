// The grid utilities of unit Consiste: finding a grid column by field, and putting a picture into
// a grid cell while it is drawn.
#pragma once

#include "hostexport.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <string>

class QPainter;
class TDBGrid;

namespace Consiste {

//! Index in grid.Columns() of the column on fieldName (case-insensitive); -1 when there is none.
HOST_EXPORT int IndiceCol(const TDBGrid& grid, const std::string& fieldName);

//! Draws picture centred in the cell rect on canvas, with transparentColor left out. Called from a
//! draw event: the grid paints the picture again, alone on the cell's background, after the event
//! has finished, so a fill or a text the event writes later does not hide it.
HOST_EXPORT void InsereImagem(TDBGrid& grid, QPainter& canvas, const QRect& rect,
                              const QPixmap& picture, const QColor& transparentColor);

} // namespace Consiste
