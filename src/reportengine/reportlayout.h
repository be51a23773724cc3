// A report layout: what a report shows and how, kept as a text file of ours (docs/report.md):
// title, page orientation, the query and the parameters it declares, the filter lines printed
// under the title, the columns, and the groupings the rows may be broken into.
#pragma once

#include "tparams.h"

#include <QMap>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <vector>

namespace ReportEngine {

//! How a column's value is printed.
enum class TColumnFormat
{
    Text,     //!< as it is; wraps over as many lines as it needs
    Date,     //!< dd/mm/yyyy
    Weekday,  //!< weekday name of a date
    Time,     //!< hh:nn
    DateTime, //!< dd/mm/yyyy hh:nn
    Number,   //!< #,##0.00, right-aligned
    Product   //!< a product code through the session's product-code mask
};

struct TLayoutParameter
{
    QString name;
    TParamKind kind = TParamKind::Text;
};

struct TLayoutColumn
{
    QString field;   //!< column of the query's result
    QString heading; //!< printed in the column heads
    double widthMm = 20;
    TColumnFormat format = TColumnFormat::Text;
    bool visible = true;
};

//! A way of breaking the rows into groups: rows with equal values of `fields` form one group,
//! which starts with `header` (placeholders {FIELD} or {FIELD|format} of its first row).
struct TLayoutGroup
{
    QString name;
    QString label; //!< shown in the layout dialog
    QStringList fields;
    QString header;
};

//! A filter line printed under the title; `whenParam` set: only while that parameter holds
//! `whenValue` (or, `negate` set, holds another value). Placeholders name parameters.
struct TLayoutFilter
{
    QString whenParam;
    QString whenValue;
    QString text;
    bool negate = false;
};

struct TReportLayout
{
    QString code;
    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString group;     //!< name of the grouping in use; empty: none
    QStringList order; //!< result fields the rows are sorted by, inside the groups
    std::vector<TLayoutParameter> parameters;
    std::vector<TLayoutFilter> filters;
    //! The query by database: "" for any, "sqlite" and "postgres" where they need their own.
    QMap<QString, QStringList> queries;
    std::vector<TLayoutGroup> groups;
    std::vector<TLayoutColumn> columns;

    //! The grouping in use, or nullptr.
    const TLayoutGroup* activeGroup() const;
    //! The query for a Qt SQL driver (QSQLITE, QPSQL); the general one when it has none.
    QStringList queryFor(const QString& driver) const;
};

//! Reads a layout from its text. Raises platform::EPlatformError "<source>, linha N: <reason>."
//! for a line it cannot read, an unknown section, key, parameter kind, format or orientation, a
//! grouping in use that is not defined, and a layout without title, query or columns.
TReportLayout ParseLayout(const QString& text, const QString& source);
//! The text of a layout, which ParseLayout reads back to the same layout.
QString WriteLayout(const TReportLayout& layout);

QString FormatName(TColumnFormat format);

} // namespace ReportEngine
