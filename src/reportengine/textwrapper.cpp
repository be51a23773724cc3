#include "textwrapper.h"

namespace ReportEngine {

TTextWrapper::TTextWrapper(const QFont& font)
    : m_font(font), m_metrics(font), m_spaceWidth(m_metrics.horizontalAdvance(QLatin1Char(' ')))
{
}

qreal TTextWrapper::wordWidth(const QString& word)
{
    const auto it = m_widths.constFind(word);
    if (it != m_widths.constEnd()) {
        return *it;
    }
    const qreal w = m_metrics.horizontalAdvance(word);
    m_widths.insert(word, w);
    return w;
}

void TTextWrapper::splitWord(const QString& word, qreal width, QStringList& lines)
{
    QString piece;
    for (const QChar c : word) {
        if (!piece.isEmpty() && m_metrics.horizontalAdvance(piece + c) > width) {
            lines << piece;
            piece.clear();
        }
        piece += c;
    }
    if (!piece.isEmpty()) {
        lines << piece;
    }
}

QStringList TTextWrapper::wrap(const QString& text, qreal width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        qreal lineWidth = 0;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qreal w = wordWidth(word);
            if (!line.isEmpty() && lineWidth + m_spaceWidth + w <= width) {
                line += QLatin1Char(' ') + word;
                lineWidth += m_spaceWidth + w;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
            }
            if (w <= width) {
                line = word;
                lineWidth = w;
            } else {
                splitWord(word, width, lines);
                line = lines.takeLast();
                lineWidth = m_metrics.horizontalAdvance(line);
            }
        }
        lines << line;
    }
    return lines;
}

} // namespace ReportEngine
