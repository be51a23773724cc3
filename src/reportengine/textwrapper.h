// Breaks a text into the lines that fit a width, at blanks, and inside a word only when the word
// alone is wider than the width, so that no text is ever cut. Word widths are measured once per
// wrapper: a report repeats its words many times.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>

namespace ReportEngine {

class TTextWrapper
{
public:
    explicit TTextWrapper(const QFont& font);

    QStringList wrap(const QString& text, qreal width);
    qreal lineHeight() const { return m_metrics.lineSpacing(); }
    qreal ascent() const { return m_metrics.ascent(); }
    qreal width(const QString& text) const { return m_metrics.horizontalAdvance(text); }
    const QFont& font() const { return m_font; }

private:
    qreal wordWidth(const QString& word);
    //! Appends the pieces of a word wider than `width`, each as wide as fits.
    void splitWord(const QString& word, qreal width, QStringList& lines);

    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_spaceWidth;
    QHash<QString, qreal> m_widths;
};

} // namespace ReportEngine
