/*
 * Measures text and breaks it into lines for one font. wrap and lineCount both run walk and differ
 * only in the callback they give it, so a height computed from lineCount matches the lines wrap
 * builds. Widths reach walk through advance, which takes them from the table filled by the
 * constructor or from a hash that grows as new characters turn up. Measuring can therefore change
 * the object, and concurrent callers need a wrapper each.
 */
#include "textwrapper.h"

namespace ReportEngine {

TTextWrapper::TTextWrapper(const QFont& font) : m_font(font), m_metrics(font)
{
    for (std::size_t c = 0; c < m_latin.size(); ++c) {
        m_latin[c] = m_metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
    }
}

qreal TTextWrapper::advance(QChar c)
{
    if (c.unicode() < m_latin.size()) {
        return m_latin[c.unicode()];
    }
    const auto it = m_other.constFind(c.unicode());
    if (it != m_other.constEnd()) {
        return *it;
    }
    return *m_other.insert(c.unicode(), m_metrics.horizontalAdvance(c));
}

qreal TTextWrapper::width(QStringView text)
{
    qreal w = 0;
    for (QChar c : text) {
        w += advance(c);
    }
    return w;
}

template <class Line> int TTextWrapper::walk(QStringView text, qreal width, Line&& line)
{
    int lines = 0;
    const qsizetype n = text.size();
    qsizetype start = 0; // first character of the line being filled
    qsizetype end = 0;   // end of its last whole word
    qreal used = 0;      // width up to end
    qsizetype i = 0;
    const auto addLine = [&](qsizetype from, qsizetype to) {
        line(from, to - from);
        ++lines;
    };
    // The turn at i == n closes the last line, so an empty text gives one empty line and "a\n"
    // gives two.
    while (i <= n) {
        if (i == n || text[i] == QLatin1Char('\n')) {
            addLine(start, end > start ? end : start);
            start = end = i + 1;
            used = 0;
            ++i;
            continue;
        }
        if (text[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // A word from i to j.
        qsizetype j = i;
        qreal word = 0;
        while (j < n && text[j] != QLatin1Char(' ') && text[j] != QLatin1Char('\n')) {
            word += advance(text[j]);
            ++j;
        }
        // Blanks count only between two words of a line; those at its start or at its end are left
        // out of the line.
        const qreal gap = end > start ? advance(QLatin1Char(' ')) * static_cast<qreal>(i - end) : 0;
        if (end > start && used + gap + word <= width) {
            used += gap + word;
            end = j;
        } else {
            if (end > start) {
                addLine(start, end);
            }
            start = i;
            used = 0;
            // A word wider than the line is cut where it no longer fits, never dropped.
            qsizetype k = i;
            while (word > width && k < j) {
                qreal piece = 0;
                qsizetype m = k;
                // m == k takes one character even if it is too wide, so each cut moves forward at
                // any width. With advances of 3 and a width of 10, a word of eight characters
                // gives two pieces of 3, and the last 2 stay open with used = 6 for the next word.
                while (m < j && (m == k || piece + advance(text[m]) <= width)) {
                    piece += advance(text[m]);
                    ++m;
                }
                if (m == j) {
                    break;
                }
                addLine(k, m);
                word -= piece;
                k = m;
            }
            start = k;
            used = word;
            end = j;
        }
        i = j;
    }
    return lines;
}

QStringList TTextWrapper::wrap(QStringView text, qreal width)
{
    QStringList lines;
    walk(text, width,
         [&](qsizetype from, qsizetype length) { lines << text.mid(from, length).toString(); });
    return lines;
}

int TTextWrapper::lineCount(QStringView text, qreal width)
{
    return walk(text, width, [](qsizetype, qsizetype) {});
}

} // namespace ReportEngine
