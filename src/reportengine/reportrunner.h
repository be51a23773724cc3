// Running a layout's query on the host database: the layout's parameters are declared, the
// screen's parameter event fills them, each is bound by its declared kind (never written into the
// SQL text) and the rows are read through the host's query component.
#pragma once

#include "datetime.h"
#include "reportlayout.h"
#include "tadoibquery.h"
#include "tfrmdadosgerrel.h"

#include <memory>

namespace ReportEngine {

//! The outcome of a run: the parameters as bound and the rows, in the order of the grouping.
struct TReportRun
{
    TParams params;
    std::unique_ptr<TADOIBQuery> query;
    platform::TDateTime printedAt = 0; //!< the moment of the run, printed on every page

    platform::TClientDataSet& rows() const { return query->dataSet(); }
};

//! Runs `layout` (read from `source`, named in messages) on a connection that only reads
//! (TReportConnection). Raises platform::EPlatformError "A consulta do relatório <source> não é
//! uma leitura." for a query that is not one reading statement, and "Relatório '<source>':
//! <reason>." when the query names a parameter the layout does not declare, a value cannot be
//! taken as its parameter's kind, or the database refuses the query (its words go to the log).
std::unique_ptr<TReportRun> RunQuery(const TReportLayout& layout, const QString& source,
                                     const TReportDesigner::QueryParamsEvent& beforeParams);

//! The value bound for a parameter of the layout: texts as they are; date-times as the text
//! "yyyy-MM-dd hh:mm:ss" (the databases compare it with their moments); numbers as numbers; a
//! parameter that received nothing as SQL NULL.
QVariant BindValue(const TParam& param);

} // namespace ReportEngine
