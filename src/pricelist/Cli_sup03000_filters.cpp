// The filter panel: region, branch and validity checks, the three week/date pairs, and the
// region, branch and price-list lookups with what each change clears or closes.
#include "Cli_sup03000_form.h"
#include "brimora.h"
#include "consiste.h"
#include "format.h"
#include "hostclock.h"
#include "hostevents.h"
#include "remotecall.h"
#include "tadoibquery.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"
#include "tmessages.h"
#include "tspinedit.h"

#include <QGroupBox>
#include <QLineEdit>

using platform::TClientDataSet;

//! A spin of week numbers, a date edit and the weekday box that go together.
struct TfrmConsListPrec::WeekDatePair
{
    // A pair only points at controls of the form and does not own them. The three functions below
    // build a new one on each call, so it keeps no state between events.
    TSpinEdit* spin;
    TDateEditPlus* date;
    // Receives the first three characters of the weekday name from dateChanged.
    QLineEdit* weekday;
    QString kind;     //!< "I" first day of the week, "F" last day
    bool closesLists; //!< the valid-from pair: any change asks for the price lists again
};

TfrmConsListPrec::WeekDatePair TfrmConsListPrec::pairValInicial() const
{
    // Kind "I" makes a chosen week stand for its first day, as fits the start of a validity.
    return {speValInicial, depValInicial, edtValInicial, QStringLiteral("I"), false};
}

TfrmConsListPrec::WeekDatePair TfrmConsListPrec::pairValFinal() const
{
    // Kind "F" makes the same week number stand for its last day, so choosing one week in both
    // pairs spans that whole week.
    return {speValFinal, depValFinal, edtValFinal, QStringLiteral("F"), false};
}

TfrmConsListPrec::WeekDatePair TfrmConsListPrec::pairValidadeCol() const
{
    // depValidadeCol is an argument of the GetPesqListas call, so lists loaded for an earlier
    // value no longer match once this pair changes.
    return {speValidadeCol, depValidadeCol, edtValidadeCol, QStringLiteral("I"), true};
}

