/*
 * Turns the rows of a finished query into measured pages and paints them on request. The
 * constructor resolves columns, group fields and filter lines, then walks the rows once to fix row
 * heights, group starts and the first row of each page. Painting walks one page's rows again and
 * relies on those stored numbers, so measuring and painting must use the same fonts, widths and
 * padding. Field values come from the dataset's current record, hence the ReadRecord scope held
 * around each row. The layout and the run are kept by reference and must outlive the document.
 */
#include "reportdocument.h"

#include "brimora.h"
#include "consiste.h"
#include "editmask.h"
#include "errors.h"
#include "format.h"
#include "hostclock.h"
#include "reportstyle.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace ReportEngine {

namespace {

const QColor kGroupShade(0xE8, 0xEE, 0xF6);

//! A date of the database: a host date, or the text "yyyy-MM-dd[ HH:mm:ss]" SQLite keeps.
bool toDateTime(const platform::TVariant& value, platform::TDateTime& out)
{
    if (const double* d = std::get_if<double>(&value)) {
        out = *d;
        return true;
    }
    const std::string* s = std::get_if<std::string>(&value);
    if (!s) {
        return false;
    }
    // Cuts fractions of a second and accepts the ISO separator: "2024-03-05T14:30:00.123" becomes
    // "2024-03-05 14:30:00".
    const QString text = QString::fromStdString(*s).left(19).replace(QLatin1Char('T'), ' ');
    QDateTime moment = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!moment.isValid()) {
        // A text with the date alone fails the first parse and is taken as midnight of that day.
        moment = QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")), {});
    }
    if (!moment.isValid()) {
        return false;
    }
    // The time is added as a fraction of a day: 06:00 is 21,600,000 ms, which gives 0.25.
    out = FromQDate(moment.date()) + moment.time().msecsSinceStartOfDay() / 86'400'000.0;
    return true;
}

// The fallback for values that do not suit their column's format. A null, or a type not tested
// here, gives an empty text.
QString plainText(const platform::TVariant& value)
{
    if (const std::string* s = std::get_if<std::string>(&value)) {
        return QString::fromStdString(*s);
    }
    if (const double* d = std::get_if<double>(&value)) {
        return QString::fromStdString(platform::FloatToStr(*d));
    }
    if (const long long* i = std::get_if<long long>(&value)) {
        return QString::number(*i);
    }
    if (const bool* b = std::get_if<bool>(&value)) {
        return *b ? QStringLiteral("S") : QStringLiteral("N");
    }
    return {};
}

QString productCode(const QString& code)
{
    // With no mask configured the code prints as stored. A blank code is returned untouched too,
    // so the mask is never applied to nothing.
    const QString mask = Brimora::DBPict(Brimora::TPictType::Produto);
    return mask.isEmpty() || code.trimmed().isEmpty()
               ? code
               : QString::fromStdString(
                     platform::FormatMaskText(mask.toStdString(), code.toStdString()));
}

// Works in two passes: the first switch finishes the formats that need no date and converts the
// value for the other four, the second writes the converted moment. A value that cannot be read as
// a date prints as plain text instead of being lost.
QString formatted(const platform::TVariant& value, TColumnFormat format)
{
    if (std::holds_alternative<std::monostate>(value)) {
        return {};
    }
    platform::TDateTime moment = 0;
    switch (format) {
    case TColumnFormat::Text:
        return plainText(value);
    case TColumnFormat::Product:
        return productCode(plainText(value));
    case TColumnFormat::Number:
        if (const double* d = std::get_if<double>(&value)) {
            return QString::fromStdString(platform::FormatFloat("#,##0.00", *d));
        }
        // Integers are widened so that they print with the same two decimals as the other numbers
        // of the column.
        if (const long long* i = std::get_if<long long>(&value)) {
            return QString::fromStdString(
                platform::FormatFloat("#,##0.00", static_cast<double>(*i)));
        }
        return plainText(value);
    case TColumnFormat::Date:
    case TColumnFormat::Weekday:
    case TColumnFormat::Time:
    case TColumnFormat::DateTime:
        if (!toDateTime(value, moment)) {
            return plainText(value);
        }
        break;
    }
    switch (format) {
    case TColumnFormat::Date:
        return QString::fromStdString(platform::FormatDateTime("dd/mm/yyyy", moment));
    case TColumnFormat::Weekday:
        return Consiste::NomeSemana(moment);
    case TColumnFormat::Time:
        return QString::fromStdString(platform::FormatDateTime("hh:nn", moment));
    default:
        return QString::fromStdString(platform::FormatDateTime("dd/mm/yyyy hh:nn", moment));
    }
}

