/*
 * Turns the current view of a grid into pages and paints them on demand. The constructor does the
 * whole layout once: it notes the record numbers in the order shown, collects the columns, fits
 * them to the paper and derives the page count from fixed heights. Painting then changes none of
 * these figures. Cell texts are not stored: for each row the record is read again from the data
 * set, and the cells are taken from whichever record is being read. The columns point into the
 * grid, its fields and the copied view options, so the grid and its data set must outlive the
 * document.
 */
#include "gridreport.h"

#include "clientdataset.h"
#include "hostclock.h"
#include "reportstyle.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"

#include <QHeaderView>
#include <algorithm>

namespace ReportEngine {

namespace {

const QColor kMarkShade(198, 239, 206);
const QColor kMarkText(0, 97, 0);
const QColor kHeadShade(0xE8, 0xEE, 0xF6);
//! Rows whose texts set the columns' widths.
constexpr int kMeasuredRows = 300;
constexpr qreal kNarrowestTextMm = 20;
// Only a text column wider than this may be cut; kNarrowestTextMm is the lowest common width the
// cut may go down to.
constexpr qreal kShrinkingFromMm = 20;
constexpr qreal kSmallestText = 50; //!< 5 pt

} // namespace

TGridReportDocument::TGridReportDocument(TDBGrid& grid, const TGridExportOptions& view,
                                         TCellMark mark)
    : m_view(view), m_mark(std::move(mark)), m_table(grid.model().dataSet()),
      m_printedAt(HostClock::Now()), m_text(ReportFont(kTextSize, false)),
      m_bold(ReportFont(kTextSize, true)), m_title(ReportFont(kTitleSize, true))
{
    // The paper is turned into the units used by all later measures; beginPage maps them to the
    // device.
    const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
    m_paper = QSizeF(mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
    m_margin = kMarginMm * kUnitsPerMm;
    m_padding = kTextSize * 0.2;

    const TDBGridModel& model = grid.model();
    // Without an open data set the report has no rows, so the code that reads through m_table is
    // not reached.
    const int shown = m_table && m_table->Active() ? model.rowCount() : 0;
    m_recNos.reserve(static_cast<std::size_t>(shown));
    for (int row = 0; row < shown; ++row)
        m_recNos.push_back(model.recNoOf(row));

    for (const auto& [label, value] : m_view.header)
        m_headerLines << label + QStringLiteral(": ") + value;
    if (const TDBGridSort* sort = TDBGridSort::of(grid);
        sort && sort->SortDirection() != TDBGridSort::Direction::None && sort->SortColumn() >= 0)
        m_headerLines
            << QStringLiteral("Ordenação: %1 (%2)")
                   .arg(grid.Columns()[static_cast<std::size_t>(sort->SortColumn())]->Title(),
                        sort->SortDirection() == TDBGridSort::Direction::Ascending
                            ? QStringLiteral("crescente")
                            : QStringLiteral("decrescente"));
    // The order matters: fitColumns needs the columns and the record numbers, and it may replace
    // m_text, m_bold and m_padding and raise m_headLines. The heights below must be computed from
    // the final values.
    buildColumns(grid);
    fitColumns();

    const qreal full = m_paper.width() - 2 * m_margin;
    // This sum must mirror paintHeader step by step: title, wrapped header lines, a gap of two
    // paddings, then the shaded band of column heads with one padding above and one below. A
    // change in one place without the other makes the heads and the rows overlap or drift apart.
    qreal y = m_margin + m_title.lineHeight();
    for (const QString& line : m_headerLines)
        y += static_cast<qreal>(m_text.lineCount(line, full)) * m_text.lineHeight();
    m_headerBottom = y + 2 * m_padding + m_headLines * m_bold.lineHeight() + 2 * m_padding;
    m_rowHeight = m_text.lineHeight() + 2 * m_padding;
    // Keeps one text line and two paddings free above the bottom margin for the footer.
    const qreal bodyBottom = m_paper.height() - m_margin - m_text.lineHeight() - 2 * m_padding;
    // At least one row goes on a page even when a tall header leaves no room, which also keeps the
    // division below from dividing by zero.
    m_rowsPerPage = std::max(1, static_cast<int>((bodyBottom - m_headerBottom) / m_rowHeight));
    // Rounds up: 41 rows at 20 a page give (41 + 19) / 20 = 3 pages. No rows would give 0, so the
    // minimum of 1 leaves a page for the "no items" note.
    m_pageCount = std::max(1, (rowCount() + m_rowsPerPage - 1) / m_rowsPerPage);
}

QPageLayout TGridReportDocument::pageLayout() const
{
    // A comparison is wide: the columns of a grid on a wide screen.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

void TGridReportDocument::beginPage(QPainter& painter) const
{
    const qreal scale = painter.device()->width() / m_paper.width();
    // Any earlier transform is dropped first, so that calling this for every page does not
    // multiply the scales.
    painter.resetTransform();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

void TGridReportDocument::buildColumns(TDBGrid& grid)
{
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < static_cast<int>(grid.Columns().size()); ++visual) {
        // The user may have dragged columns, so the screen position is translated to the column's
        // own index before Columns() is used.
        const int c = header->logicalIndex(visual);
        if (c < 0 || grid.isColumnHidden(c))
            continue;
        const TColumn& column = *grid.Columns()[static_cast<std::size_t>(c)];
        Column out;
        out.grid = &column;
        out.field = column.Field();
        out.title = column.Title();
        out.alignment = column.Alignment();
        const auto words = m_view.fieldTexts.find(column.FieldName());
        // Points into m_view, the document's own copy, whose map must therefore stay unchanged
        // after this.
        out.words = words == m_view.fieldTexts.end() ? nullptr : &words->second;
        // A first choice only: left or centred strings, and columns without a field. Numbers and
        // dates are left out because a cut value would mislead; fitColumns later drops the narrow
        // ones too.
        out.shrinks = !(out.alignment & Qt::AlignRight) &&
                      (!out.field || out.field->DataType() == platform::TFieldType::String);
        m_columns.push_back(out);
    }
    // Extra columns come after the grid's own. They keep shrinks false, and having no grid column
    // they are never marked.
    for (const TGridExtraColumn& extra : m_view.extraColumns) {
        Column out;
        out.extra = &extra;
        out.title = extra.title;
        out.alignment = Qt::AlignLeft;
        m_columns.push_back(out);
    }
}

void TGridReportDocument::fitColumns()
{
    // Each column as wide as the longest word of its head and the texts of the first rows (a
    // grid of any size is measured in the same time); the heads wrap.
    for (Column& c : m_columns) {
        qreal need = 0;
        for (const QString& word : c.title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            need = std::max(need, m_bold.width(word));
        c.width = need;
        // Already includes the padding, while width gets its own only after the rows are measured.
        c.least = need + 2 * m_padding;
    }
    const int sample = std::min(rowCount(), kMeasuredRows);
    for (int row = 0; row < sample; ++row) {
        // cellText takes no row: it reads the record made current here, so the scope must stay
        // alive while the cells are measured.
        const auto scope = m_table->ReadRecord(m_recNos[static_cast<std::size_t>(row)]);
        for (Column& c : m_columns)
            c.width = std::max(c.width, m_bold.width(cellText(c))); // a marked cell is bold
    }
    qreal fixed = 0;
    qreal shrinking = 0;
    for (Column& c : m_columns) {
        c.width += 2 * m_padding;
        // Codes and short texts are never cut.
        c.shrinks = c.shrinks && c.width > kShrinkingFromMm * kUnitsPerMm;
        (c.shrinks ? shrinking : fixed) += c.width;
    }
    // Too wide for the paper: the longest texts give way first, all cut to one width (never
    // below the longest word of their head nor kNarrowestTextMm), so that short names stay
    // whole; then the type gets smaller, down to 5 pt; what is still too wide is narrowed alike.
    const qreal printable = m_paper.width() - 2 * m_margin;
    // A column that may shrink is cut to the cap but not below its head's longest word; the others
    // ignore the cap.
    auto widthAt = [](const Column& c, qreal cap) {
        return c.shrinks ? std::max(c.least, std::min(c.width, cap)) : c.width;
    };
    auto totalAt = [&](qreal cap) {
        qreal total = 0;
        for (const Column& c : m_columns)
            total += widthAt(c, cap);
        return total;
    };
    qreal low = kNarrowestTextMm * kUnitsPerMm;
    // No column is wider than this starting cap, so it cuts nothing when everything fits.
    qreal cap = std::max(low, fixed + shrinking);
    if (totalAt(cap) > printable && totalAt(low) < printable) {
        // Halves the gap while the total at low fits and the total at high does not, and ends
        // within one unit. With 1000 units of paper, 400 of them fixed, and texts of 500 and 200,
        // the cap settles at about 400: the long text is cut and the short one stays whole.
        for (qreal high = cap; high - low > 1;) {
            const qreal middle = (low + high) / 2;
            (totalAt(middle) > printable ? high : low) = middle;
        }
        cap = low;
    } else if (totalAt(cap) > printable) {
        // Even the narrowest cap does not leave room to spare, so the type size and the final
        // narrowing below do the rest.
        cap = low;
    }
    const qreal total = totalAt(cap);
    // A total of 1250 on 1000 printable units gives 0.8, unless that would take the type below
    // kSmallestText. The type is never enlarged to fill the paper.
    const qreal typeScale = std::clamp(printable / total, kSmallestText / kTextSize, 1.0);
    if (typeScale < 1.0) {
        m_text = TTextWrapper(ReportFont(kTextSize * typeScale, false));
        m_bold = TTextWrapper(ReportFont(kTextSize * typeScale, true));
        m_padding *= typeScale;
    }
    // Stays at 1 unless the type size stopped at its lower limit. If that limit were 0.625, a
    // total of 2000 on 1000 units would become 1250, and the remaining factor 0.8 brings it to
    // 1000.
    const qreal rest = std::min(1.0, printable / (total * typeScale));
    qreal x = m_margin;
    for (Column& c : m_columns) {
        c.width = widthAt(c, cap) * typeScale * rest;
        c.x = x;
        x += c.width;
        // Counted with the final font and width, the same ones paintHeader wraps with, so the band
        // is high enough for the tallest head.
        m_headLines = std::max(
            m_headLines, static_cast<int>(m_bold.lineCount(c.title, c.width - 2 * m_padding)));
    }
}

QString TGridReportDocument::cellText(const Column& column) const
{
    if (column.extra)
        return column.extra->value();
    if (!column.field)
        return {};
    // A null field gives an empty text without calling the screen's function, which therefore need
    // not handle nulls.
    if (column.words)
        return column.field->IsNull() ? QString() : (*column.words)(*column.field);
    return QString::fromStdString(column.field->DisplayText());
}

// Drops characters from the end until the rest and the ellipsis fit together. Where not even one
// character fits, the ellipsis alone is returned.
QString TGridReportDocument::fitted(TTextWrapper& font, const QString& text, qreal width) const
{
    if (font.width(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    QString cut = text;
    while (!cut.isEmpty() && font.width(cut) + font.width(ellipsis) > width)
        cut.chop(1);
    return cut + ellipsis;
}

void TGridReportDocument::paintHeader(QPainter& painter) const
{
    painter.setPen(Qt::black);
    painter.setFont(m_title.font());
    qreal y = m_margin;
    painter.drawText(QPointF(m_margin, y + m_title.ascent()), m_view.title);
    y += m_title.lineHeight();
    painter.setFont(m_text.font());
    const qreal full = m_paper.width() - 2 * m_margin;
    for (const QString& text : m_headerLines) {
        for (const QString& line : m_text.wrap(text, full)) {
            painter.drawText(QPointF(m_margin, y + m_text.ascent()), line);
            y += m_text.lineHeight();
        }
    }
    y += 2 * m_padding;
    painter.fillRect(QRectF(m_margin, y, full, m_headerBottom - y), kHeadShade);
    painter.setFont(m_bold.font());
    for (const Column& c : m_columns) {
        qreal ly = y + m_padding;
        for (const QString& line : m_bold.wrap(c.title, c.width - 2 * m_padding)) {
            // Wrapping breaks between words, so a single word can still be wider than a narrowed
            // column and is cut here.
            const QString text = fitted(m_bold, line, c.width - 2 * m_padding);
            const qreal x = c.alignment & Qt::AlignRight
                                ? c.x + c.width - m_padding - m_bold.width(text)
                                : c.x + m_padding;
            painter.drawText(QPointF(x, ly + m_bold.ascent()), text);
            ly += m_bold.lineHeight();
        }
    }
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(QPointF(m_margin, m_headerBottom), QPointF(m_margin + full, m_headerBottom));
}

void TGridReportDocument::paintRow(QPainter& painter, qreal y) const
{
    for (const Column& c : m_columns) {
        // The mark function is optional, and it is asked while paintPage holds the row's record
        // open.
        const bool marked = c.grid && m_mark && m_mark(*c.grid);
        // The same font must measure, cut and draw the text; bold is wider, which is why
        // fitColumns measured with it.
        TTextWrapper& font = marked ? m_bold : m_text;
        if (marked)
            painter.fillRect(QRectF(c.x, y, c.width, m_rowHeight), kMarkShade);
        painter.setPen(marked ? kMarkText : QColor(Qt::black));
        painter.setFont(font.font());
        const QString text = fitted(font, cellText(c), c.width - 2 * m_padding);
        qreal x = c.x + m_padding;
        if (c.alignment & Qt::AlignRight)
            x = c.x + c.width - m_padding - font.width(text);
        else if (c.alignment & Qt::AlignHCenter)
            x = c.x + (c.width - font.width(text)) / 2;
        painter.drawText(QPointF(x, y + m_padding + font.ascent()), text);
    }
    painter.setPen(QPen(kRule, 2));
    painter.drawLine(QPointF(m_margin, y + m_rowHeight),
                     QPointF(m_paper.width() - m_margin, y + m_rowHeight));
}

// Pages can be painted in any order, since the rows follow from index alone. With 20 rows a page,
// index 2 starts at row 40 and ends before row 60, or earlier at the last row.
void TGridReportDocument::paintPage(QPainter& painter, int index) const
{
    paintHeader(painter);
    qreal y = m_headerBottom;
    if (m_recNos.empty()) {
        painter.setPen(Qt::black);
        painter.setFont(m_text.font());
        painter.drawText(QPointF(m_margin, y + m_padding + m_text.ascent()),
                         QStringLiteral("Nenhum item na visão mostrada."));
    }
    const int first = index * m_rowsPerPage;
    const int end = std::min(rowCount(), first + m_rowsPerPage);
    for (int row = first; row < end; ++row) {
        // Held until the row is painted: both the cell texts and the marks come from this record.
        const auto scope = m_table->ReadRecord(m_recNos[static_cast<std::size_t>(row)]);
        paintRow(painter, y);
        y += m_rowHeight;
    }
    PaintPageFooter(painter, m_paper, m_margin, m_padding, m_text, m_printedAt, index, m_pageCount);
}

} // namespace ReportEngine
