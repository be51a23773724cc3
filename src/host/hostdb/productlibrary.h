// The product library: checks a product code a user typed and gives a product's data, from the
// PRODUTO table of the host database (CDPRODUTO internal code, CDARVPROD the code users know,
// NMPRODUTO the name).
#pragma once

#include "brimora.h"
#include "hostexport.h"

#include <QString>
#include <QStringList>

namespace platform {
class TDataSource;
}

//! Options of ValidEx; none are needed by this module's screens.
enum class TValidOption
{
};

//! Checks that `code` (a CDARVPROD as typed, blanks around ignored) names a product of the host
//! database; a product added after a lookup list was read counts too. When the lookup data
//! source's table is open and has a CDARVPROD field, it is left on the product's row (where it
//! holds one). On success `code` is rewritten to the
//! stored form and true is returned. An unknown code shows "Produto '<code>' não cadastrado."
//! (or `message` when not empty) through MensErro when `raise` is true, else returns false.
HOST_EXPORT bool ValidEx(platform::TDataSource& lookup, Brimora::TPictType kind, QString& code,
                         std::initializer_list<TValidOption> options, const QString& message,
                         bool raise);

//! Data of the product whose CDARVPROD is `code`: {NMPRODUTO, CDPRODUTO, CDARVPROD}. Raises
//! through MensErro "Produto '<code>' não cadastrado." when there is none.
HOST_EXPORT QStringList Dados_Produto(const QString& code);
