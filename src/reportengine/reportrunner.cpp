#include "reportrunner.h"

#include "errors.h"
#include "hostclock.h"
#include "reportconnection.h"

#include <QDateTime>
#include <cmath>

namespace ReportEngine {

namespace {

[[noreturn]] void fail(const QString& source, const QString& reason)
{
    throw platform::EPlatformError(
        QStringLiteral("Relatório '%1': %2").arg(source, reason).toStdString());
}

QString dateTimeText(platform::TDateTime value)
{
    const QDate day = ToQDate(value);
    const double fraction = value - std::floor(value);
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::lround(fraction * 86'400'000.0)) % 86'400'000);
    return QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QVariant BindValue(const TParam& param)
{
    if (param.IsNull()) {
        return {};
    }
    const QVariant value = param.Value();
    const bool numeric = param.ValueKind() != TParamKind::Text;
    const auto refuse = [&]() -> QVariant {
        throw platform::EPlatformError(
            QStringLiteral("o parâmetro %1 é do tipo %2 e recebeu o valor '%3'.")
                .arg(param.Name(), ParamKindName(param.Kind()), value.toString())
                .toStdString());
    };
    switch (param.Kind()) {
    case TParamKind::Text: {
        // An empty text given is a text; only a parameter given nothing is NULL.
        const QString text = value.toString();
        return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
    }
    case TParamKind::DateTime:
        return numeric ? QVariant(dateTimeText(value.toDouble())) : refuse();
    case TParamKind::Integer:
        return numeric ? QVariant(value.toLongLong()) : refuse();
    case TParamKind::Float:
        return numeric ? QVariant(value.toDouble()) : refuse();
    }
    return {};
}

std::unique_ptr<TReportRun> RunQuery(const TReportLayout& layout, const QString& source,
                                     const TReportDesigner::QueryParamsEvent& beforeParams)
{
    auto run = std::make_unique<TReportRun>();
    run->printedAt = HostClock::Now();
    for (const TLayoutParameter& p : layout.parameters) {
        run->params.CreateParam(p.name, p.kind);
    }
    bool handled = false;
    if (beforeParams) {
        beforeParams(run->params, handled);
    }

    // The rows are read into the run's table, so the connection is needed only here.
    const TReportConnection connection;
    run->query = std::make_unique<TADOIBQuery>(QStringLiteral("qryRelatorio"));
    TADOIBQuery& query = *run->query;
    query.setConnectionName(connection.name());
    const QStringList sql = layout.queryFor(connection.driverName());
    query.setSQL(sql);
    connection.checkIsRead(sql.join(QLatin1Char('\n')), source);
    for (const QString& name : query.paramNames()) {
        const TParam* param = run->params.FindParam(name);
        if (!param) {
            fail(source, QStringLiteral("a consulta usa o parâmetro :%1, que o relatório não "
                                        "declara em [parameters].")
                             .arg(name));
        }
        QVariant value;
        try {
            value = BindValue(*param);
        } catch (const platform::EPlatformError& e) {
            fail(source, QString::fromUtf8(e.what()));
        }
        query.setParamValue(name, value);
    }
    try {
        query.Open();
    } catch (const platform::EPlatformError& e) {
        if (connection.isWriteRefused(query.lastErrorCode())) {
            throw platform::EPlatformError(NotAReadMessage(source).toStdString());
        }
        // The database's words (tables, columns, syntax) are for whoever maintains the layout.
        qWarning("Relatório '%s': %s", qPrintable(source), e.what());
        fail(source, QStringLiteral("o banco de dados recusou a consulta do relatório. Verifique "
                                    "o arquivo do relatório; se o erro continuar, avise o suporte "
                                    "do sistema."));
    }
    // The engine sorts, not the database: grouping by another field needs it anyway, and the
    // index's stable sort is cheaper than the database's sorter on a large report.
    QStringList sortFields;
    if (const TLayoutGroup* group = layout.activeGroup()) {
        sortFields = group->fields;
    }
    sortFields += layout.order;
    platform::TClientDataSet& rows = run->rows();
    for (const QString& field : sortFields) {
        if (!rows.FindField(field.toStdString())) {
            fail(source, QStringLiteral("o campo %1, do agrupamento ou da ordem do relatório, não "
                                        "está no resultado da consulta.")
                             .arg(field));
        }
    }
    if (!sortFields.isEmpty()) {
        rows.AddIndex({.name = "ORDEM",
                       .fields = sortFields.join(QLatin1Char(';')).toStdString(),
                       .descFields = ""});
        rows.SetIndexName("ORDEM");
    }
    return run;
}

} // namespace ReportEngine
