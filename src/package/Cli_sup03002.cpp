#include "Cli_sup03002.h"

#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03002_form.h"
#include "heldscreen.h"
#include "remotecall.h"
#include "tmessages.h"
#include "uiservice.h"

#include <QLabel>
#include <QTabWidget>
#include <memory>

namespace Cli_sup03002 {

extern "C" {
TfrmAltItemCot* frmAltItemCot = nullptr;
}

namespace {

constexpr int kWaitKind = 6;

QString textOf(const platform::TClientDataSet& table, const char* field)
{
    return QString::fromStdString(table.FieldByName(field).AsString());
}

//! The table of the view the consultation screen shows.
platform::TClientDataSet& sourceTable(TfrmConsListPrec& consultation)
{
    return consultation.pgcPadrao->currentWidget() == consultation.tshProduto
               ? consultation.data.cdsProduto
               : consultation.data.cdsFornecedor;
}

} // namespace

void CriaAltItemCot()
{
    TfrmConsListPrec* consultation = Cli_sup03000::frmConsListPrec;
    if (!consultation) {
        return;
    }
    platform::TClientDataSet& source = sourceTable(*consultation);
    // A view with no loaded rows has no current item to justify: nothing to open.
    if (!source.Active() || source.IsEmpty()) {
        return;
    }

    // Owned here until it is shown: a viewer whose load fails is released at once.
    std::unique_ptr<TfrmAltItemCot> viewer(Package::CreateHeldScreen(frmAltItemCot));
    TRemoteArgs args;
    for (const char* field :
         {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
        args << textOf(source, field);
    }
    CallServerInto(*consultation->netConsListPrec, TWaitOptions{consultation, kWaitKind, {}},
                   QStringLiteral("GetMovopItemCot"), args, viewer->cdsJusAltCot);
    // The history of the order price is fetched when its page is shown, with the same key.
    viewer->loadOrderPriceHistory = [net = consultation->netConsListPrec, consultation,
                                     args](platform::TClientDataSet& history) {
        CallServerInto(*net, TWaitOptions{consultation, kWaitKind, {}},
                       QStringLiteral("GetHistPrecoOrdem"), args, history);
    };
    viewer->lblErro->setText(viewer->msgPadrao->Msg(QStringLiteral("Dados")) +
                             textOf(source, "NRCOLEPRECO") + QStringLiteral(" / ") +
                             textOf(source, "NMREGIAO") + QStringLiteral(" / ") +
                             textOf(source, "NMRAZSOCFORN"));
    // From here on the viewer's close handling releases it.
    UiService().execModal(*viewer.release());
}

} // namespace Cli_sup03002
