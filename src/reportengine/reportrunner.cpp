#include "reportrunner.h"

#include "errors.h"
#include "hostclock.h"
#include "remotecallwait.h"
#include "reportconnection.h"
#include "waitanimation.h"

#include <QApplication>
#include <QDateTime>
#include <atomic>
#include <cmath>
#include <mutex>

namespace ReportEngine {

namespace {

[[noreturn]] void fail(const QString& source, const QString& reason)
{
    throw platform::EPlatformError(
        QStringLiteral("Relatório '%1': %2").arg(source, reason).toStdString());
}

// The whole part of the value is the day and the fraction is the time: 0.75 of a day is 64,800,000
// ms, written as 18:00:00.
QString dateTimeText(platform::TDateTime value)
{
    const QDate day = ToQDate(value);
    const double fraction = value - std::floor(value);
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::lround(fraction * 86'400'000.0)) % 86'400'000);
    return QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

//! The query of a run underway, for "Cancelar" on the user-interface thread.
class TRunningQuery
{
public:
    //! The connection's query can be interrupted while the scope lasts.
    class Scope
    {
    public:
        Scope(TRunningQuery& running, const TReportConnection& connection) : m_running(running)
        {
            const std::lock_guard lock(m_running.m_mutex);
            m_running.m_connection = &connection;
        }
        ~Scope()
        {
            const std::lock_guard lock(m_running.m_mutex);
            m_running.m_connection = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        TRunningQuery& m_running;
    };

    void cancel()
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_connection) {
            m_connection->interrupt();
        }
    }
    bool cancelled() const { return m_cancelled; }

private:
    std::mutex m_mutex;
    const TReportConnection* m_connection = nullptr;
    std::atomic<bool> m_cancelled{false};
};

void bindParameters(TADOIBQuery& query, const TParams& params, const QString& source)
{
    for (const QString& name : query.paramNames()) {
        const TParam* param = params.FindParam(name);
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
}

} // namespace

QVariant BindValue(const TParam& param)
{
    if (param.IsNull()) {
        return {};
    }
    const QVariant value = param.Value();
    // This looks at the kind of value received, not at the declared kind, so a text given to a
    // date or number parameter is refused instead of converted.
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
        // Qt tells a null QString from an empty one and could bind the null one as SQL NULL, so it
        // is replaced by an empty text.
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

    run->query = std::make_unique<TADOIBQuery>(QStringLiteral("qryRelatorio"));
    TADOIBQuery& query = *run->query;
    // The query runs on a thread of its own, with a connection of that thread, while this one
    // paints and offers "Cancelar": a long report never freezes the window.
    TRunningQuery running;
    const auto work = [&] {
        // The rows are read into the run's table, so the connection is needed only here.
        const TReportConnection connection;
        const TRunningQuery::Scope scope(running, connection);
        query.setConnectionName(connection.name());
        const QStringList sql = layout.queryFor(connection.driverName());
        query.setSQL(sql);
        connection.checkIsRead(sql.join(QLatin1Char('\n')), source);
        bindParameters(query, run->params, source);
        try {
            query.Open();
        } catch (const platform::EPlatformError& e) {
            if (running.cancelled()) {
                throw platform::EPlatformError(
                    QStringLiteral("Relatório '%1': emissão cancelada pelo usuário.")
                        .arg(source)
                        .toStdString());
            }
            if (connection.isWriteRefused(query.lastErrorCode())) {
                throw platform::EPlatformError(NotAReadMessage(source).toStdString());
            }
            // The database's words (tables, columns, syntax) are for whoever maintains the
            // layout.
            qWarning("Relatório '%s': %s", qPrintable(source), e.what());
            fail(source, QStringLiteral("o banco de dados recusou a consulta do relatório. "
                                        "Verifique o arquivo do relatório; se o erro continuar, "
                                        "avise o suporte do sistema."));
        }
    };
    {
        // Over the report screen, which is modal: over the main window it would lie beneath.
        QWidget* over = QApplication::activeModalWidget();
        const TWaitAnimation wait(over ? over : QApplication::activeWindow(), 1,
                                  QStringLiteral("Emitindo o relatório..."));
        RunWhileWaiting([&running] { running.cancel(); }, work);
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