//! A parameter's value as the filter lines print it.
QString paramText(const TParam& param, TColumnFormat format)
{
    if (param.IsNull()) {
        return {};
    }
    if (param.ValueKind() == TParamKind::Text) {
        return format == TColumnFormat::Product ? productCode(param.AsString()) : param.AsString();
    }
    // Dates, and values given a date, time or number format, go through their numeric form so that
    // filter lines and cells are written alike. A date parameter with no format of its own prints
    // as a date, not as a raw number.
    if (param.Kind() == TParamKind::DateTime ||
        (format != TColumnFormat::Text && format != TColumnFormat::Product)) {
        const platform::TVariant v = param.Value().toDouble();
        return formatted(v, format == TColumnFormat::Text ? TColumnFormat::Date : format);
    }
    return param.Value().toString();
}

// Finds the format whose FormatName equals the name. When none matches, format is left as it was,
// so the caller's default stands.
bool formatNamed(const QString& name, TColumnFormat& format)
{
    for (TColumnFormat f :
         {TColumnFormat::Text, TColumnFormat::Date, TColumnFormat::Weekday, TColumnFormat::Time,
          TColumnFormat::DateTime, TColumnFormat::Number, TColumnFormat::Product}) {
        if (FormatName(f) == name) {
            format = f;
            return true;
        }
    }
    return false;
}

} // namespace

TReportDocument::TReportDocument(const TReportLayout& layout, const TReportRun& run)
    : m_layout(layout), m_run(run), m_rows(run.rows()), m_text(ReportFont(kTextSize, false)),
      m_bold(ReportFont(kTextSize, true)), m_title(ReportFont(kTitleSize, true)),
      m_padding(kTextSize * 0.2)
{
    // A virtual call in a constructor reaches this class's own version, which needs only m_layout,
    // already bound here.
    const QPageLayout page = pageLayout();
    const QSizeF mm = page.fullRect(QPageLayout::Millimeter).size();
    m_paper = QSizeF(mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
    m_margin = kMarginMm * kUnitsPerMm;
    // The order matters: column widths need the paper and the margin set above, and paginate needs
    // the columns, group fields and filter lines that buildColumns fills.
    buildColumns();
    paginate();
}

QPageLayout TReportDocument::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), m_layout.orientation, QMarginsF(0, 0, 0, 0));
}

