// AbreQuerys: the screen's side of loading a view: the filter values in, the wait animation over
// the call and the copy, and the rebinding of the detail panel to the view shown.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_itemload.h"
#include "Cli_sup03000_presentation.h"
#include "brimora.h"
#include "remotecall.h"
#include "tdateeditplus.h"
#include "tdbedit.h"
#include "tmaskedit.h"
#include "tmessages.h"
#include "waitanimation.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>

using namespace Cli_sup03000;

namespace {

//! The ten arguments as the remote call takes them.
TRemoteArgs remoteArgs(const LoadArguments& a)
{
    TRemoteArgs args;
    args << a.valInicial << a.valFinal << a.dataProc << QString::fromStdString(a.cdRegiao)
         << QString::fromStdString(a.modulo) << QString::fromStdString(a.cdFilial)
         << QString::fromStdString(a.escopo) << QString::fromStdString(a.cdOperador) << a.ordPrPI
         << a.filialInformada;
    return args;
}

} // namespace

TWaitOptions TfrmConsListPrec::waitOptions(const QString& method) const
{
    // Kind 6 over the host's main window, with the text whose key is the method's name.
    return TWaitOptions::fromMessages(nullptr, 6, *msgPadrao, method);
}

void TfrmConsListPrec::AbreQuerys()
{
    LoadInputs in;
    in.medFilial = medFilial->text().toStdString();
    in.filiProc = Brimora::FiliProc().toStdString();
    in.moduFili = Brimora::ModuFili();
    in.cdRegiao = medCdRegiao->text().toStdString();
    in.valInicial = depValInicial->GetDate();
    in.valFinal = depValFinal->GetDate();
    in.todos = rbtTodos->isChecked();
    in.ordPrPI = chbOrdPrPI->isChecked();
    in.cdOperador = stCdOperador.toStdString();
    in.dataProc = [](const std::string& branch) {
        return Brimora::DataProc(QString::fromStdString(branch));
    };
    const LoadArguments args = deriveLoadArguments(in);
    stCdFilial = QString::fromStdString(args.cdFilial);

    const TView view = shownView();
    platform::TDataSource* source = view == TView::Produto ? &dtsPadrao : &data.dtsFornecedor;
    const bool loading = !viewTable(data, view).Active();
    if (loading) {
        const QString method = QString::fromLatin1(loadMethod(view));
        const QString waitText = msgPadrao->Msg(method);
        // The outer animation stays up through the copy of the reduction; the call's own one
        // nests inside it.
        TWaitAnimation wait(nullptr, 6, waitText);
        // The marks belong to the rows that went; the rows coming in are marked once all are in.
        bestPricesOf(viewTable(data, view)).clear();
        LoadFeedback feedback;
        // Rows the buyer's filter would hide are not shown before the filter can apply.
        feedback.showRows = viewFilter.empty();
        QString counting;
        feedback.counted = [&](std::size_t rows) {
            counting = loadingCountText(rows);
            if (TWaitPanel* panel = CurrentWaitPanel())
                panel->setText(waitText + QLatin1Char('\n') + counting);
            stbStatus->showMessage(counting);
        };
        {
            // Whatever way the load ends, the count goes with it.
            m_loadingView = true;
            const auto done = qScopeGuard([&] {
                m_loadingView = false;
                if (!counting.isEmpty() && stbStatus->currentMessage() == counting)
                    stbStatus->clearMessage();
            });
            loadItems(
                data, view, args, reductionApplies(data.cdsParaSupri, in.moduFili),
                view == TView::Produto ? m_produtoAnswer : m_fornecedorAnswer,
                [this](const std::string& name, const LoadArguments& a,
                       platform::TResultStream& stream, const std::function<void()>& progress) {
                    const QString m = QString::fromStdString(name);
                    CallServerStreamed(*netConsListPrec, waitOptions(m), m, remoteArgs(a), stream,
                                       progress);
                },
                feedback);
        }
        historyRowMoved();
    }
    for (TDBEdit* edit : {dbeProduto, dbeMarca, dbeCdRegiao, dbeNmRegiao, dbeQtdeDisp, dbeTipoForn,
                          dbeNrInsc, dbeNmRazSoc, dbeFone, dbeCdFormPgto, dbeDiaFixo, dbeParc})
        edit->SetDataSource(source);
    // The comparison is added work: it runs once the load is complete and cannot undo it.
    if (loading)
        compareAfterLoad(viewTable(data, view));
    showPriceBreakdown(viewTable(data, view));
}
