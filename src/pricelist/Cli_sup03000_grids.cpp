// What the screen adds to the plain display of the item rows: the cell drawing of both grids
// (the "Disp." picture, maroon minimums, bold agreements), the texts of the coded fields, and
// the payment mode of the current row in the detail panel.
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_presentation.h"
#include "Cli_sup03002.h"
#include "consiste_grid.h"
#include "gridcanvas.h"
#include "tdbgrid.h"
#include "tmaskedit.h"
#include "tmessages.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>

using Cli_sup03000::TView;
using platform::TClientDataSet;
using platform::TField;

namespace {

//! The transparent background of the two pictures (olive).
const QColor kPictureBackground(128, 128, 0);
const QColor kMaroon(128, 0, 0);
//! An order price the server has not stored: amber, apart from the best price's green.
const QColor kPendingBackground(255, 214, 153);
const QColor kPendingText(138, 75, 0);

QString text(const TClientDataSet& table, const char* field)
{
    return QString::fromStdString(table.FieldByName(field).AsString());
}

} // namespace

void TfrmConsListPrec::buildPictures()
{
    // Drawn pixel by pixel, without smoothing: every pixel is olive or the picture's colour, so
    // the transparent colour leaves no fringe.
    imgOk->setPixmap(QPixmap(QStringLiteral(":/pricelist/imgOk.png")));
    imgNOk->setPixmap(QPixmap(QStringLiteral(":/pricelist/imgNOk.png")));
}

void TfrmConsListPrec::drawItemCell(TClientDataSet& table, TDBGrid& grid, QPainter& canvas,
                                    const QRect& rect, TColumn& column, bool selected)
{
    const std::string& field = column.FieldName();
    if (field == "IDPRECALT" && !table.IsEmpty()) {
        const QPixmap bitmap =
            (text(table, "IDPRECALT") == QLatin1String("S") ? imgOk : imgNOk)->pixmap();
        Consiste::InsereImagem(grid, canvas, rect, bitmap, kPictureBackground);
    }
    const bool best = paintBestPrice(table, canvas, field, selected);
    // A price not stored shows so even on the selected cell: the buyer is usually still on it.
    const bool pending = field == "VRPRECOVNDORDEM" && orderPricePending(table);
    if (pending) {
        canvas.setBrush(kPendingBackground);
        GridCanvas::SetFontColor(canvas, kPendingText);
    }
    GridCanvas::FillRect(canvas, rect);
    if (field == "VRMINITCOLE" && text(table, "IDVRMINFORN") == QLatin1String("R"))
        GridCanvas::SetFontColor(canvas, kMaroon);
    if (field == "QTMINITCOLE" && text(table, "IDQTMINFORN") == QLatin1String("R"))
        GridCanvas::SetFontColor(canvas, kMaroon);
    GridCanvas::SetFontStyle(canvas, text(table, "ACORDO") == QLatin1String("S")
                                         ? GridCanvas::TFontStyles(GridCanvas::TFontStyle::fsBold)
                                         : GridCanvas::TFontStyles());
    if (TField* f = column.Field())
        GridCanvas::TextRect(canvas, rect, rect.left() + 3, rect.top() + 3,
                             QString::fromStdString(f->EditText()));
    if (best && selected)
        paintBestMarker(canvas, rect);
}

void TfrmConsListPrec::dbgProdutoDrawColumnCell(QPainter& canvas, const QRect& rect,
                                                TColumn& column, bool selected)
{
    drawItemCell(data.cdsProduto, *dbgProduto, canvas, rect, column, selected);
}

void TfrmConsListPrec::dbgFornecedorDrawColumnCell(QPainter& canvas, const QRect& rect,
                                                   TColumn& column, bool selected)
{
    drawItemCell(data.cdsFornecedor, *dbgFornecedor, canvas, rect, column, selected);
}

void TfrmConsListPrec::showPayment(const TClientDataSet& table)
{
    const Cli_sup03000::PaymentPresentation p = Cli_sup03000::paymentPresentation(
        text(table, "IDTPFOPGTCOL"), text(table, "IDUTDIAPGCOL"), table.IsEmpty(), *msgPadrao);
    // A panel that goes while it holds the focus would pass it on along the tab chain, possibly
    // into the filter panel (whose entry closes the views): the view's search box takes it.
    QWidget* focused = QApplication::focusWidget();
    if (focused && ((!p.pelaForma && panPelaForma->isAncestorOf(focused)) ||
                    (!p.pgtoFixo && panPgtoFixo->isAncestorOf(focused))))
        (shownView() == TView::Produto ? medProduto : medFornecedor)->setFocus();
    panPelaForma->setVisible(p.pelaForma);
    panPgtoFixo->setVisible(p.pgtoFixo);
    lblProxMes->setVisible(p.proxMes);
    if (p.text)
        edtFormPgto->setText(*p.text);
}

