// Breaks a text into the lines that fit a width, at blanks, and inside a word only when the word
// alone is wider than the width, so that no text is ever cut. Widths are sums of the characters'
// advances, each measured once per wrapper: a report measures tens of thousands of texts, and
// leaving out kerning only ever makes the printed line a little narrower than measured.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>
#include <array>

namespace ReportEngine {

class TTextWrapper
{
public:
    explicit TTextWrapper(const QFont& font);

    QStringList wrap(QStringView text, qreal width);
    //! The number of lines wrap gives, without building them.
    int lineCount(QStringView text, qreal width);
    qreal lineHeight() const { return m_metrics.lineSpacing(); }
    qreal ascent() const { return m_metrics.ascent(); }
    qreal width(QStringView text);
    const QFont& font() const { return m_font; }

private:
    qreal advance(QChar c);
    //! Walks the lines of text; `line` receives each line's first character and length.
    template <class Line> int walk(QStringView text, qreal width, Line&& line);

    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<qreal, 256> m_latin{};
    QHash<char16_t, qreal> m_other;
};

} // namespace ReportEngine
