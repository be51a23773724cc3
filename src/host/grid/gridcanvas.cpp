/*
 * Expresses cell drawing through the painter's own brush, pen and font. A colour or style set here
 * stays in force for later drawing, while TextRect restores the painter it clipped.
 */
#include "gridcanvas.h"

namespace GridCanvas {

void FillRect(QPainter& canvas, const QRect& rect)
{
    canvas.fillRect(rect, canvas.brush());
}

void TextRect(QPainter& canvas, const QRect& rect, int x, int y, const QString& text)
{
    canvas.save();
    // Intersecting keeps the clip already set, so text cannot spill out of the cell even if rect
    // is larger.
    canvas.setClipRect(rect, Qt::IntersectClip);
    const QRect area(QPoint(x, y), QPoint(rect.right(), rect.bottom()));
    canvas.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    canvas.restore();
}

void SetFontColor(QPainter& canvas, const QColor& color)
{
    canvas.setPen(color);
}

QColor FontColor(const QPainter& canvas)
{
    return canvas.pen().color();
}

void SetFontStyle(QPainter& canvas, TFontStyles styles)
{
    QFont font = canvas.font();
    font.setBold(styles.testFlag(TFontStyle::fsBold));
    font.setItalic(styles.testFlag(TFontStyle::fsItalic));
    font.setUnderline(styles.testFlag(TFontStyle::fsUnderline));
    font.setStrikeOut(styles.testFlag(TFontStyle::fsStrikeOut));
    canvas.setFont(font);
}

} // namespace GridCanvas
