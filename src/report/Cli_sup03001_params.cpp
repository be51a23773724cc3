// The values the report's query receives: the consultation screen's region and validity, the
// operation-date range and the product range with their "all" flags. Only the parameters the
// query declares are set; the others are skipped without notice.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03001_form.h"
#include "consiste.h"
#include "hostclock.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"

#include <QLineEdit>

using Consiste::EmptyString;

namespace {

//! Follows the final code, so that every longer code beginning with it lies in the range.
const QString kCodeFiller(20, QLatin1Char('Z'));
const QString kBlank(QStringLiteral(" "));

} // namespace

void TfrmJustAltCot::rpddPadraoBeforeGetQueryParams(TParams& params, bool&)
{
    const auto set = [&params](const char* name, const auto& assign) {
        const QString parameter = QString::fromLatin1(name);
        if (ExistParam(params, parameter)) {
            assign(params.ParamByName(parameter));
        }
    };

    // Without a consultation screen (the launcher called on its own) these are empty.
    const TfrmConsListPrec* consultation = Cli_sup03000::frmConsListPrec;
    set("P_CDREGIAO", [&](TParam& p) {
        p.SetAsString(consultation ? consultation->medCdRegiao->text() : QString());
    });
    set("P_DTINIVALITM", [&](TParam& p) {
        consultation ? p.SetAsDateTime(consultation->depValInicial->GetDate())
                     : p.Clear(TParamKind::DateTime);
    });
    set("P_DTFINVALITM", [&](TParam& p) {
        consultation ? p.SetAsDateTime(consultation->depValFinal->GetDate())
                     : p.Clear(TParamKind::DateTime);
    });

    const bool allDates = EmptyString(depDataIni->text()) && EmptyString(depDataFinal->text());
    set("L_DATA", [&](TParam& p) { p.SetAsString(allDates ? QStringLiteral("T") : "X"); });
    set("P_DTOPERINI",
        [&](TParam& p) { allDates ? p.SetAsInteger(1) : p.SetAsDateTime(depDataIni->GetDate()); });
    set("P_DTOPERFIN",
        [&](TParam& p) { p.SetAsDateTime(allDates ? HostClock::Now() : depDataFinal->GetDate()); });

    const bool allProducts = EmptyString(medCdProdIni->text()) && EmptyString(medCdProdFin->text());
    const auto product = [&](const QString& value) { return allProducts ? kBlank : value; };
    set("L_PRODUTO", [&](TParam& p) { p.SetAsString(allProducts ? QStringLiteral("T") : "X"); });
    set("P_CDPRODINI", [&](TParam& p) { p.SetAsString(product(medCdProdIni->text())); });
    set("P_CDPRODFIN",
        [&](TParam& p) { p.SetAsString(product(medCdProdFin->text() + kCodeFiller)); });
    set("P_PRODINI", [&](TParam& p) { p.SetAsString(product(medCdProdIni->text())); });
    set("P_PRODFIN", [&](TParam& p) { p.SetAsString(product(medCdProdFin->text())); });
    set("P_NMPRODINI", [&](TParam& p) { p.SetAsString(product(edtNmProdIni->text())); });
    set("P_NMPRODFIN", [&](TParam& p) { p.SetAsString(product(edtNmProdFin->text())); });
}
