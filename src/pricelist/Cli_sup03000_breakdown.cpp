/*
 * Collects the parts of one item's price and words them in Portuguese, as a tooltip of several
 * lines or as a single line. The item's fields and the adjustment found for its supplier go
 * through priceTerms, and the text functions format the stored terms without computing the price
 * again. An empty source means that no adjustment applies, so both texts test it before they read
 * the adjustment or mention PI.
 */
#include "Cli_sup03000_breakdown.h"

#include "format.h"

#include <QStringList>
#include <cmath>

namespace Cli_sup03000 {

namespace {

QString price(double value)
{
    return QString::fromStdString(platform::FormatFloat("#,##0.00000", value));
}

QString percent(double value)
{
    return QString::fromStdString(platform::FormatFloat("#,##0.00", value)) + QStringLiteral(" %");
}

QString period(const AdjustmentSource& source)
{
    auto date = [](const std::optional<double>& d) {
        // A single missing end is shown as a question mark, as in "01/12/2026 a ?"; only when both
        // are missing does the text say there is no period.
        return d ? QString::fromStdString(platform::FormatDateTime("dd/mm/yyyy", *d))
                 : QStringLiteral("?");
    };
    if (!source.periodStart && !source.periodEnd)
        return QStringLiteral("sem período");
    return date(source.periodStart) + QStringLiteral(" a ") + date(source.periodEnd);
}

QString adjustmentRow(const AdjustmentSource& source)
{
    // Both texts go through one arg call, which fills the markers in a single pass, so a percent
    // sign inside the branch is not taken for a marker.
    return QStringLiteral("filial %1, %2")
        .arg(QString::fromStdString(source.branch), period(source));
}

} // namespace

PriceBreakdown priceBreakdown(double unitPrice, double piPercent,
                              std::optional<AdjustmentSource> source)
{
    PriceBreakdown b;
    b.unitPrice = unitPrice;
    b.piPercent = piPercent;
    // Reads the adjustment out of source, so it has to come before the move into b.source below.
    b.terms =
        priceTerms(unitPrice, piPercent, source ? std::optional(source->adjustment) : std::nullopt);
    b.source = std::move(source);
    return b;
}

PriceBreakdown itemPriceBreakdown(const platform::TClientDataSet& items,
                                  platform::TClientDataSet& periods, const std::string& branch)
{
    return priceBreakdown(
        items.FieldByName("VRPRECUNIITM").AsFloat(), items.FieldByName("VRPERPIFORN").AsFloat(),
        findAdjustmentSource(periods, items.FieldByName("CDFORNECED").AsString(), branch));
}

QString breakdownTooltip(const PriceBreakdown& b, const std::string& branch)
{
    QStringList lines;
    lines << QStringLiteral("Preço de lista (P): %1").arg(price(b.unitPrice));
    if (!b.source) {
        lines << QStringLiteral("Sem ajuste do fornecedor para a filial %1")
                     .arg(QString::fromStdString(branch));
    } else {
        lines << QStringLiteral("Ajuste do fornecedor (A): %1 = %2 (%3)")
                     .arg(percent(b.source->adjustment.percent), price(b.terms.adjustmentTerm),
                          adjustmentRow(*b.source));
        // PI is mentioned only under an adjustment, since the adjustment decides whether it is
        // deducted.
        if (b.terms.deductsPi)
            lines << QStringLiteral("Dedução de PI (I): %1 = -%2")
                         .arg(percent(b.piPercent), price(b.terms.piTerm));
        else
            lines << QStringLiteral("PI não deduzido (o ajuste não o considera)");
    }
    lines << QStringLiteral("Preço com ajuste: %1").arg(price(b.terms.value));
    return lines.join(QLatin1Char('\n'));
}

QString breakdownLine(const PriceBreakdown& b, const std::string& branch)
{
    QString line = QStringLiteral("Preço: %1").arg(price(b.unitPrice));
    if (!b.source) {
        line +=
            QStringLiteral(" (sem ajuste para a filial %1)").arg(QString::fromStdString(branch));
    } else {
        // The sign is written as the operator and the amount without it, so -5 reads "− ajuste
        // 5,00 %" and not "+ ajuste -5,00 %". The tooltip prints the signed percentage instead.
        const double a = b.source->adjustment.percent;
        line += QStringLiteral(" %1 ajuste %2 (%3)")
                    .arg(a < 0 ? QStringLiteral("−") : QStringLiteral("+"), percent(std::abs(a)),
                         adjustmentRow(*b.source));
        // When PI is not deducted the line leaves it out, whereas the tooltip says so explicitly.
        if (b.terms.deductsPi)
            line += QStringLiteral(" − PI %1").arg(percent(b.piPercent));
    }
    return line + QStringLiteral(" = %1").arg(price(b.terms.value));
}

} // namespace Cli_sup03000
