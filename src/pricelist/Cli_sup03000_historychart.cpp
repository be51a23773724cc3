/*
 * Draws one product's price history as a Qt chart: a line per supplier, a band under the best
 * price of each list and a red mark on the current list. The window is built once and redrawn in
 * place, so showHistory starts by emptying the chart through showNothing and then adds axes,
 * series and ranges in that order. It relies on the history's periods running from newest to
 * oldest and on a supplier's prices sharing the index of the periods. The series are filled
 * backwards so that time runs left to right.
 */
#include "Cli_sup03000_historychart.h"

#include "format.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

using namespace Cli_sup03000;

namespace {

//! The chart's time axis runs in milliseconds since the epoch; host dates count days from
//! 30/12/1899.
qreal axisTime(platform::TDateTime day)
{
    // Day 25569 is 1 January 1970, so 25570.5 gives 1.5 * 86,400,000 = 129,600,000 ms.
    constexpr double kEpochDay = 25569;
    return (day - kEpochDay) * 86400.0 * 1000.0;
}

} // namespace

TfrmHistoricoPreco::TfrmHistoricoPreco(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHistoricoPreco"));
    setWindowTitle(QStringLiteral("Histórico de preços"));
    auto* layout = new QVBoxLayout(this);
    lblHistorico = new QLabel(this);
    lblHistorico->setObjectName(QStringLiteral("lblHistorico"));
    lblHistorico->setWordWrap(true);
    layout->addWidget(lblHistorico);
    m_chart = new QChart;
    // Beside the plot, one name a line: below it, the names of a few suppliers were cut short.
    m_chart->legend()->setAlignment(Qt::AlignRight);
    // The view takes ownership of the chart, which was created without a parent; m_chart stays
    // valid as long as the view lives.
    chvHistorico = new QChartView(m_chart, this);
    chvHistorico->setObjectName(QStringLiteral("chvHistorico"));
    chvHistorico->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(chvHistorico, 1);
    resize(760, 440);
}

void TfrmHistoricoPreco::showNothing(const QString& why)
{
    // Removing the series also deletes them, and the band takes its two bounding lines with it as
    // children.
    m_chart->removeAllSeries();
    // A removed axis is the caller's again.
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_chart->setTitle(QString());
    lblHistorico->setText(why);
}

void TfrmHistoricoPreco::showHistory(const QString& product, const PriceHistory& history,
                                     platform::TDateTime current, const std::string& supplier)
{
    // Without this, a second product would be drawn over the series and axes of the first.
    showNothing(QString());
    setWindowTitle(QStringLiteral("Histórico de preços - ") + product);
    m_chart->setTitle(product);
    // Past this return the periods hold at least one entry, which the front() and back() calls
    // below depend on.
    if (history.periods.empty()) {
        lblHistorico->setText(QStringLiteral("Nenhuma lista de preço cotou este produto."));
        return;
    }
    lblHistorico->setText(
        history.hasEarlierList()
            ? QStringLiteral("Preço com ajuste nas últimas %1 listas, da mais antiga à atual.")
                  .arg(history.periods.size())
            : QStringLiteral("Sem listas anteriores para este produto: só a lista atual o cotou."));

    auto* axisX = new QDateTimeAxis;
    axisX->setFormat(QStringLiteral("dd/MM/yy"));
    axisX->setTitleText(QStringLiteral("Início da lista"));
    auto* axisY = new QValueAxis;
    axisY->setTitleText(QStringLiteral("Preço com ajuste"));
    axisY->setLabelFormat(QStringLiteral("%.2f"));
    m_chart->addAxis(axisX, Qt::AlignBottom);
    m_chart->addAxis(axisY, Qt::AlignLeft);

    double low = 0, high = 0;
    bool any = false;
    // The first price sets both bounds; starting from the zeros instead would pin the low bound to
    // 0 and flatten the lines.
    auto extend = [&](double v) {
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    };
    for (const HistoryPeriod& p : history.periods) {
        if (p.best)
            extend(*p.best);
    }
    for (const SupplierHistory& s : history.suppliers) {
        for (const std::optional<double>& price : s.prices) {
            if (price)
                extend(*price);
        }
    }
    // A tenth of the spread, but at least 2 % of the highest price, so that equal prices still get
    // some height. Prices from 10 to 12 give max(0.2, 0.24) = 0.24 and an axis from 9.76 to 12.24;
    // with no price the axis runs from 0 to 1.
    const double margin = any ? std::max((high - low) * 0.1, high * 0.02) : 1;
    const double floor = std::max(0.0, low - margin);

    // The best of each list: a band from the floor of the chart up to the best price.
    auto* bestLine = new QLineSeries;
    auto* floorLine = new QLineSeries;
    // Oldest list first. A list without a best price is skipped in both lines, so the band's upper
    // and lower points stay paired by date.
    for (auto it = history.periods.rbegin(); it != history.periods.rend(); ++it) {
        if (!it->best)
            continue;
        bestLine->append(axisTime(it->start), *it->best);
        floorLine->append(axisTime(it->start), floor);
    }
    auto* band = new QAreaSeries(bestLine, floorLine);
    // The band does not own the lines that bound it.
    bestLine->setParent(band);
    floorLine->setParent(band);
    band->setObjectName(QStringLiteral("serMelhorPreco"));
    band->setName(QStringLiteral("Melhor preço da lista"));
    band->setColor(QColor(198, 239, 206, 160));
    band->setBorderColor(QColor(0, 97, 0));
    m_chart->addSeries(band);

    QScatterSeries* mark = nullptr;
    for (const SupplierHistory& s : history.suppliers) {
        auto* line = new QLineSeries;
        line->setName(QString::fromStdString(s.name.empty() ? s.code : s.name));
        // A supplier quoted in a single list has one point and no segment, so without visible
        // points nothing of it would show.
        line->setPointsVisible(true);
        // The index is unsigned: testing before the decrement visits the last entry down to 0 and
        // stops without wrapping. A list the supplier did not quote adds no point, so the line
        // joins its neighbours directly.
        for (std::size_t i = history.periods.size(); i-- > 0;) {
            if (s.prices[i])
                line->append(axisTime(history.periods[i].start), *s.prices[i]);
        }
        m_chart->addSeries(line);
        const std::optional<std::size_t> now = history.periodOf(current);
        // The mark needs the row's supplier, a period matching the current list and a price there;
        // otherwise the chart is drawn without it.
        if (s.code == supplier && now && s.prices[*now]) {
            mark = new QScatterSeries;
            mark->setObjectName(QStringLiteral("serListaAtual"));
            mark->setName(QStringLiteral("Lista atual"));
            mark->setMarkerSize(14);
            mark->setColor(QColor(200, 40, 40));
            mark->append(axisTime(history.periods[*now].start), *s.prices[*now]);
        }
    }
    if (mark)
        m_chart->addSeries(mark);
    // A series can be attached to an axis only once both belong to the chart, hence this pass
    // after the last addSeries.
    for (QAbstractSeries* series : m_chart->series()) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }
    const double first = history.periods.back().start;
    const double last = history.periods.front().start;
    // Three days of room at either end also keep the range from having zero width when there is a
    // single list.
    axisX->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axisTime(first - 3))),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(axisTime(last + 3))));
    // One list gives 3 ticks, six give 8, and eight or more stay at 10 so that the date labels
    // keep their room.
    axisX->setTickCount(std::clamp(static_cast<int>(history.periods.size()) + 2, 3, 10));
    axisY->setRange(floor, high + margin);
}
