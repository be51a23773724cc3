/*
 * Builds the fonts of printed pages and draws the foot of each page, measuring through the
 * caller's wrapper so that the right-hand text ends exactly at the margin.
 */
#include "reportstyle.h"

#include "format.h"

namespace ReportEngine {

QFont ReportFont(qreal size, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Sizes are page units, so kTextSize gives 80 pixels, 8 pt; a fraction is cut off.
    font.setPixelSize(static_cast<int>(size));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void PaintPageFooter(QPainter& painter, const QSizeF& paper, qreal margin, qreal padding,
                     TTextWrapper& text, platform::TDateTime printedAt, int index, int count)
{
    // Top of the text line; drawText takes a baseline, hence the ascent added below, while the
    // rule lies padding above.
    const qreal y = paper.height() - margin - text.lineHeight();
    painter.setPen(QPen(kRule, 4));
    painter.drawLine(QPointF(margin, y - padding), QPointF(paper.width() - margin, y - padding));
    painter.setPen(Qt::black);
    painter.setFont(text.font());
    const QString printed = QStringLiteral("Impresso em %1")
                                .arg(QString::fromStdString(platform::FormatDateTime(
                                    "dd/mm/yyyy \"às\" hh:nn", printedAt)));
    painter.drawText(QPointF(margin, y + text.ascent()), printed);
    const QString page = QStringLiteral("Página %1 de %2").arg(index + 1).arg(count);
    painter.drawText(QPointF(paper.width() - margin - text.width(page), y + text.ascent()), page);
}

} // namespace ReportEngine
