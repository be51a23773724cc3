// Closing the consultation screen with order prices being edited or not stored: every road to a
// close (Operação > Sair, the window's button, the shell's exit) asks the buyer first.
#include "Cli_sup03000_form.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "uiservice.h"

#include <QAbstractItemDelegate>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

void TfrmConsListPrec::closeEvent(QCloseEvent* event)
{
    // After the question the focus returns to the grid, not along the tab chain into the filter
    // panel (whose entry would ask again and empty the views).
    const platform::TDataSetState state = data.cdsProduto.State();
    if (pendingOrderPrices.count() > 0 || state == platform::TDataSetState::Edit ||
        state == platform::TDataSetState::Insert)
        dbgProduto->setFocus();
    if (!settleUnsavedOrderPrices()) {
        event->ignore();
        return;
    }
    TfrmPadraoSimples::closeEvent(event);
}

bool TfrmConsListPrec::settleUnsavedOrderPrices()
{
    platform::TClientDataSet& table = data.cdsProduto;
    if (!table.Active())
        return true;
    // A text still in the in-place editor goes into the row first, as leaving the cell does.
    if (dbgProduto->IsEditing()) {
        if (QWidget* editor = dbgProduto->indexWidget(dbgProduto->currentIndex())) {
            emit dbgProduto->itemDelegate()->commitData(editor);
            emit dbgProduto->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    const bool editing = table.State() == platform::TDataSetState::Edit ||
                         table.State() == platform::TDataSetState::Insert;
    if (!editing && pendingOrderPrices.count() == 0)
        return true;

    QMessageBox box(
        QMessageBox::Question, windowTitle(),
        QStringLiteral("Há preços de venda à ordem não gravados. Gravar antes de sair?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("msgPrecosNaoGravados"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (UiService().execModal(box)) {
    case QMessageBox::Yes:
        // A refusal is shown and keeps the screen open on the row.
        return HostEvents::fireFromSignal([this] { mnuGravarPendentesClick(); }, this) &&
               pendingOrderPrices.count() == 0;
    case QMessageBox::No:
        if (editing)
            table.Cancel();
        pendingOrderPrices.clear();
        return true;
    default:
        return false;
    }
}
