/*
 * Turns the text of a report layout into a TReportLayout and writes one back as text. ParseLayout
 * hands the text to a Parser, which goes through it once, line by line; the last section head read
 * decides which method takes the next line and fills the layout. What depends on the whole text,
 * such as the chosen group being defined, is checked only after the last line. The first problem
 * found stops the reading with an EPlatformError that names the source and, where one line is to
 * blame, its number. WriteLayout uses the same section heads, keys and format names that the
 * parser accepts, so a change to the syntax has to be made on both sides.
 */
#include "reportlayout.h"

#include "errors.h"

#include <QRegularExpression>
#include <array>
#include <utility>

namespace ReportEngine {

namespace {

// The one table for both directions: formatFromName reads it by text, FormatName by value. A
// format left out here would be written as an empty name, which the parser then refuses. The names
// are compared exactly, capitals included.
const std::array<std::pair<TColumnFormat, const char*>, 7> kFormats{{
    {TColumnFormat::Text, "texto"},
    {TColumnFormat::Date, "data"},
    {TColumnFormat::Weekday, "diasemana"},
    {TColumnFormat::Time, "hora"},
    {TColumnFormat::DateTime, "datahora"},
    {TColumnFormat::Number, "numero"},
    {TColumnFormat::Product, "produto"},
}};

[[noreturn]] void fail(const QString& source, int line, const QString& reason)
{
    const QString where = line > 0 ? QStringLiteral("%1, linha %2").arg(source).arg(line) : source;
    // Both texts go in through a single arg call, so a "%1" inside the reason, which may quote the
    // layout, stays as it is.
    throw platform::EPlatformError(QStringLiteral("%1: %2.").arg(where, reason).toStdString());
}

// On false, format keeps the value it had.
bool formatFromName(const QString& name, TColumnFormat& format)
{
    for (const auto& [f, text] : kFormats) {
        if (name == QLatin1String(text)) {
            format = f;
            return true;
        }
    }
    return false;
}

//! "A, B, C" as a list of field names.
QStringList fieldList(const QString& value)
{
    QStringList fields;
    for (const QString& f : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        fields << f.trimmed();
    }
    return fields;
}

//! "key = value"; false when the line has no '='.
bool keyValue(const QString& line, QString& key, QString& value)
{
    // Cuts at the first '=', so "title = A = B" gives the key "title" and the value "A = B". An
    // '=' in first place is refused too, which keeps the key from being empty; the value may be
    // empty.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) {
        return false;
    }
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return true;
}

// Where the parser stands: the section that the next ordinary line belongs to. It is None only
// until the first section head.
enum class Section
{
    None,
    Report,
    Parameters,
    Filters,
    Query,
    Group,
    Columns
};

// Holds the state of one reading. parse moves the finished layout out, so a Parser serves for a
// single text; ParseLayout makes a new one for each call.
class Parser
{
public:
    Parser(QString source) : m_source(std::move(source)) {}

