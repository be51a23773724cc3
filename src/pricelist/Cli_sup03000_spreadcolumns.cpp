// The quote-spread columns of both grids, added hidden after the design's columns; the buyer
// shows them from the column titles' menu.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_spread.h"
#include "tdbgrid.h"
#include "tdbgridcolumnmenu.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>

using namespace Cli_sup03000;

// The width is the larger of two needs: the sample text in bold with its padding, and the title in
// the header's font with its margins. A short sample such as "999" therefore still leaves room for
// "Cotações".
TColumn& TfrmConsListPrec::addAnalysisColumn(TDBGrid& grid, TDBGridColumnMenu& menu,
                                             const char* field, const QString& sample)
{
    TColumn& column = grid.AddColumn(field);
    column.SetReadOnly(true);
    column.SetVisible(false);
    const int titleMargin =
        2 * grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid) + 8;
    QFont bold = grid.font();
    bold.setBold(true); // agreements are drawn in bold
    column.SetWidth(
        std::max(QFontMetrics(bold).horizontalAdvance(sample) + 3 + 6,
                 QFontMetrics(grid.horizontalHeader()->font()).horizontalAdvance(column.Title()) +
                     titleMargin));
    // The column starts invisible, and this entry in the menu is what lets the user bring it up.
    menu.AddOptional(column);
    return column;
}

void TfrmConsListPrec::connectSpread()
{
    // Each grid gets its own menu and its own four columns. The integer field is the count, sized
    // for three digits; the prices are sized for five decimals.
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor}) {
        auto* menu = new TDBGridColumnMenu(*grid);
        for (const FieldDef& def : spreadFields()) {
            const bool count = def.type == platform::TFieldType::Integer;
            addAnalysisColumn(*grid, *menu, def.name,
                              count ? QStringLiteral("999") : QStringLiteral("99.999,99999"));
        }
    }
}
