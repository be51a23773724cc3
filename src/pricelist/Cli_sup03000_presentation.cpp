/*
 * Turns coded item fields and row counts into display text. The functions keep no state: wording
 * comes from the caller's message table or from literals here, and blank tests and mask choice
 * from Consiste. The loading text builds on the plain count text.
 */
#include "Cli_sup03000_presentation.h"

#include "consiste.h"
#include "editmask.h"
#include "format.h"
#include "tmessages.h"

#include <QLocale>

namespace Cli_sup03000 {

QString registrationTypeText(const QString& type, const TMessages& messages)
{
    if (type == QLatin1String("J"))
        return messages.Msg(QStringLiteral("CGC"));
    if (type == QLatin1String("F"))
        return messages.Msg(QStringLiteral("CPF"));
    if (type == QLatin1String("I"))
        return messages.Msg(QStringLiteral("JURIDICA"));
    if (type == QLatin1String("O"))
        return messages.Msg(QStringLiteral("OUTROS"));
    return {};
}

QString registrationNumberText(const QString& type, const QString& number)
{
    return QString::fromStdString(
        platform::FormatMaskText(Consiste::PictPess(type).toStdString(), number.toStdString()));
}

QString priceListText(const QString& number, std::optional<platform::TDateTime> plannedPurchase,
                      const QString& description)
{
    QString text;
    if (!Consiste::EmptyString(number))
        text += number;
    // Date and description bring their own leading separator, so a missing date gives "12 - D"
    // without a doubled dash.
    if (plannedPurchase)
        text += QStringLiteral(" - ") + QString::fromStdString(platform::FormatDateTime(
                                            "ddd ddddd hh:nn:ss", *plannedPurchase));
    if (!Consiste::EmptyString(description))
        text += QStringLiteral(" - ") + description;
    return text;
}

PaymentPresentation paymentPresentation(const QString& mode, const QString& dayMarker,
                                        bool tableEmpty, const TMessages& messages)
{
    PaymentPresentation p;
    p.pelaForma = mode == QLatin1String("V");
    p.pgtoFixo = mode == QLatin1String("F");
    p.proxMes = dayMarker == QLatin1String("E");
    if (p.pelaForma)
        p.text = messages.Msg(QStringLiteral("tip_pgto_v"));
    if (p.pgtoFixo)
        p.text = messages.Msg(QStringLiteral("tip_pgto_F"));
    // A blank mode gets its own text only when the table has rows. An unlisted mode such as "X"
    // leaves text unset, which tells the caller to keep what it shows.
    if (Consiste::EmptyString(mode) && !tableEmpty)
        p.text = messages.Msg(QStringLiteral("tip_pgto_null"));
    return p;
}

QString countText(std::size_t n)
{
    // The fixed locale makes the grouping independent of the user's settings: 1234567 gives
    // "1.234.567".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(static_cast<qulonglong>(n));
}

QString loadingCountText(std::size_t rows)
{
    // Only exactly 1 takes the singular, so 0 reads "0 linhas".
    return QStringLiteral("Carregando… %1 %2")
        .arg(countText(rows), rows == 1 ? QStringLiteral("linha") : QStringLiteral("linhas"));
}

} // namespace Cli_sup03000