    TReportLayout parse(const QString& text)
    {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            m_line = i + 1;
            QString line = lines[i];
            // Text with CRLF line ends leaves a '\r' after the split. The other sections trim
            // their lines anyway, but query lines are stored untrimmed and would carry it into the
            // SQL.
            if (line.endsWith(QLatin1Char('\r'))) {
                line.chop(1);
            }
            readLine(line);
        }
        m_line = 0;
        check();
        return std::move(m_layout);
    }

private:
    void readLine(const QString& raw)
    {
        // The trimmed copy serves to recognise the line; query lines are stored from raw, with
        // their indentation.
        const QString line = raw.trimmed();
        // The query keeps its lines as they are; only a section head ends it.
        if (m_section == Section::Query && !isSectionHead(line)) {
            // Blank lines and lines starting with '#' are left out of the query. The map entry
            // appears with the first line kept, so a [query] with nothing under it still counts as
            // missing in check. A second head for the same dialect adds its lines to the first.
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) {
                m_layout.queries[m_queryDialect] << raw;
            }
            return;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            return;
        }
        if (isSectionHead(line)) {
            openSection(line.mid(1, line.size() - 2).trimmed());
            return;
        }
        switch (m_section) {
        case Section::None:
            fail(m_source, m_line,
                 QStringLiteral("texto fora de uma seção ([report], [query], ...)"));
        case Section::Report:
            reportLine(line);
            break;
        case Section::Parameters:
            parameterLine(line);
            break;
        case Section::Filters:
            filterLine(line);
            break;
        case Section::Group:
            groupLine(line);
            break;
        case Section::Columns:
            columnLine(line);
            break;
        // Query lines have already returned above; the case is here so that the switch names each
        // section.
        case Section::Query:
            break;
        }
    }

    // Expects a trimmed line. In a query, a line that is wholly in brackets counts as a head too
    // and ends the query.
    static bool isSectionHead(const QString& line)
    {
        return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
    }

    // Heads may come in any order and more than once: a repeated [columns] or [filters] goes on
    // adding to the same list. The words are split at spaces, so a group's name is a single word,
    // and "[group]" without a name falls through to the unknown section error.
    void openSection(const QString& head)
    {
        const QStringList words = head.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString name = words.value(0);
        if (name == QLatin1String("query") && words.size() <= 2) {
            // Empty for a plain [query], which is the key that check requires and queryFor falls
            // back on.
            m_queryDialect = words.value(1);
            if (!m_queryDialect.isEmpty() && m_queryDialect != QLatin1String("sqlite") &&
                m_queryDialect != QLatin1String("postgres")) {
                fail(m_source, m_line,
                     QStringLiteral("banco '%1' desconhecido (use [query], [query sqlite] ou "
                                    "[query postgres])")
                         .arg(m_queryDialect));
            }
            m_section = Section::Query;
            return;
        }
        if (name == QLatin1String("group") && words.size() == 2) {
            m_section = Section::Group;
            m_layout.groups.push_back({words[1], words[1], {}, {}});
            return;
        }
        static const std::array<std::pair<const char*, Section>, 4> sections{{
            {"report", Section::Report},
            {"parameters", Section::Parameters},
            {"filters", Section::Filters},
            {"columns", Section::Columns},
        }};
        // Compares the whole head and not just its first word, so "[report x]" is refused.
        for (const auto& [text, section] : sections) {
            if (head == QLatin1String(text)) {
                m_section = section;
                return;
            }
        }
        fail(m_source, m_line, QStringLiteral("seção '[%1]' desconhecida").arg(head));
    }

    void reportLine(const QString& line)
    {
        QString key, value;
        if (!keyValue(line, key, value)) {
            fail(m_source, m_line, QStringLiteral("esperado 'chave = valor'"));
        }
        if (key == QLatin1String("code")) {
            m_layout.code = value;
        } else if (key == QLatin1String("title")) {
            m_layout.title = value;
        } else if (key == QLatin1String("orientation")) {
            if (value == QLatin1String("retrato")) {
                m_layout.orientation = QPageLayout::Portrait;
            } else if (value == QLatin1String("paisagem")) {
                m_layout.orientation = QPageLayout::Landscape;
            } else {
                fail(m_source, m_line,
                     QStringLiteral("orientação '%1' desconhecida (use retrato ou paisagem)")
                         .arg(value));
            }
        } else if (key == QLatin1String("group")) {
            m_layout.group = value;
            // The group may be defined further down, so its name can only be checked at the end;
            // the line is kept for that message.
            m_groupLine = m_line;
        } else if (key == QLatin1String("order")) {
            m_layout.order = fieldList(value);
        } else {
            fail(m_source, m_line, QStringLiteral("chave '%1' desconhecida em [report]").arg(key));
        }
    }

    void parameterLine(const QString& line)
    {
        QString name, kindName;
        if (!keyValue(line, name, kindName)) {
            fail(m_source, m_line, QStringLiteral("esperado 'PARAMETRO = tipo'"));
        }
        TParamKind kind{};
        if (!ParamKindFromName(kindName, kind)) {
            fail(m_source, m_line,
                 QStringLiteral("tipo de parâmetro '%1' desconhecido (use texto, data, inteiro ou "
                                "numero)")
                     .arg(kindName));
        }
        m_layout.parameters.push_back({name, kind});
    }

    void filterLine(const QString& line)
    {
        // "?UF=SP Estado: SP" gives the parameter UF, the operator "=", the value "SP" and the
        // text "Estado: SP". The value ends at the first space and may be empty, as in "?UF!=
        // Estado"; the space before the text is required, so "?UF=SP" alone does not match.
        static const QRegularExpression condition(QStringLiteral(R"(^\?(\w+)(!?=)(\S*)\s+(.*)$)"));
        if (line.startsWith(QLatin1Char('?'))) {
            const QRegularExpressionMatch m = condition.match(line);
            if (!m.hasMatch()) {
                fail(m_source, m_line,
                     QStringLiteral("esperado '?PARAMETRO=valor texto' ou '?PARAMETRO!=valor "
                                    "texto'"));
            }
            m_layout.filters.push_back({m.captured(1), m.captured(3), m.captured(4),
                                        m.captured(2) == QLatin1String("!=")});
        } else {
            m_layout.filters.push_back({{}, {}, line, false});
        }
    }

    void groupLine(const QString& line)
    {
        QString key, value;
        if (!keyValue(line, key, value)) {
            fail(m_source, m_line, QStringLiteral("esperado 'chave = valor'"));
        }
        // There is always a last group here: openSection adds one before it switches to the Group
        // section.
        TLayoutGroup& group = m_layout.groups.back();
        if (key == QLatin1String("label")) {
            group.label = value;
        } else if (key == QLatin1String("fields")) {
            group.fields = fieldList(value);
        } else if (key == QLatin1String("header")) {
            group.header = value;
        } else {
            fail(m_source, m_line, QStringLiteral("chave '%1' desconhecida em [group]").arg(key));
        }
    }

    void columnLine(const QString& line)
    {
        // Empty cells are kept, so "A||20|texto" still has four and gives a column with an empty
        // heading. A heading cannot contain '|', since that would shift the cells after it.
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 4 || cells.size() > 5) {
            fail(m_source, m_line,
                 QStringLiteral("esperado 'CAMPO | título | largura em mm | formato [| oculta]'"));
        }
        TLayoutColumn column;
        column.field = cells[0].trimmed();
        column.heading = cells[1].trimmed();
        bool ok = false;
        column.widthMm = cells[2].trimmed().toDouble(&ok);
        if (!ok || column.widthMm < 3 || column.widthMm > 400) {
            fail(m_source, m_line,
                 QStringLiteral("largura '%1' inválida (de 3 a 400 mm)").arg(cells[2].trimmed()));
        }
        if (!formatFromName(cells[3].trimmed(), column.format)) {
            fail(m_source, m_line,
                 QStringLiteral("formato '%1' desconhecido (use texto, data, diasemana, hora, "
                                "datahora, numero ou produto)")
                     .arg(cells[3].trimmed()));
        }
        // A '|' at the end of the line makes an empty fifth cell, which is refused like any word
        // other than "oculta".
        if (cells.size() == 5) {
            const QString hidden = cells[4].trimmed();
            if (hidden != QLatin1String("oculta")) {
                fail(m_source, m_line, QStringLiteral("esperado 'oculta' e não '%1'").arg(hidden));
            }
            column.visible = false;
        }
        if (column.field.isEmpty()) {
            fail(m_source, m_line, QStringLiteral("coluna sem campo"));
        }
        m_layout.columns.push_back(column);
    }

    // Runs after the last line, because sections may come in any order. The plain [query] is
    // required even when both dialects have their own, as it serves the other drivers.
    void check()
    {
        if (m_layout.title.isEmpty()) {
            fail(m_source, 0, QStringLiteral("o relatório não tem título ([report] title = ...)"));
        }
        if (!m_layout.queries.contains(QString())) {
            fail(m_source, 0, QStringLiteral("o relatório não tem consulta ([query])"));
        }
        if (m_layout.columns.empty()) {
            fail(m_source, 0, QStringLiteral("o relatório não tem colunas ([columns])"));
        }
        if (!m_layout.group.isEmpty() && !m_layout.activeGroup()) {
            fail(m_source, m_groupLine,
                 QStringLiteral("agrupamento '%1' não definido ([group %1])").arg(m_layout.group));
        }
        for (const TLayoutGroup& group : m_layout.groups) {
            if (group.fields.isEmpty()) {
                fail(m_source, 0,
                     QStringLiteral("o agrupamento '%1' não tem campos (fields = ...)")
                         .arg(group.name));
            }
        }
    }

    // Only names the layout in error messages; nothing is opened with it.
    QString m_source;
    TReportLayout m_layout;
    Section m_section = Section::None;
    int m_line = 0;
    // Line of the last "group =" in [report], or 0 when there was none.
    int m_groupLine = 0;
    // Key under which query lines are stored; it has a meaning only while m_section is Query.
    QString m_queryDialect;
};

} // namespace

