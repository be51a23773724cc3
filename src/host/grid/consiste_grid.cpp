/*
 * Looks up grid columns by field and draws colour-keyed pictures in cells, also handing the masked
 * picture to the grid.
 */
#include "consiste_grid.h"

#include "tdbgrid.h"

#include <QBitmap>
#include <QPainter>

namespace Consiste {

int IndiceCol(const TDBGrid& grid, const std::string& fieldName)
{
    return grid.IndexOfColumn(grid.ColumnByField(fieldName));
}

void InsereImagem(TDBGrid& grid, QPainter& canvas, const QRect& rect, const QPixmap& picture,
                  const QColor& transparentColor)
{
    if (picture.isNull()) {
        return;
    }
    // The mask goes on a copy, so the caller's picture keeps its own.
    QPixmap masked = picture;
    masked.setMask(picture.createMaskFromColor(transparentColor, Qt::MaskInColor));
    const QSize size = masked.deviceIndependentSize().toSize();
    // For a 20-pixel cell starting at 0, center() is 9; a 16-pixel picture starts at 9 - 8 + 1 =
    // 2.
    const QPoint topLeft(rect.center().x() - size.width() / 2 + 1,
                         rect.center().y() - size.height() / 2 + 1);
    canvas.drawPixmap(topLeft, masked);
    grid.setCellPicture(rect, masked);
}

} // namespace Consiste
