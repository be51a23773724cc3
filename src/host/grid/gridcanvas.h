// The cell canvas operations that a grid's draw event uses, on the QPainter the grid passes in:
// the painter's brush is the cell's background, its pen the text colour and its font the cell's
// font, as the grid chose them for the cell; the painter is clipped to the cell.
#pragma once

#include "hostexport.h"

#include <QColor>
#include <QFlags>
#include <QPainter>
#include <QRect>
#include <QString>

namespace GridCanvas {

enum class TFontStyle
{
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

//! Fills rect with the canvas's current brush (the background the grid chose for the cell).
HOST_EXPORT void FillRect(QPainter& canvas, const QRect& rect);
//! Writes text with its top-left corner at (x, y), clipped to rect, in the current font and pen.
HOST_EXPORT void TextRect(QPainter& canvas, const QRect& rect, int x, int y, const QString& text);
HOST_EXPORT void SetFontColor(QPainter& canvas, const QColor& color);
HOST_EXPORT QColor FontColor(const QPainter& canvas);
//! Replaces the font style: exactly the given styles, the others off.
HOST_EXPORT void SetFontStyle(QPainter& canvas, TFontStyles styles);

} // namespace GridCanvas