// Points into groups, so it holds only while that list is alive and unchanged. Null when no group
// has the chosen name; of two with the same name, the first is taken.
const TLayoutGroup* TReportLayout::activeGroup() const
{
    for (const TLayoutGroup& g : groups) {
        if (g.name == group) {
            return &g;
        }
    }
    return nullptr;
}

// With "QPSQL" this gives the lines of [query postgres] if there are any, otherwise those of the
// plain [query]. The dialect's query replaces the plain one whole; the two are not merged. Other
// drivers get the plain one.
QStringList TReportLayout::queryFor(const QString& driver) const
{
    const QString dialect = driver == QLatin1String("QSQLITE") ? QStringLiteral("sqlite")
                            : driver == QLatin1String("QPSQL") ? QStringLiteral("postgres")
                                                               : QString();
    return queries.value(dialect, queries.value(QString()));
}

QString FormatName(TColumnFormat format)
{
    for (const auto& [f, text] : kFormats) {
        if (f == format) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}

TReportLayout ParseLayout(const QString& text, const QString& source)
{
    return Parser(source).parse(text);
}

// Comments of a text that was parsed are not in the layout, so they do not come back; the one
// written here is fixed. It can stand before the first section because the parser skips '#' lines
// there too.
QString WriteLayout(const TReportLayout& layout)
{
    QString out;
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    line(QStringLiteral("# Layout de relatório (formato descrito em docs/report.md)"));
    line(QStringLiteral("[report]"));
    line(QStringLiteral("code = ") + layout.code);
    line(QStringLiteral("title = ") + layout.title);
    line(QStringLiteral("orientation = ") + (layout.orientation == QPageLayout::Landscape
                                                 ? QStringLiteral("paisagem")
                                                 : QStringLiteral("retrato")));
    if (!layout.group.isEmpty()) {
        line(QStringLiteral("group = ") + layout.group);
    }
    if (!layout.order.isEmpty()) {
        line(QStringLiteral("order = ") + layout.order.join(QStringLiteral(", ")));
    }
    line({});
    line(QStringLiteral("[parameters]"));
    for (const TLayoutParameter& p : layout.parameters) {
        line(p.name + QStringLiteral(" = ") + ParamKindName(p.kind));
    }
    line({});
    line(QStringLiteral("[filters]"));
    for (const TLayoutFilter& f : layout.filters) {
        // The reverse of filterLine: a filter without a parameter is its bare text, one with a
        // parameter becomes "?UF!=SP texto". All the parts go into one arg call, so a '%' in the
        // filter's text is not taken for a placeholder.
        line(f.whenParam.isEmpty()
                 ? f.text
                 : QStringLiteral("?%1%2%3 %4")
                       .arg(f.whenParam, f.negate ? QStringLiteral("!=") : QStringLiteral("="),
                            f.whenValue, f.text));
    }
    line({});
    for (auto it = layout.queries.begin(); it != layout.queries.end(); ++it) {
        line(it.key().isEmpty() ? QStringLiteral("[query]")
                                : QStringLiteral("[query %1]").arg(it.key()));
        for (const QString& q : it.value()) {
            line(q);
        }
        // Only for the eye: the parser drops blank lines, so this one does not become part of the
        // query when read back.
        line({});
    }
    for (const TLayoutGroup& g : layout.groups) {
        line({});
        line(QStringLiteral("[group ") + g.name + QLatin1Char(']'));
        line(QStringLiteral("label = ") + g.label);
        line(QStringLiteral("fields = ") + g.fields.join(QStringLiteral(", ")));
        line(QStringLiteral("header = ") + g.header);
    }
    line({});
    line(QStringLiteral("[columns]"));
    for (const TLayoutColumn& c : layout.columns) {
        // The width is written with a decimal point, as columnLine expects, and with up to six
        // significant digits: 123.4567 becomes 123.457. The fifth cell appears only for a hidden
        // column.
        line(QStringLiteral("%1 | %2 | %3 | %4%5")
                 .arg(c.field, c.heading, QString::number(c.widthMm), FormatName(c.format),
                      c.visible ? QString() : QStringLiteral(" | oculta")));
    }
    return out;
}

} // namespace ReportEngine