// The panel describes the current row of the view shown: a table of the other view that moves
// (a load, a search) leaves it alone, and a switch of views shows the new view's row.
void TfrmConsListPrec::cdsProdutoAfterScroll()
{
    if (shownView() == TView::Produto)
        showPayment(data.cdsProduto);
    showPriceBreakdown(data.cdsProduto);
    if (pendingOrderPrices.count() > 0)
        ControlaBotoes(); // cancel follows whether this row's order price is stored
}

void TfrmConsListPrec::cdsFornecedorAfterScroll()
{
    if (shownView() == TView::Fornecedor)
        showPayment(data.cdsFornecedor);
    showPriceBreakdown(data.cdsFornecedor);
}

void TfrmConsListPrec::showDetailOfShownView()
{
    TClientDataSet& table = shownView() == TView::Produto ? data.cdsProduto : data.cdsFornecedor;
    showPriceBreakdown(table);
    if (table.Active()) {
        showPayment(table);
        return;
    }
    panPelaForma->hide();
    panPgtoFixo->hide();
    edtFormPgto->clear();
}

void TfrmConsListPrec::dbgProdutoDblClick()
{
    // The order price column is edited in place: a double click there is part of the edit.
    const TField* field = dbgProduto->SelectedField();
    if (!field || field->FieldName() != "VRPRECOVNDORDEM")
        Cli_sup03002::CriaAltItemCot();
}

void TfrmConsListPrec::dbgFornecedorDblClick()
{
    Cli_sup03002::CriaAltItemCot();
}

void TfrmConsListPrec::dbgProdutoKeyDown(int key)
{
    if (key == Qt::Key_Space)
        dbgProdutoDblClick();
    // Esc outside the in-place editor does what the cancel button does.
    if (key == Qt::Key_Escape && !dbgProduto->IsEditing() && sbtCancelar->isEnabled())
        sbtCancelarClick();
}

void TfrmConsListPrec::dbgFornecedorKeyDown(int key)
{
    if (key == Qt::Key_Space)
        dbgFornecedorDblClick();
}

void TfrmConsListPrec::connectPresentation()
{
    dbgProduto->OnDblClick = [this](TDBGrid&) { dbgProdutoDblClick(); };
    dbgFornecedor->OnDblClick = [this](TDBGrid&) { dbgFornecedorDblClick(); };
    dbgProduto->OnKeyDown = [this](TDBGrid&, int key, Qt::KeyboardModifiers) {
        dbgProdutoKeyDown(key);
    };
    dbgFornecedor->OnKeyDown = [this](TDBGrid&, int key, Qt::KeyboardModifiers) {
        dbgFornecedorKeyDown(key);
    };
    buildPictures();
    for (TDBGrid* grid : {dbgProduto, dbgFornecedor})
        grid->ColumnByField("IDPRECALT")
            ->SetTitleHint(QStringLiteral("Disponível na lista de preço: ✓ sim, ▬ não"));
    dbgProduto->OnDrawColumnCell = [this](TDBGrid&, QPainter& canvas, QRect rect, int,
                                          TColumn& column, TGridDrawState state) {
        dbgProdutoDrawColumnCell(canvas, rect, column,
                                 state.testFlag(TGridDrawStateFlag::gdSelected));
    };
    dbgFornecedor->OnDrawColumnCell = [this](TDBGrid&, QPainter& canvas, QRect rect, int,
                                             TColumn& column, TGridDrawState state) {
        dbgFornecedorDrawColumnCell(canvas, rect, column,
                                    state.testFlag(TGridDrawStateFlag::gdSelected));
    };
    data.cdsProduto.AfterScroll = [this](TClientDataSet&) { cdsProdutoAfterScroll(); };
    data.cdsFornecedor.AfterScroll = [this](TClientDataSet&) { cdsFornecedorAfterScroll(); };

    // The text handlers of each view read the fields of their own view's table.
    for (TClientDataSet* table : {&data.cdsProduto, &data.cdsFornecedor}) {
        table->FieldByName("IDTPIJURFORN").OnGetText = [this, table](TField&, std::string& out,
                                                                     bool) {
            out = Cli_sup03000::registrationTypeText(text(*table, "IDTPIJURFORN"), *msgPadrao)
                      .toStdString();
        };
        table->FieldByName("NRINSJURFORN").OnGetText = [table](TField&, std::string& out, bool) {
            out = Cli_sup03000::registrationNumberText(text(*table, "IDTPIJURFORN"),
                                                       text(*table, "NRINSJURFORN"))
                      .toStdString();
        };
        table->FieldByName("NRSEQPRELIST").OnGetText = [table](TField&, std::string& out, bool) {
            const TField& date = table->FieldByName("DTCOMPPREV");
            out = Cli_sup03000::priceListText(text(*table, "NRSEQPRELIST"),
                                              date.IsNull() ? std::nullopt
                                                            : std::optional(date.AsDateTime()),
                                              text(*table, "DSPREVLIST"))
                      .toStdString();
        };
    }
}
