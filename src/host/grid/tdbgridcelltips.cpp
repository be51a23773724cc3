/*
 * Catches tooltip events on the grid's viewport before the grid handles them, finds the cell under
 * the mouse and shows what the provider returns for it. An empty text, whether from the provider,
 * a failed check or an unreadable row, passes the event on, so the delegate's tooltip for cut text
 * still gets its turn.
 */
#include "tdbgridcelltips.h"

#include "clientdataset.h"
#include "errors.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QHelpEvent>
#include <QToolTip>

TDBGridCellTips::TDBGridCellTips(TDBGrid& grid, Provider provider)
    : QObject(&grid), m_grid(grid), m_provider(std::move(provider))
{
    grid.viewport()->installEventFilter(this);
}

QString TDBGridCellTips::textAt(int row, int column) const
{
    TDBGridModel& model = m_grid.model();
    platform::TClientDataSet* table = model.dataSet();
    if (!m_provider || !table || !table->Active() || row < 0 || row >= model.rowCount() ||
        column < 0 || column >= static_cast<int>(m_grid.Columns().size())) {
        return {};
    }
    TColumn& col = *m_grid.Columns()[static_cast<std::size_t>(column)];
    try {
        if (model.isEditedRow(row)) {
            return m_provider(m_grid, col);
        }
        // The scope must stay alive until the provider has returned: its field accessors read this
        // record only that long.
        auto scope = table->ReadRecord(model.recNoOf(row));
        return m_provider(m_grid, col);
    } catch (const platform::EPlatformError&) {
        // A row that cannot be read has no tooltip; the grid goes on working.
        return {};
    }
}

bool TDBGridCellTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != m_grid.viewport()) {
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = m_grid.indexAt(help->pos());
    const QString text = index.isValid() ? textAt(index.row(), index.column()) : QString();
    if (text.isEmpty()) {
        return QObject::eventFilter(watched, event);
    }
    QToolTip::showText(help->globalPos(), text, m_grid.viewport(), m_grid.visualRect(index));
    // True ends the event here; otherwise the grid would replace this tooltip with its own.
    return true;
}