namespace {

int yearOf(platform::TDateTime date)
{
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(date, year, month, day);
    return year;
}

bool canFocus(QWidget* widget)
{
    // All three conditions must hold, so that Vd_Validade can turn to another control when one
    // cannot take the focus.
    return widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

QString text(const TClientDataSet& table, const char* field)
{
    return QString::fromStdString(table.FieldByName(field).AsString());
}

//! Week number of a date text of the price-list packets; null when the text is not a date.
void setWeekOf(TClientDataSet& table, const char* dateField, const char* weekField)
{
    platform::TDateTime date = 0;
    if (platform::TryStrToDate(table.FieldByName(dateField).AsString(), date))
        table.FieldByName(weekField).SetAsInteger(Consiste::NumeroSemana(date));
}

} // namespace

// --- Week/date pairs -----------------------------------------------------------------------------

void TfrmConsListPrec::weekChanged(const WeekDatePair& pair)
{
    // Stands before the checks below, so the lists are closed even when the week was set by code
    // and the date is left alone.
    if (pair.closesLists)
        closeTable(data.cdsListasPr);
    // The date edit's exit sets the week from a typed date while the focus is already on its
    // way to the spin: only the buyer's own change of the week moves the date.
    if (!pair.spin->hasInputFocus() || !pair.spin->changedByUser())
        return;
    // A leading zero is the start of a week being typed ("05"): it waits for the next digit, and
    // a week left at 0 becomes week 1 (weekExit), since week 0 would be a day of the year before.
    if (!pair.spin->isEmpty() && pair.spin->value() < 1)
        return;
    // An empty spin gets here too, because the check above holds back only a number below 1.
    // applyWeek then empties the date.
    applyWeek(pair);
}

void TfrmConsListPrec::weekExit(const WeekDatePair& pair)
{
    // An empty week is allowed and stays empty; only a number below 1 is corrected.
    if (pair.spin->isEmpty() || pair.spin->value() >= 1)
        return;
    pair.spin->setValue(1);
    // Called directly because weekChanged goes on to the date only for a change made by the user,
    // and the 1 was set by code.
    applyWeek(pair);
}

void TfrmConsListPrec::applyWeek(const WeekDatePair& pair)
{
    // A week number carries no year, so the year comes from the date already in the edit, or from
    // today when the edit is empty. Retyping the week thus stays within the year shown.
    const int year =
        yearOf(pair.date->text().isEmpty() ? HostClock::Today() : pair.date->GetDate());
    if (pair.spin->value() > 53)
        pair.spin->setValue(53);
    // Week 53 is kept only in years that have one, which the number of 31 December tells. An entry
    // of 60 first becomes 53 and then 52 when that day falls in week 52.
    if (pair.spin->value() == 53 &&
        Consiste::NumeroSemana(platform::EncodeDate(year, 12, 31)) == 52)
        pair.spin->setValue(52);
    pair.date->SetDate(Consiste::DataSemana(pair.spin->value(), pair.kind, year));
    // Must come after SetDate, which runs for an empty spin as well and would fill the edit again.
    if (pair.spin->isEmpty())
        pair.date->clear();
}

void TfrmConsListPrec::dateChanged(const WeekDatePair& pair)
{
    if (pair.closesLists)
        closeTable(data.cdsListasPr);
    pair.weekday->setText(Consiste::LeftStr(Consiste::NomeSemana(pair.date->GetDate()), 3));
    // While the date is being typed the week is blank, and dateExit fills it in later. If the spin
    // has the focus neither branch applies, since the date then comes from the week and writing
    // back would disturb the typing.
    if (pair.date->hasFocus() || pair.date->text().isEmpty())
        pair.spin->clear();
    else if (!pair.spin->hasInputFocus())
        pair.spin->setValue(Consiste::NumeroSemana(pair.date->GetDate()));
}

void TfrmConsListPrec::dateExit(const WeekDatePair& pair)
{
    pair.date->CheckValidDate();
    // Restores the week that dateChanged cleared during typing. An empty or invalid date leaves
    // the spin as it is.
    if (!pair.date->text().isEmpty() && pair.date->IsDateValid())
        pair.spin->setValue(Consiste::NumeroSemana(pair.date->GetDate()));
}

// This handler and the eight after it only choose the pair; the shared functions above hold the
// behaviour.
void TfrmConsListPrec::speValInicialChange()
{
    weekChanged(pairValInicial());
}

void TfrmConsListPrec::speValFinalChange()
{
    weekChanged(pairValFinal());
}

void TfrmConsListPrec::speValidadeColChange()
{
    weekChanged(pairValidadeCol());
}

void TfrmConsListPrec::depValInicialDateChange()
{
    dateChanged(pairValInicial());
}

void TfrmConsListPrec::depValFinalDateChange()
{
    dateChanged(pairValFinal());
}

void TfrmConsListPrec::depValidadeColDateChange()
{
    dateChanged(pairValidadeCol());
}

void TfrmConsListPrec::depValInicialExit()
{
    dateExit(pairValInicial());
}

void TfrmConsListPrec::depValFinalExit()
{
    dateExit(pairValFinal());
}

void TfrmConsListPrec::depValidadeColExit()
{
    dateExit(pairValidadeCol());
}

void TfrmConsListPrec::cdsListasPrCalcFields()
{
    // Runs as OnCalcFields of cdsListasPr. btpValidadeAfterPesq later copies the two weeks of the
    // chosen row into the spins.
    setWeekOf(data.cdsListasPr, "DTINIVALITM", "NRSEMINI");
    setWeekOf(data.cdsListasPr, "DTFINVALITM", "NRSEMFIN");
}

// --- Price-list lookup ---------------------------------------------------------------------------

void TfrmConsListPrec::btpValidadeBeforePesq()
{
    // A region is mandatory for this search. The check relies on MensErro with true leaving by
    // exception, which skips everything below.
    Vd_Regiao(true);
    closeTable(data.cdsProduto);
    closeTable(data.cdsFornecedor);
    // Lists that are still open are used again without a server call. Whatever changes the region
    // or the valid-from date must therefore close cdsListasPr, as medCdRegiaoChange and the
    // closesLists pair do.
    if (data.cdsListasPr.Active())
        return;
    // When ModuFili() holds, the region is taken from the current row of qryFilial and not from
    // the edit.
    const QString regiao =
        Brimora::ModuFili() ? text(qryFilial->dataSet(), "CDREGIAO") : medCdRegiao->text();
    // The arguments go by position: region, the value of FiliProc(), valid-from date. The reply is
    // loaded into cdsListasPr.
    CallServerInto(*netConsListPrec, waitOptions(QStringLiteral("GetPesqListas")),
                   QStringLiteral("GetPesqListas"),
                   TRemoteArgs() << regiao << Brimora::FiliProc() << depValidadeCol->GetDate(),
                   data.cdsListasPr);
}

void TfrmConsListPrec::btpValidadeAfterPesq()
{
    TClientDataSet& listas = data.cdsListasPr;
    // The server sends a validity it could not read as empty: such a list is not taken at all,
    // so the panel keeps the weeks and dates it had.
    for (const char* field : {"DTINIVALITM", "DTFINVALITM"}) {
        platform::TDateTime day = 0;
        // Both dates are tested before any control is written. Testing each one just before its
        // use could leave the panel with a new start and the old end.
        if (!platform::TryStrToDate(listas.FieldByName(field).AsString(), day))
            Consiste::MensErro(QStringLiteral("A lista de preço escolhida não tem a validade "
                                              "gravada corretamente no servidor. Escolha outra "
                                              "lista ou peça a correção da lista."),
                               true);
    }
    // Both validity pairs have closesLists false, so filling them does not close cdsListasPr while
    // the following lines still read from it.
    speValInicial->setValue(static_cast<int>(listas.FieldByName("NRSEMINI").AsInteger()));
    depValInicial->SetDate(platform::StrToDate(listas.FieldByName("DTINIVALITM").AsString()));
    speValFinal->setValue(static_cast<int>(listas.FieldByName("NRSEMFIN").AsInteger()));
    depValFinal->SetDate(platform::StrToDate(listas.FieldByName("DTFINVALITM").AsString()));
    Consiste::SelectFirstControl(panLista);
    stCdOperador = text(listas, "CDOPERADOR");
}

// --- Region --------------------------------------------------------------------------------------

void TfrmConsListPrec::Vd_Regiao(bool Obrigatorio)
{
    // A failed check or query ends in the catch block, which puts the focus back on the region
    // code and passes the exception on.
    try {
        // An empty code is an error only when Obrigatorio is set. medCdRegiaoExit passes false, so
        // the field can be left blank.
        if (medCdRegiao->text().isEmpty()) {
            if (Obrigatorio)
                Consiste::MensErro(msgPadrao->Msg(Brimora::ModuFili()
                                                      ? QStringLiteral("REGIAO_NAO_CAD")
                                                      : QStringLiteral("RegList_NInfo")),
                                   true);
            return;
        }
        // Writing the stored form back is a region change when it differs from what was typed.
        medCdRegiao->setText(Consiste::Ajusta(medCdRegiao->text(), 3));
        // The query is closed first so that Open runs it again with the new parameters. With "N"
        // as the switch, the SQL compares the code.
        qryRegiao->Close();
        qryRegiao->setParam(QStringLiteral("P_CDREGIAO"), medCdRegiao->text());
        qryRegiao->setParam(QStringLiteral("P_TCDREGIAO"), QStringLiteral("N"));
        qryRegiao->Open();
        if (qryRegiao->dataSet().IsEmpty())
            Consiste::MensErro(msgPadrao->Msg(QStringLiteral("Reg_Cad")), true);
        // Comes after the code was written back, because a change of the code clears this name
        // through medCdRegiaoChange.
        edtNmRegiao->setText(text(qryRegiao->dataSet(), "NMREGIAO"));
    } catch (...) {
        if (medCdRegiao->isEnabled())
            medCdRegiao->setFocus();
        throw;
    }
}

void TfrmConsListPrec::medCdRegiaoExit()
{
    Vd_Regiao(false);
}

void TfrmConsListPrec::btpRegiaoBeforePesq()
{
    qryRegiao->Close();
    qryRegiao->setParam(QStringLiteral("P_CDREGIAO"), QString());
    // "T" turns the code filter off, so the lookup offers every region and the code can be left
    // empty.
    qryRegiao->setParam(QStringLiteral("P_TCDREGIAO"), QStringLiteral("T"));
    qryRegiao->Open();
}

void TfrmConsListPrec::btpRegiaoAfterPesq()
{
    // The code goes first: its change handler clears the name, so the reverse order would lose the
    // name just set.
    medCdRegiao->setText(text(qryRegiao->dataSet(), "CDREGIAO"));
    edtNmRegiao->setText(text(qryRegiao->dataSet(), "NMREGIAO"));
}

void TfrmConsListPrec::medCdRegiaoChange()
{
    // Everything chosen under the old region goes with it: the name, both views, the price lists,
    // the validity and the branch. The valid-from pair stays, as it does not depend on the region.
    edtNmRegiao->clear();
    closeTable(data.cdsProduto);
    closeTable(data.cdsFornecedor);
    closeTable(data.cdsListasPr);
    speValInicial->clear();
    depValInicial->clear();
    speValFinal->clear();
    depValFinal->clear();
    medFilial->clear();
    edtFilial->clear();
}

// --- Branch --------------------------------------------------------------------------------------

void TfrmConsListPrec::openFilial(const QString& cdFilial, const QString& tcdFilial,
                                  const QString& cdRegiao, const QString& tcdRegiao)
{
    // Each code has its own switch, and "T" ignores that code. The callers here pass "T" for the
    // branch alone, so the region always limits the result.
    qryFilial->Close();
    qryFilial->setParam(QStringLiteral("P_CDFILIAL"), cdFilial);
    qryFilial->setParam(QStringLiteral("P_TCDFILIAL"), tcdFilial);
    qryFilial->setParam(QStringLiteral("P_CDREGIAO"), cdRegiao);
    qryFilial->setParam(QStringLiteral("P_TCDREGIAO"), tcdRegiao);
    qryFilial->Open();
}

void TfrmConsListPrec::Vd_Filial()
{
    // Nothing is checked when ModuFili() holds or no branch is entered; an empty branch is valid.
    if (Brimora::ModuFili() || medFilial->text().isEmpty())
        return;
    try {
        medFilial->setText(Consiste::Ajusta(medFilial->text(), 4));
        // Neither switch is "T", so both codes must match: a branch that exists in another region
        // is reported as not found.
        openFilial(medFilial->text(), QString(), medCdRegiao->text(), QString());
        if (qryFilial->dataSet().IsEmpty())
            Consiste::MensErro(msgPadrao->Msg(QStringLiteral("Fil_Cad")), true);
        // Set after the code for the same reason as the region name, since medFilialChange clears
        // it.
        edtFilial->setText(text(qryFilial->dataSet(), "NMFILIAL"));
    } catch (...) {
        if (medFilial->isEnabled())
            medFilial->setFocus();
        throw;
    }
}

void TfrmConsListPrec::setProductScopeEnabled()
{
    // The product group opens only when ModuFili() does not hold and a branch is filled in.
    Consiste::SetChildEnabled(grbProduto, !Brimora::ModuFili() && !medFilial->text().isEmpty());
}

void TfrmConsListPrec::medFilialExit()
{
    // The check goes first, so an exception from it leaves the product group in its previous
    // state.
    Vd_Filial();
    setProductScopeEnabled();
}

void TfrmConsListPrec::BtnFilialBeforePesq()
{
    // Offers all branches of the region entered, and of that region only.
    openFilial(QString(), QStringLiteral("T"), medCdRegiao->text(), QString());
}

void TfrmConsListPrec::BtnFilialAfterPesq()
{
    medFilial->setText(text(qryFilial->dataSet(), "CDFILIAL"));
    edtFilial->setText(text(qryFilial->dataSet(), "NMFILIAL"));
}

void TfrmConsListPrec::medFilialChange()
{
    // Keeps the old name from standing beside a new code until the branch is checked or picked
    // again.
    edtFilial->clear();
}

// --- Validity ------------------------------------------------------------------------------------

void TfrmConsListPrec::Vd_Validade()
{
    // Besides selecting the message, firstDate tells the catch block whether the start date is the
    // one to correct.
    bool firstDate = depValInicial->text().isEmpty();
    const bool finalEmpty = depValFinal->text().isEmpty();
    try {
        if (firstDate) {
            Consiste::MensErro(msgPadrao->Msg(QStringLiteral("DtIni_N_Inf")), true);
        } else if (finalEmpty) {
            Consiste::MensErro(msgPadrao->Msg(QStringLiteral("DtFin_N_Inf")), true);
        } else if (depValFinal->GetDate() < depValInicial->GetDate()) {
            // A reversed range counts as an error of the start date: with a start on the 10th and
            // an end on the 5th, the flag turns true before the message. Equal dates pass, giving
            // a validity of one day.
            firstDate = true;
            Consiste::MensErro(msgPadrao->Msg(QStringLiteral("DtIniFin_Inv")), true);
        }
    } catch (...) {
        if (!Brimora::ModuFili() && firstDate) {
            if (canFocus(depValInicial))
                depValInicial->setFocus();
            else if (canFocus(depValFinal))
                depValFinal->setFocus();
        }
        if (canFocus(btpValidade))
            btpValidade->setFocus();
        throw;
    }
}

// --- Wiring --------------------------------------------------------------------------------------

void TfrmConsListPrec::connectFilterHandlers()
{
    // Answers false for the minus sign alone, as week numbers are never negative.
    auto noMinus = [](QChar& key) { return key != QLatin1Char('-'); };
    const std::pair<TSpinEdit*, void (TfrmConsListPrec::*)()> spins[] = {
        {speValInicial, &TfrmConsListPrec::speValInicialChange},
        {speValFinal, &TfrmConsListPrec::speValFinalChange},
        {speValidadeCol, &TfrmConsListPrec::speValidadeColChange},
    };
    for (const auto& [spin, handler] : spins) {
        // The init capture copies the member pointer into the lambda, because the local array is
        // gone by the time the event fires. The other loops do the same.
        spin->OnChange.add([this, handler = handler] { (this->*handler)(); });
        HostEvents::onKeyPress(spin, noMinus);
    }
    const std::pair<TSpinEdit*, WeekDatePair (TfrmConsListPrec::*)() const> weekPairs[] = {
        {speValInicial, &TfrmConsListPrec::pairValInicial},
        {speValFinal, &TfrmConsListPrec::pairValFinal},
        {speValidadeCol, &TfrmConsListPrec::pairValidadeCol},
    };
    // The pair is built when the exit fires, not during wiring, so the lambda stores only this and
    // the function pointer.
    for (const auto& [spin, pairOf] : weekPairs)
        HostEvents::onExit(spin, [this, pairOf = pairOf] { weekExit((this->*pairOf)()); });
    const std::tuple<TDateEditPlus*, void (TfrmConsListPrec::*)(), void (TfrmConsListPrec::*)()>
        dates[] = {
            {depValInicial, &TfrmConsListPrec::depValInicialDateChange,
             &TfrmConsListPrec::depValInicialExit},
            {depValFinal, &TfrmConsListPrec::depValFinalDateChange,
             &TfrmConsListPrec::depValFinalExit},
            {depValidadeCol, &TfrmConsListPrec::depValidadeColDateChange,
             &TfrmConsListPrec::depValidadeColExit},
        };
    for (const auto& [date, change, exit] : dates) {
        date->OnDateChange.add([this, change = change] { (this->*change)(); });
        HostEvents::onExit(date, [this, exit = exit] { (this->*exit)(); });
    }

    // The week fields of the price lists are filled through this handler, so it has to be set
    // before lists are loaded.
    data.cdsListasPr.OnCalcFields = [this](TClientDataSet&) { cdsListasPrCalcFields(); };

    // For each search button the first handler prepares the rows to choose from and the second
    // copies the chosen row to the panel. The handlers ignore the bool argument; a failed check
    // leaves them by exception.
    btpValidade->BeforePesq = [this](TBtnPesquisa&, bool&) { btpValidadeBeforePesq(); };
    btpValidade->AfterPesq = [this](TBtnPesquisa&) { btpValidadeAfterPesq(); };
    btpRegiao->BeforePesq = [this](TBtnPesquisa&, bool&) { btpRegiaoBeforePesq(); };
    btpRegiao->AfterPesq = [this](TBtnPesquisa&) { btpRegiaoAfterPesq(); };
    btpFilial->BeforePesq = [this](TBtnPesquisa&, bool&) { BtnFilialBeforePesq(); };
    btpFilial->AfterPesq = [this](TBtnPesquisa&) { BtnFilialAfterPesq(); };

    // The change handler also runs when code writes a different text, so it must cope with calls
    // from Vd_Regiao and btpRegiaoAfterPesq.
    medCdRegiao->OnChange.add([this] { medCdRegiaoChange(); });
    HostEvents::onExit(medCdRegiao, [this] { medCdRegiaoExit(); });
    medFilial->OnChange.add([this] { medFilialChange(); });
    HostEvents::onExit(medFilial, [this] { medFilialExit(); });
}
