/*
 * Runs a lookup from a button click: Pesquisa asks the before-event for leave, opens a closed host
 * query, lists the rows and, after a pick, moves the focus and runs the after-event. Each step can
 * end the lookup, and the result is true only when the last one is reached.
 */
#include "tbtnpesquisa.h"

#include "clientdataset.h"
#include "errorservice.h"
#include "hostevents.h"
#include "pesquisar.h"
#include "tadoibquery.h"
#include "uiservice.h"

#include <QStyle>

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : QToolButton(parent)
{
    setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    setToolTip(QStringLiteral("Pesquisar"));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this,
            [this] { HostEvents::fireFromSignal([this] { Pesquisa(); }, this); });
}

bool TBtnPesquisa::Pesquisa()
{
    bool allow = true;
    // Runs before the data source is read, so a handler may still change the data source, the
    // title or the empty-list text for this very lookup.
    if (BeforePesq) {
        BeforePesq(*this, allow);
    }
    if (!allow) {
        return false;
    }
    const platform::TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    // A closed list of the host database is read when first wanted, and kept open.
    if (TADOIBQuery* query = TADOIBQuery::ofTable(ds); query && !query->Active()) {
        query->Open();
    }
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        UiService().showMessage(TUiService::MessageKind::Information, window(),
                                m_emptyListText.isEmpty()
                                    ? QStringLiteral("Não há registros para pesquisar.")
                                    : m_emptyListText);
        return false;
    }
    if (!Pesquisar(*m_dataSource, m_title, false, true)) {
        return false;
    }
    // m_associated is a QPointer, so a control destroyed meanwhile reads as null and is skipped.
    if (m_associated && m_associated->isEnabled() && m_associated->isVisible()) {
        m_associated->setFocus(Qt::OtherFocusReason);
        // An exit check that refused the move ends the lookup; the table stays on the row.
        HostEvents::rethrowPending();
    }
    if (AfterPesq) {
        AfterPesq(*this);
    }
    return true;
}
