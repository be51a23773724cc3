// Order price editing in the product view: the only editable cell is the order price, and every
// posted row sends its order price to the server (SetItemCole).
#include "Cli_sup03000_form.h"
#include "remotecall.h"
#include "tdbgrid.h"
#include "tmessages.h"
#include "tnetconnection.h"

namespace {

constexpr const char* kOrderPrice = "VRPRECOVNDORDEM";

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
    CallServer(*netConsListPrec, TWaitSpec{this, 1, msgPadrao->Msg(QStringLiteral("Atual_Server"))},
               QStringLiteral("SetItemCole"), args);
    data.cdsProduto.MergeChangeLog();
    ControlaBotoes();
}

void TfrmConsListPrec::connectOrderPrice()
{
    dbgProduto->OnColExit = [this](TDBGrid&) { dbgProdutoColExit(); };
    dbgProduto->OnKeyPress = [this](TDBGrid&, QChar&) { dbgProdutoKeyPress(); };
    data.cdsProduto.AfterPost = [this](platform::TClientDataSet&) { cdsProdutoAfterPost(); };
}