void TReportDocument::beginPage(QPainter& painter) const
{
    const QPaintDevice* device = painter.device();
    // One scale, taken from the width, serves both axes, so the device must have the page's
    // proportions. An A4 portrait page is about 5953 units wide; on a device 2480 pixels wide the
    // scale is about 0.417.
    const qreal scale = device->width() / m_paper.width();
    // Drops the transform left by an earlier page; otherwise the scales would multiply.
    painter.resetTransform();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

void TReportDocument::buildColumns()
{
    // Columns wider together than the paper: the wrapping ones are narrowed alike (their texts
    // take more lines); dates, times and numbers keep their width.
    const qreal printable = m_paper.width() - 2 * m_margin;
    qreal fixed = 0;
    qreal wrapping = 0;
    for (const TLayoutColumn& c : m_layout.columns) {
        // Only Text columns can wrap, so product codes count as fixed along with dates, times and
        // numbers.
        if (c.visible) {
            (c.format == TColumnFormat::Text ? wrapping : fixed) += c.widthMm * kUnitsPerMm;
        }
    }
    // With 5000 units printable, 2000 fixed and 4000 wrapping, the factor is 3000 / 4000 = 0.75.
    // When the fixed columns leave no room the quotient is zero or negative, and the floor of 0.2
    // keeps the widths positive.
    const qreal shrink = fixed + wrapping > printable && wrapping > 0
                             ? std::max(0.2, (printable - fixed) / wrapping)
                             : 1.0;
    qreal x = m_margin;
    for (const TLayoutColumn& c : m_layout.columns) {
        if (!c.visible) {
            continue;
        }
        // Checked while building, so a layout that does not match its query fails here and not
        // halfway through printing.
        platform::TField* field = m_rows.FindField(c.field.toStdString());
        if (!field) {
            throw platform::EPlatformError(
                QStringLiteral("A coluna %1 do relatório '%2' não está no resultado da consulta.")
                    .arg(c.field, m_layout.title)
                    .toStdString());
        }
        const qreal width =
            c.widthMm * kUnitsPerMm * (c.format == TColumnFormat::Text ? shrink : 1.0);
        // Stores a pointer into the layout's own column list, which must therefore not change
        // while the document exists.
        m_columns.push_back({&c, field, x, width});
        x += width;
    }
    if (const TLayoutGroup* group = m_layout.activeGroup()) {
        for (const QString& name : group->fields) {
            m_groupFields.push_back(&m_rows.FieldByName(name.toStdString()));
        }
    }
    for (const TLayoutFilter& f : m_layout.filters) {
        if (!f.whenParam.isEmpty()) {
            const TParam* p = m_run.params.FindParam(f.whenParam);
            // A parameter the run does not have counts as an empty text, so a filter can also be
            // tied to a value that was not given.
            const QString value = p ? p->AsString() : QString();
            // Skips the line when the match and negate agree. With whenValue "1" and a value of
            // "1", a plain filter prints (true against false) and a negated one is skipped (true
            // against true).
            if ((value == f.whenValue) == f.negate) {
                continue;
            }
        }
        // Expanded once from the parameters, which do not vary by row; paginate and paintHeader
        // share the result.
        m_filters << expand(f.text, true);
    }
}

// Replaces {name} and {name|format} with values, from the run's parameters or from the fields of
// the current record. In the second case the caller must hold a read scope. A name that is not
// found leaves nothing in its place.
QString TReportDocument::expand(const QString& text, bool fromParams) const
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\{(\w+)(?:\|(\w+))?\})"));
    QString out;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // Marks where the literal text resumes: in "De {a} até {b}" the second pass copies " até "
        // from here, and the return adds whatever follows the last placeholder.
        last = m.capturedEnd();
        TColumnFormat format = TColumnFormat::Text;
        // A missing or unknown format name leaves Text in place.
        formatNamed(m.captured(2), format);
        if (fromParams) {
            if (const TParam* p = m_run.params.FindParam(m.captured(1))) {
                out += paramText(*p, format);
            }
        } else if (const platform::TField* f = m_rows.FindField(m.captured(1).toStdString())) {
            out += formatted(f->Value(), format);
        }
    }
    return out + text.mid(last);
}

QString TReportDocument::cellText(const Column& column) const
{
    return formatted(column.field->Value(), column.layout->format);
}

// The group field values of the current record. Only neighbouring rows are compared, so the query
// must order its rows by these fields for each group to appear once.
std::vector<platform::TVariant> TReportDocument::groupKey() const
{
    std::vector<platform::TVariant> key;
    key.reserve(m_groupFields.size());
    for (const platform::TField* f : m_groupFields) {
        key.push_back(f->Value());
    }
    return key;
}

// The tallest cell sets the height: if one text wraps to 3 lines and the others need 1, the row is
// 3 line heights plus the padding above and below. Starting from 1 gives a row of empty texts a
// full line.
qreal TReportDocument::rowHeight()
{
    int lines = 1;
    for (const Column& c : m_columns) {
        const int n =
            c.layout->format == TColumnFormat::Text
                ? static_cast<int>(m_text.wrap(cellText(c), c.width - 2 * m_padding).size())
                : 1;
        lines = std::max(lines, n);
    }
    return lines * m_text.lineHeight() + 2 * m_padding;
}

qreal TReportDocument::groupHeaderHeight()
{
    const TLayoutGroup* group = m_layout.activeGroup();
    // Measured with the continuation mark even for a group's first header, so the space reserved
    // also suffices when the mark makes the text wrap once more.
    const QString text = expand(group->header, false) + QStringLiteral(" (continuação)");
    const int lines = m_bold.lineCount(text, m_paper.width() - 2 * m_margin - 2 * m_padding);
    return lines * m_bold.lineHeight() + 2 * m_padding;
}

