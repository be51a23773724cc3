// Order price editing in the product view: the only editable cell is the order price, and every
// posted row sends its order price to the server (SetItemCole). A value that is refused, by the
// field or by the server, stays where the buyer typed it: the focus goes back to its cell.
#include "Cli_sup03000_form.h"
#include "format.h"
#include "hostevents.h"
#include "remotecall.h"
#include "tdbgrid.h"
#include "tmessages.h"
#include "tnetconnection.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

using Cli_sup03000::TView;

namespace {

constexpr const char* kOrderPrice = "VRPRECOVNDORDEM";
//! How often the return to the cell looks again while the error message is still on screen.
constexpr int kMessageWaitMs = 50;

//! Whether the order price field takes the text (an empty one clears it).
bool acceptedOrderPrice(const QString& text)
{
    double value = 0;
    return text.trimmed().isEmpty() || platform::TryStrToFloat(text.toStdString(), value);
}

} // namespace

void TfrmConsListPrec::applyOrderPriceEditing()
{
    const platform::TField* field = dbgProduto->SelectedField();
    dbgProduto->SetOption(TDBGridOption::dgEditing, field && field->FieldName() == kOrderPrice);
}

void TfrmConsListPrec::sbtAlterarClick()
{
    TfrmPadraoSimples::sbtAlterarClick();
    applyOrderPriceEditing();
    if (dbgProduto->Options().testFlag(TDBGridOption::dgEditing))
        dbgProduto->FocusField(kOrderPrice);
}

void TfrmConsListPrec::dbgProdutoColExit()
{
    applyOrderPriceEditing();
}

void TfrmConsListPrec::dbgProdutoKeyPress()
{
    applyOrderPriceEditing();
}

void TfrmConsListPrec::cdsProdutoAfterPost()
{
    const platform::TClientDataSet& row = data.cdsProduto;
    auto text = [&row](const char* field) {
        return QString::fromStdString(row.FieldByName(field).AsString());
    };
    TRemoteArgs args;
    args << row.FieldByName(kOrderPrice).AsFloat() << text("CDFILIAL") << text("NRCOLEPRECO")
         << text("CDMARCA") << text("CDREGIAO") << text("CDFORNECED") << text("CDPRODUTO");
    try {
        CallServer(*netConsListPrec,
                   TWaitOptions{this, 1, msgPadrao->Msg(QStringLiteral("Atual_Server"))},
                   QStringLiteral("SetItemCole"), args);
    } catch (...) {
        // The row keeps the value and its pending change; the buyer is brought back to it.
        orderPriceNotStored(std::nullopt);
        throw;
    }
    data.cdsProduto.MergeChangeLog();
    stbStatus->showMessage(QStringLiteral("Preço de venda à ordem gravado."));
    ControlaBotoes();
}

void TfrmConsListPrec::orderPriceCommitted(QWidget* editor)
{
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    const platform::TField* field = dbgProduto->SelectedField();
    if (line && field && field->FieldName() == kOrderPrice && !acceptedOrderPrice(line->text()))
        orderPriceNotStored(line->text());
}

void TfrmConsListPrec::orderPriceNotStored(const std::optional<QString>& typed)
{
    stbStatus->showMessage(QStringLiteral("Preço de venda à ordem não gravado."));
    returnToOrderPriceCell(typed);
}

void TfrmConsListPrec::returnToOrderPriceCell(const std::optional<QString>& typed)
{
    // After the error message: while it is open, the focus belongs to it.
    QTimer::singleShot(QApplication::activeModalWidget() ? kMessageWaitMs : 0, this, [this, typed] {
        if (QApplication::activeModalWidget()) {
            returnToOrderPriceCell(typed);
            return;
        }
        if (!data.cdsProduto.Active() || shownView() != TView::Produto)
            return;
        HostEvents::fire([this] { dbgProduto->FocusField(kOrderPrice); }, this);
        // A text the field refused goes back into the reopened editor.
        auto* editor = qobject_cast<QLineEdit*>(focusWidget());
        if (typed && editor && dbgProduto->isAncestorOf(editor)) {
            editor->setText(*typed);
            editor->setModified(true);
        }
    });
}

void TfrmConsListPrec::connectOrderPrice()
{
    dbgProduto->OnColExit = [this](TDBGrid&) { dbgProdutoColExit(); };
    dbgProduto->OnKeyPress = [this](TDBGrid&, QChar&) { dbgProdutoKeyPress(); };
    data.cdsProduto.AfterPost = [this](platform::TClientDataSet&) { cdsProdutoAfterPost(); };
    // Connected after the grid's own handling, so it sees the text the field was given.
    connect(dbgProduto->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            [this](QWidget* editor) { orderPriceCommitted(editor); });
    // The status line speaks of a row of the product view: another view shown, it is gone.
    connect(pgcPadrao, &QTabWidget::currentChanged, stbStatus, &QStatusBar::clearMessage);
}
