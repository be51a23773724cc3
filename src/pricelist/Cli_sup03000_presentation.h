// The texts that the consultation screen shows for coded fields of an item row: the supplier's
// registration type and number and the price-list reference, and the payment-mode text of the
// detail panel.
#pragma once

#include "datetime.h"

#include <QString>
#include <cstddef>
#include <optional>

class TMessages;

namespace Cli_sup03000 {

//! "Jurídica", "Física", "Insc. Jurídica" or "Outros" (keys CGC, CPF, JURIDICA, OUTROS) for the
//! exact letters J, F, I and O; empty for anything else.
QString registrationTypeText(const QString& type, const TMessages& messages);

//! The registration number through the host's mask for its registration type.
QString registrationNumberText(const QString& type, const QString& number);

//! "L - ddd dd/mm/yyyy hh:nn:ss - D" from the list number L, the planned purchase moment and the
//! description D, each part (and its separator) only when present.
QString priceListText(const QString& number, std::optional<platform::TDateTime> plannedPurchase,
                      const QString& description);

//! Which payment panel a payment mode shows and what the payment text becomes.
struct PaymentPresentation
{
    bool pelaForma = false;      //!< mode "V": by payment form
    bool pgtoFixo = false;       //!< mode "F": fixed day
    bool proxMes = false;        //!< the first instalment falls in the next month ("E")
    std::optional<QString> text; //!< none: the payment text keeps what it had
};

PaymentPresentation paymentPresentation(const QString& mode, const QString& dayMarker,
                                        bool tableEmpty, const TMessages& messages);

//! A count as the screen writes counts: pt-BR groups of thousands ("120.000").
QString countText(std::size_t n);

//! The rows of a load read so far: "Carregando… 120.000 linhas" ("1 linha").
QString loadingCountText(std::size_t rows);

} // namespace Cli_sup03000
