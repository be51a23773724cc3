// The checks of the date and product ranges, and the handlers of the edits that hold them.
#include "Cli_sup03001_form.h"
#include "consiste.h"
#include "focustracker.h"
#include "productlibrary.h"
#include "tadoibquery.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"
#include "tmessages.h"

#include <QLineEdit>

using Consiste::EmptyString;

// Reads the current row of qryProduto, which both lookup buttons share, so it belongs in the
// AfterPesq handlers, while the picked row is still current.
QString TfrmJustAltCot::pickedProduct(const char* field) const
{
    return QString::fromStdString(qryProduto->FieldByName(QString::fromLatin1(field)).AsString());
}

void TfrmJustAltCot::depDataIniDateChange()
{
    // An edit without a date gives 0, whose weekday (30/12/1899) is shown as well.
    edtDataIni->setText(Consiste::NomeSemana(depDataIni->GetDate()));
}

void TfrmJustAltCot::depDataFinalDateChange()
{
    edtDataFinal->setText(Consiste::NomeSemana(depDataFinal->GetDate()));
}

// The weekday shown belongs to the earlier text; depDataIniDateChange writes the new one.
void TfrmJustAltCot::depDataIniChange()
{
    edtDataIni->clear();
}

void TfrmJustAltCot::depDataFinalChange()
{
    edtDataFinal->clear();
}

void TfrmJustAltCot::depDataIniExit()
{
    depDataIni->CheckValidDate();
}

void TfrmJustAltCot::depDataFinalExit()
{
    depDataFinal->CheckValidDate();
}

void TfrmJustAltCot::medCdProdIniChange()
{
    edtNmProdIni->clear();
}

void TfrmJustAltCot::medCdProdFinChange()
{
    edtNmProdFin->clear();
}

// The other bound is not required yet, because the user may still be on the way to it; Validacao
// asks for both.
void TfrmJustAltCot::medCdProdIniExit()
{
    Vd_ProdIni(false);
}

void TfrmJustAltCot::medCdProdFinExit()
{
    Vd_ProdFin(false);
}

void TfrmJustAltCot::sbtProdIniAfterPesq()
{
    // Writing the code empties the name through the change handler, so the name comes second.
    medCdProdIni->setText(pickedProduct("CDARVPROD"));
    edtNmProdIni->setText(pickedProduct("NMPRODUTO"));
}

void TfrmJustAltCot::sbtProdFinAfterPesq()
{
    medCdProdFin->setText(pickedProduct("CDARVPROD"));
    edtNmProdFin->setText(pickedProduct("NMPRODUTO"));
}

// A blank bound passes here. A half-filled range is caught by the call for the filled bound: with
// "A10" as initial code, no final code and required set, Vd_ProdIni fails with otherKey's message.
void TfrmJustAltCot::checkProduct(TMaskEdit* own, TMaskEdit* other, QLineEdit* name,
                                  const QString& otherKey, bool required, QWidget* focusOnFailure)
{
    const bool ownBlank = EmptyString(own->text());
    const bool otherBlank = EmptyString(other->text());
    QString code = own->text();
    try {
        if (!ownBlank && otherBlank && required) {
            MensErro(msgPadrao->Msg(otherKey), true);
        }
        if (!ownBlank) {
            ValidEx(DtsProduto, Brimora::TPictType::Produto, code, {}, QString(), true);
            name->setText(Dados_Produto(code).value(0));
            // Codes are texts: compared by character code, a prefix before the longer code.
            if (!otherBlank && medCdProdIni->text() > medCdProdFin->text()) {
                // "A2" to "A10" is refused, since "2" comes after "1"; equal codes pass as a range
                // of one product.
                MensErro(msgPadrao->Msg(QStringLiteral("Prod_Me")), true);
            }
        }
    } catch (...) {
        // Also when leaving this edit with Tab was heading for the other one already.
        TFocusTracker::of(focusOnFailure)->setFocusAfterFailure(focusOnFailure);
        // Rethrown so that the caller stops too: Validacao does not go on to the next bound, and
        // the report action does not run.
        throw;
    }
}

void TfrmJustAltCot::Vd_ProdIni(bool required)
{
    checkProduct(medCdProdIni, medCdProdFin, edtNmProdIni, QStringLiteral("ProdFin_inf"), required,
                 medCdProdFin);
}

void TfrmJustAltCot::Vd_ProdFin(bool required)
{
    checkProduct(medCdProdFin, medCdProdIni, edtNmProdFin, QStringLiteral("ProdIni_inf"), required,
                 medCdProdIni);
}

// The dates come before the products, and the first failure ends the check. Both dates blank, or
// both products blank, is accepted as no restriction.
void TfrmJustAltCot::Validacao()
{
    depDataIni->CheckValidDate();
    depDataFinal->CheckValidDate();
    if (depDataIni->text().isEmpty() && !EmptyString(depDataFinal->text())) {
        // The focus is set before the message because the failure leaves the method there.
        depDataIni->setFocus(Qt::OtherFocusReason);
        MensErro(msgPadrao->Msg(QStringLiteral("DtIni_Inv")), true);
    }
    if (depDataFinal->text().isEmpty() && !EmptyString(depDataIni->text())) {
        depDataFinal->setFocus(Qt::OtherFocusReason);
        MensErro(msgPadrao->Msg(QStringLiteral("DtFin_Inv")), true);
    }
    const platform::TDateTime initial = depDataIni->GetDate();
    const platform::TDateTime final = depDataFinal->GetDate();
    // Blank dates are kept out of the comparison. The same day twice passes; a final date one day
    // before the initial one fails.
    if (!(final >= initial) && !EmptyString(depDataIni->text()) &&
        !EmptyString(depDataFinal->text())) {
        depDataIni->setFocus(Qt::OtherFocusReason);
        MensErro(msgPadrao->Msg(QStringLiteral("Data_Erro")), true);
    }
    // Both calls are needed: when only the final code is filled, the first one passes and the
    // second one fails.
    Vd_ProdIni(true);
    Vd_ProdFin(true);
}