// Fixes the page geometry, then fills pages greedily in a single pass over the rows. The vertical
// steps of the header part must match those of paintHeader, or the heads would be drawn out of
// place against m_headerBottom.
void TReportDocument::paginate()
{
    // Header: title line, filter lines, a gap, the column heads.
    qreal y = m_margin + m_title.lineHeight();
    const qreal full = m_paper.width() - 2 * m_margin;
    for (const QString& f : m_filters) {
        y += static_cast<qreal>(m_text.wrap(f, full).size()) * m_text.lineHeight();
    }
    y += m_padding * 2;
    int headLines = 1;
    for (const Column& c : m_columns) {
        headLines = std::max(
            headLines,
            static_cast<int>(m_bold.wrap(c.layout->heading, c.width - 2 * m_padding).size()));
    }
    // The column with the most heading lines decides where the body begins on each page.
    m_headerBottom = y + headLines * m_bold.lineHeight() + 2 * m_padding;
    const qreal footer = m_text.lineHeight() + 2 * m_padding;
    // The body gets what is left between the column heads and the space kept for the footer above
    // the bottom margin.
    m_body = QRectF(m_margin, m_headerBottom, full,
                    m_paper.height() - m_margin - footer - m_headerBottom);

    // An inactive dataset is treated as an empty result.
    const int count = m_rows.Active() ? m_rows.RecordCount() : 0;
    m_rowHeights.resize(static_cast<std::size_t>(count));
    m_groupStarts.resize(static_cast<std::size_t>(count));
    // Added before any row, so an empty result still gives one page, where paintPage writes its
    // notice.
    m_pages.push_back({0, false});
    const bool grouped = !m_groupFields.empty();
    std::vector<platform::TVariant> previousKey;
    qreal used = 0;
    for (int row = 0; row < count; ++row) {
        // Record numbers start at 1 while rows here start at 0. The scope must last for the whole
        // pass, since rowHeight, groupKey and groupHeaderHeight all read the current record.
        const auto scope = m_rows.ReadRecord(row + 1);
        const qreal h = rowHeight();
        bool starts = false;
        if (grouped) {
            std::vector<platform::TVariant> key = groupKey();
            starts = row == 0 || key != previousKey;
            previousKey = std::move(key);
        }
        m_rowHeights[static_cast<std::size_t>(row)] = static_cast<float>(h);
        m_groupStarts[static_cast<std::size_t>(row)] = starts;
        // A starting group's header is counted together with its first row, so a header is not
        // left alone at the foot of a page.
        const qreal need = h + (starts ? groupHeaderHeight() : 0);
        // With a body of 1000 and 900 used, a row of 80 that starts a group with a header of 50
        // needs 130 and moves to a new page. The test on used lets a row taller than the body stay
        // on an empty page instead of adding blank ones before it.
        if (used > 0 && used + need > m_body.height()) {
            m_pages.push_back({row, grouped && !starts});
            // A group that goes on repeats its header, whose height is charged to the new page
            // first. A group that starts here already has it in need.
            used = grouped && !starts ? groupHeaderHeight() : 0;
        }
        used += need;
    }
}

// Opens its own read scope, so it can be called outside painting; row must lie between 0 and the
// record count less one.
QStringList TReportDocument::rowTexts(int row) const
{
    const auto scope = m_rows.ReadRecord(row + 1);
    QStringList out;
    for (const Column& c : m_columns) {
        out << cellText(c);
    }
    return out;
}

void TReportDocument::paintHeader(QPainter& painter, int) const
{
    painter.setFont(m_title.font());
    painter.setPen(Qt::black);
    qreal y = m_margin;
    // drawText places the baseline at the given point, so the ascent is added to turn the top of
    // the line into its baseline.
    painter.drawText(QPointF(m_margin, y + m_title.ascent()), m_layout.title);
    painter.setFont(m_text.font());
    const QString code = m_layout.code;
    // Moved left by its own width so that the code ends at the right margin, on the title's line.
    painter.drawText(QPointF(m_paper.width() - m_margin - m_text.width(code), y + m_text.ascent()),
                     code);
    y += m_title.lineHeight();
    const qreal full = m_paper.width() - 2 * m_margin;
    for (const QString& f : m_filters) {
        for (const QString& line : m_text.wrap(f, full)) {
            painter.drawText(QPointF(m_margin, y + m_text.ascent()), line);
            y += m_text.lineHeight();
        }
    }
    y += m_padding * 2;
    painter.setFont(m_bold.font());
    for (const Column& c : m_columns) {
        // Each heading restarts from the same top; ly moves down only within its own column.
        qreal ly = y + m_padding;
        for (const QString& line : m_bold.wrap(c.layout->heading, c.width - 2 * m_padding)) {
            painter.drawText(QPointF(c.x + m_padding, ly + m_bold.ascent()), line);
            ly += m_bold.lineHeight();
        }
    }
    painter.setPen(QPen(Qt::black, 6));
    // Drawn at the measured bottom, not below the last heading painted, which may be shorter than
    // the tallest one.
    painter.drawLine(QPointF(m_margin, m_headerBottom), QPointF(m_margin + full, m_headerBottom));
}

