// The payment terms of the current item, fetched once per supplier and product and listed in the
// host's list dialog (button sbtFormPgto, or F9 in the payment-form name).
#include "Cli_sup03000_form.h"
#include "errorservice.h"
#include "pesquisar.h"
#include "remotecall.h"
#include "tdbedit.h"
#include "tmessages.h"
#include "tnetconnection.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTabWidget>
#include <QToolButton>

using Cli_sup03000::TView;

namespace {

std::string codeOf(const platform::TClientDataSet& table, const char* field)
{
    return table.Active() && !table.IsEmpty() ? table.FieldByName(field).AsString() : std::string();
}

//! Runs a click of the payment-term button when F9 is released in the payment-form name.
class F9Filter : public QObject
{
public:
    F9Filter(QObject* parent, QToolButton* button) : QObject(parent), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9)
            m_button->click();
        return QObject::eventFilter(watched, event);
    }

private:
    QToolButton* m_button;
};

} // namespace

void TfrmConsListPrec::sbtFormPgtoClick()
{
    const platform::TClientDataSet& item =
        shownView() == TView::Produto ? data.cdsProduto : data.cdsFornecedor;
    const bool loaded = codeOf(item, "CDFORNECED") == codeOf(data.cdsPrazoPgto, "CDFORNECED") &&
                        codeOf(item, "CDPRODUTO") == codeOf(data.cdsPrazoPgto, "CDPRODUTO");
    if (!loaded) {
        TRemoteArgs args;
        for (const char* field :
             {"CDFILIAL", "NRCOLEPRECO", "CDREGIAO", "CDFORNECED", "CDPRODUTO", "CDMARCA"})
            args << QString::fromStdString(codeOf(item, field));
        CallServerInto(*netConsListPrec, waitOptions(QStringLiteral("GetPrazoPgto")),
                       QStringLiteral("GetPrazoPgto"), args, data.cdsPrazoPgto);
    }
    if (item.Active() && !item.IsEmpty())
        Pesquisar(data.dtsPrazoPgto, msgPadrao->Msg(QStringLiteral("Tit_Pzs")), false, true);
}

void TfrmConsListPrec::connectPaymentTerms()
{
    connect(sbtFormPgto, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { sbtFormPgtoClick(); }, this); });
    dbeCdFormPgto->installEventFilter(new F9Filter(dbeCdFormPgto, sbtFormPgto));
}
