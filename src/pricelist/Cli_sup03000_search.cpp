// Incremental search in the two views: typing in a search box positions the view's table on the
// first row whose chosen field begins with the text, once typing has paused for 11 timer ticks.
#include "Cli_sup03000_form.h"
#include "hostevents.h"
#include "tmaskedit.h"

#include <QComboBox>
#include <QFrame>
#include <QTabWidget>
#include <QTimer>

using Cli_sup03000::TView;

namespace {

//! Ticks of tmrPesquisa after the last change before the search runs.
constexpr int kPauseTicks = 10;

const char* produtoField(int choice)
{
    return choice == 0 ? "NMPRODUTO" : "CDARVPROD";
}

const char* fornecedorField(int choice)
{
    switch (choice) {
    case 0:
        return "NMFANTFORN";
    case 1:
        return "NMRAZSOCFORN";
    default:
        return "NRINSJURFORN";
    }
}

//! Only the 26 unaccented letters are raised; accented ones pass as typed.
bool upperAscii(QChar& key)
{
    // 'c' becomes 'C', while 'ç' lies outside the range and is left alone.
    if (key >= QLatin1Char('a') && key <= QLatin1Char('z'))
        key = QChar(key.unicode() - 'a' + 'A');
    return true;
}

// Does nothing on a closed table. The partial key lets the typed text match the beginning of the
// field instead of its whole value.
void locateFrom(platform::TClientDataSet& table, const char* field, const QString& text)
{
    if (!table.Active())
        return;
    platform::TLocateOptions options;
    options.partialKey = true;
    table.Locate(field, {text.toStdString()}, options);
}

} // namespace

// Each change sets the count back to 0, so a key typed at tick 7 makes the search wait the full
// pause again. A change made by code while the focus is elsewhere, such as the clear() after a new
// choice of field, does not start the timer.
void TfrmConsListPrec::searchTextChanged(TMaskEdit* edit)
{
    inContPesquisa = 0;
    if (edit->hasFocus())
        tmrPesquisa->start();
}

void TfrmConsListPrec::medProdutoChange()
{
    searchTextChanged(medProduto);
}

void TfrmConsListPrec::medFornecedorChange()
{
    searchTextChanged(medFornecedor);
}

void TfrmConsListPrec::tmrPesquisaTimer()
{
    // Ticks 1 to 10 return here and the 11th goes on to search.
    if (++inContPesquisa <= kPauseTicks)
        return;
    // The field and text are read now, not when the typing began, so the search uses what the box
    // holds after the pause.
    if (shownView() == TView::Produto)
        locateFrom(data.cdsProduto, produtoField(cbbProduto->currentIndex()), medProduto->text());
    else
        locateFrom(data.cdsFornecedor, fornecedorField(cbbFornecedor->currentIndex()),
                   medFornecedor->text());
    // Stopping the timer makes each pause search once; the next change in a focused box starts it
    // again.
    inContPesquisa = 0;
    tmrPesquisa->stop();
}

void TfrmConsListPrec::cbbProdutoChange()
{
    // Stopped first, so that a pending search does not run with the old text against the newly
    // chosen field.
    tmrPesquisa->stop();
    // The first choice searches by name and takes free text; the other searches by code and gets
    // the code mask.
    medProduto->setEditMask(cbbProduto->currentIndex() == 0 ? QString() : stMascaraCod);
    medProduto->clear();
}

void TfrmConsListPrec::cbbFornecedorChange()
{
    tmrPesquisa->stop();
    medFornecedor->clear();
}

void TfrmConsListPrec::panPesqProdEnter()
{
    Vd_Regiao(true);
    Vd_Validade();
}

void TfrmConsListPrec::medProdutoExit()
{
    Vd_Regiao(true);
    Vd_Validade();
}

void TfrmConsListPrec::medFornecedorExit()
{
    Vd_Regiao(true);
    Vd_Validade();
}

void TfrmConsListPrec::connectSearch()
{
    // ClickFocus keeps the combo boxes out of the Tab order, so Tab does not stop on them.
    for (QComboBox* choice : {cbbProduto, cbbFornecedor})
        choice->setFocusPolicy(Qt::ClickFocus);
    HostEvents::onKeyPress(medProduto, upperAscii);
    HostEvents::onKeyPress(medFornecedor, upperAscii);
    medProduto->OnChange.add([this] { medProdutoChange(); });
    medFornecedor->OnChange.add([this] { medFornecedorChange(); });
    // The timer only counts here; searchTextChanged starts it and tmrPesquisaTimer stops it.
    connect(tmrPesquisa, &QTimer::timeout, this,
            [this] { HostEvents::fire([this] { tmrPesquisaTimer(); }, this); });
    HostEvents::onChange(cbbProduto, [this] { cbbProdutoChange(); });
    HostEvents::onChange(cbbFornecedor, [this] { cbbFornecedorChange(); });
    HostEvents::onEnter(panPesqProd, [this] { panPesqProdEnter(); });
    HostEvents::onExit(medProduto, [this] { medProdutoExit(); });
    HostEvents::onExit(medFornecedor, [this] { medFornecedorExit(); });
}
