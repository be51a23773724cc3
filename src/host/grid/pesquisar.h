// The host's list dialog: shows the rows of a data source's table in a grid, lets the user find a
// row by typing and pick it.
#pragma once

#include "hostexport.h"

#include <QString>

namespace platform {
class TDataSource;
}

//! Shows the rows of dataSource's table in a modal list dialog titled title, run through
//! UiService().execModal (dialog "frmPesquisa", search edit "edtPesquisa", grid "dbgPesquisa").
//! allFields: list every field, not only the visible ones. findAsYouType: typing positions the
//! list on the first row where a word of any listed column (as the list shows it) begins with
//! the typed text, letter case and accents ignored ("sud" finds "003 - Sudeste").
//! Enter, OK or a double click pick the current row: the table stays on it and the result is true.
//! Esc or Cancel put the table back on the row it was on and give false. A closed table gives
//! false at once.
HOST_EXPORT bool Pesquisar(platform::TDataSource& dataSource, const QString& title,
                           bool allFields = false, bool findAsYouType = true);