void TReportDocument::paintFooter(QPainter& painter, int index) const
{
    PaintPageFooter(painter, m_paper, m_margin, m_padding, m_text, m_run.printedAt, index,
                    pageCount());
}

// Needs the read scope of a row of the group, because the header text takes its fields from the
// current record. Returns the height really painted, so the next row follows it directly even when
// fewer lines were needed than paginate reserved.
qreal TReportDocument::paintGroupHeader(QPainter& painter, qreal y, bool continued) const
{
    QString text = expand(m_layout.activeGroup()->header, false);
    if (continued) {
        text += QStringLiteral(" (continuação)");
    }
    const QStringList lines = m_bold.wrap(text, m_body.width() - 2 * m_padding);
    const qreal h = static_cast<qreal>(lines.size()) * m_bold.lineHeight() + 2 * m_padding;
    painter.fillRect(QRectF(m_body.left(), y, m_body.width(), h), kGroupShade);
    painter.setPen(Qt::black);
    painter.setFont(m_bold.font());
    qreal ly = y + m_padding;
    for (const QString& line : lines) {
        painter.drawText(QPointF(m_body.left() + m_padding, ly + m_bold.ascent()), line);
        ly += m_bold.lineHeight();
    }
    return h;
}

// Paints the current record; row serves only to look up its stored height, so the caller's read
// scope must be on the same row.
qreal TReportDocument::paintRow(QPainter& painter, int row, qreal y) const
{
    painter.setFont(m_text.font());
    painter.setPen(Qt::black);
    for (const Column& c : m_columns) {
        const QString text = cellText(c);
        qreal ly = y + m_padding;
        if (c.layout->format == TColumnFormat::Text) {
            for (const QString& line : m_text.wrap(text, c.width - 2 * m_padding)) {
                painter.drawText(QPointF(c.x + m_padding, ly + m_text.ascent()), line);
                ly += m_text.lineHeight();
            }
        } else {
            // Numbers are aligned to the right edge: with x 1000, width 600, padding 20 and a text
            // 300 wide, drawing starts at 1280 and ends at 1580. The other formats here start at
            // the left and stay on one line, as rowHeight counted them.
            const qreal x = c.layout->format == TColumnFormat::Number
                                ? c.x + c.width - m_padding - m_text.width(text)
                                : c.x + m_padding;
            painter.drawText(QPointF(x, ly + m_text.ascent()), text);
        }
    }
    // The height of the whole row, so the rule falls below its tallest cell and not below the last
    // column painted.
    const qreal h = m_rowHeights[static_cast<std::size_t>(row)];
    painter.setPen(QPen(kRule, 2));
    painter.drawLine(QPointF(m_body.left(), y + h), QPointF(m_body.right(), y + h));
    return h;
}

void TReportDocument::paintPage(QPainter& painter, int index) const
{
    paintHeader(painter, index);
    const Page& page = m_pages[static_cast<std::size_t>(index)];
    // A page ends where the next one begins, and the last ends with the rows. If the pages start
    // at rows 0 and 40 and there are 95 rows, the first paints 0 to 39 and the second 40 to 94.
    const int end = index + 1 < pageCount() ? m_pages[static_cast<std::size_t>(index) + 1].firstRow
                                            : static_cast<int>(m_rowHeights.size());
    qreal y = m_body.top();
    if (m_rowHeights.empty()) {
        painter.setFont(m_text.font());
        painter.drawText(QPointF(m_body.left(), y + m_padding + m_text.ascent()),
                         QStringLiteral("Nenhum registro encontrado para os filtros informados."));
    }
    for (int row = page.firstRow; row < end; ++row) {
        const auto scope = m_rows.ReadRecord(row + 1);
        // True at most for the first row of a page, and never for a row that starts a group, since
        // paginate marks a page as continued only when its first row does not.
        const bool continued = row == page.firstRow && page.continuesGroup;
        if (m_groupStarts[static_cast<std::size_t>(row)] || continued) {
            y += paintGroupHeader(painter, y, continued);
        }
        // Advances by the stored height, which keeps the painted rows within the page breaks
        // paginate chose.
        y += paintRow(painter, row, y);
    }
    paintFooter(painter, index);
}

} // namespace ReportEngine
