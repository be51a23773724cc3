// The controls of the consultation screen, top to bottom: the base screen's tool bar, the filter
// panel (two rows of group boxes), the two views on a page control, and the detail panel. Every
// control carries its system name as objectName.
#include "Cli_sup03000_columns.h"
#include "Cli_sup03000_form.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbedit.h"
#include "tdbgrid.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using Cli_sup03000::TViewColumn;

namespace {

//! The width an edit needs to show `sample` whole in its face.
int widthFor(const QWidget* widget, const QString& sample)
{
    // The frame counts on both sides. With a frame of 1 pixel and a sample 60 pixels wide the
    // result is 60 + 2 + 4 + 4 = 70. The face measured is the one the widget has now, so a change
    // of font has to come before this call.
    const int frame = widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
    // The line edit's own margin (2 pixels a side) and a cursor's width of slack.
    return widget->fontMetrics().horizontalAdvance(sample) + 2 * frame + 2 * 2 + 4;
}

// Hands back the same pointer with its own type, so a control can be created, named and assigned
// in one expression. The name is read as Latin-1.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The bold set here passes down to the children of the box, because Qt lets a widget inherit the
// font attributes it has not set itself. That is why the helpers below run controls through
// normalFont().
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = named(new QGroupBox(caption, parent), name);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    return box;
}

//! Controls inside a bold group box keep the normal face; only the caption is bold.
template <class W> W* normalFont(W* widget)
{
    // Setting the weight on the widget itself, even to normal, stops it from taking the bold of
    // its parent; the other font attributes are still inherited.
    QFont font = widget->font();
    font.setBold(false);
    widget->setFont(font);
    return widget;
}

// The edit is disabled, not just read-only, so it takes no focus by Tab or mouse; its text comes
// from code. The normal face is set before the width is measured, otherwise the sample would be
// measured in bold.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name, const QString& sample)
{
    auto* edit = normalFont(named(new QLineEdit(parent), name));
    edit->setEnabled(false);
    edit->setMinimumWidth(widthFor(edit, sample));
    return edit;
}

// Sets what the lookup buttons share. The data source and the associated control are left to the
// caller, which has to set both.
TBtnPesquisa* lookupButton(QWidget* parent, const char* name, const QString& title,
                           const QString& emptyText)
{
    auto* button = named(new TBtnPesquisa(parent), name);
    button->setToolTip(QStringLiteral("Pesquisar"));
    button->SetTitle(title);
    button->SetEmptyListText(emptyText);
    return button;
}

// A week number from 1 to 53, since a year has at most 53 numbered weeks. widthFor() knows nothing
// of the arrows, so the scroll bar's extent and 8 pixels are added for them.
TSpinEdit* weekSpin(QWidget* parent, const char* name)
{
    auto* spin = normalFont(named(new TSpinEdit(parent), name));
    spin->setMinValue(1);
    spin->setMaxValue(53);
    spin->setMaxLength(2);
    spin->setValue(1);
    // Two digits beside the arrows.
    spin->setMinimumWidth(widthFor(spin, QStringLiteral("53")) +
                          spin->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    return spin;
}

TDateEditPlus* dateEdit(QWidget* parent, const char* name)
{
    auto* edit = normalFont(named(new TDateEditPlus(parent), name));
    // Seven names, starting with Sunday; the order carries the meaning, as the names are passed
    // without day numbers.
    edit->setWeekdayNames({QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                           QStringLiteral("Terça"), QStringLiteral("Quarta"),
                           QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                           QStringLiteral("Sábado")});
    edit->setValidDateColor(Qt::blue);
    // The date is just a sample with two-digit day and month and a four-digit year; it is not set
    // as a value.
    edit->setMinimumWidth(widthFor(edit, QStringLiteral("30/12/2026")));
    return edit;
}

//! The weekday box of a week/date pair: kept below the visible part of its group box, so it
//! exists for the handlers but is never shown.
QLineEdit* weekdayBox(QWidget* parent, const char* name)
{
    QLineEdit* edit = readOnlyEdit(parent, name, QStringLiteral("Sáb"));
    // An explicit hide survives the showing of the parent, and the callers leave the box out of
    // their layouts, so it takes no room.
    edit->hide();
    return edit;
}

QLabel* label(QWidget* parent, const QString& text)
{
    return normalFont(new QLabel(text, parent));
}

// Read-only with focus by click: the text can be selected and copied, while Tab passes the edit
// by. The data source is not set here; buildDetailPanel() binds the edits together at its end.
TDBEdit* detailEdit(QWidget* parent, const char* name, const char* field, const QString& sample)
{
    auto* edit = named(new TDBEdit(parent), name);
    edit->SetDataField(field);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setMinimumWidth(widthFor(edit, sample));
    return edit;
}

//! A code or number of the detail panel keeps its width; the names take the room left.
TDBEdit* fixedWidth(TDBEdit* edit)
{
    // The width fixed is the minimum that detailEdit() worked out from the sample, so this has to
    // run after it. The vertical policy is kept as it was.
    edit->setSizePolicy(QSizePolicy::Fixed, edit->sizePolicy().verticalPolicy());
    edit->setFixedWidth(edit->minimumWidth());
    return edit;
}

} // namespace

// Creates the controls and stacks them in the client area. It needs the base screen's tool bar,
// menu and client layout to exist, and it has to run before connectOrderPrice(), which uses the
// product grid, the page control and the status bar made here.
void TfrmConsListPrec::buildLayout()
{
    buildToolBarAdditions();
    buildFilterPanel();
    buildViews();
    buildDetailPanel();
    clientLayout()->addWidget(panLista);
    // The stretch of 1 gives spare height to the grids; the filter and detail panels have none.
    clientLayout()->addWidget(pgcPadrao, 1);
    clientLayout()->addWidget(pgcDados);
    stbStatus = named(new QStatusBar(this), "stbStatus");
    stbStatus->setSizeGripEnabled(false);
    clientLayout()->addWidget(stbStatus);
}

void TfrmConsListPrec::buildToolBarAdditions()
{
    // These buttons start disabled, as do the matching menu entries at the end of this method.
    // Keep the two lists in step.
    for (QToolButton* b : {sbtConfirmar, sbtCancelar, sbtIncluir, sbtAlterar, sbtExcluir,
                           sbtProcurar, sbtVerificar, sbtImprimir})
        b->setEnabled(false);
    dbtNome->hide();
    imgOk = named(new QLabel(panMenu), "imgOk");
    imgNOk = named(new QLabel(panMenu), "imgNOk");
    // Both pictures start hidden and without an image; their size is fixed, so showing one takes a
    // known 16 by 16 pixels.
    for (QLabel* picture : {imgOk, imgNOk}) {
        picture->setFixedSize(16, 16);
        picture->hide();
    }

    // After the operations menu's first three entries: the two views and a separator.
    mnuProduto = named(new QAction(QStringLiteral("por Pro&duto"), this), "mnuProduto");
    mnuFornecedor = named(new QAction(QStringLiteral("por &Fornecedor"), this), "mnuFornecedor");
    auto* separator = named(new QAction(this), "mnuLinha2");
    separator->setSeparator(true);
    // The two entries are checkable but not in an action group, so checking one does not uncheck
    // the other. Code that changes the view has to set both.
    for (QAction* a : {mnuProduto, mnuFornecedor})
        a->setCheckable(true);
    // Agrees with the page control, whose first page is the product view.
    mnuProduto->setChecked(true);
    // Inserting before mnuSair keeps that entry after the new ones. connectOrderPrice() later
    // inserts its own entry before mnuSair too, which places it after this separator.
    mnuOperacao->insertActions(mnuSair, {mnuProduto, mnuFornecedor, separator});
    for (QAction* a : {mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar, mnuLinha3,
                       mnuCancelar, mnuConfirmar})
        a->setEnabled(false);
}

void TfrmConsListPrec::buildFilterPanel()
{
    panLista = named(new QFrame(this), "panLista");
    panLista->setFrameShape(QFrame::StyledPanel);
    panLista->setMinimumHeight(87);
    auto* grid = new QGridLayout(panLista);
    // Tight, so that both rows of boxes show their contents whole at the design width.
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(4);

    // Upper row: region, valid-from, validity.
    grbRegiao = groupBox(panLista, "grbRegiao", QStringLiteral("Região"));
    medCdRegiao = normalFont(named(new TMaskEdit(grbRegiao), "medCdRegiao"));
    // In the VCL's mask notation: up to three digits, none of them required, literals left out of
    // the text, and a space shown for an empty position.
    medCdRegiao->setEditMask(QStringLiteral("999;0; "));
    medCdRegiao->setMaxLength(3);
    medCdRegiao->setEnabled(false);
    medCdRegiao->setFixedWidth(widthFor(medCdRegiao, QStringLiteral("000")));
    btpRegiao = lookupButton(grbRegiao, "btpRegiao", QStringLiteral("Região"),
                             QStringLiteral("Não há região cadastrada."));
    // The list offered comes from dtsRegiao, and the button is tied to the code edit beside it.
    btpRegiao->SetDataSource(&dtsRegiao);
    btpRegiao->SetAssociatedControl(medCdRegiao);
    btpRegiao->setEnabled(false);
    // The name has the stretch in this row, so a wider panel shows longer region names while the
    // code keeps its width.
    edtNmRegiao = readOnlyEdit(grbRegiao, "edtNmRegiao", QStringLiteral("Nordeste"));
    auto* regiao = new QHBoxLayout(grbRegiao);
    regiao->addWidget(medCdRegiao);
    regiao->addWidget(btpRegiao);
    regiao->addWidget(edtNmRegiao, 1);

    grbValidadeCol = groupBox(panLista, "grbValidadeCol", QStringLiteral("Validade a partir de:"));
    speValidadeCol = weekSpin(grbValidadeCol, "speValidadeCol");
    depValidadeCol = dateEdit(grbValidadeCol, "depValidadeCol");
    edtValidadeCol = weekdayBox(grbValidadeCol, "edtValidadeCol");
    // Just the week and the date go into the row; the hidden weekday box stays outside the layout.
    auto* validadeCol = new QHBoxLayout(grbValidadeCol);
    validadeCol->addWidget(speValidadeCol);
    validadeCol->addWidget(depValidadeCol);

    grbValidade = groupBox(panLista, "grbValidade", QStringLiteral("Validade"));
    btpValidade = lookupButton(grbValidade, "btpValidade", QStringLiteral("Lista de Preço"),
                               QStringLiteral("Não há lista de preço cadastrada."));
    btpValidade->SetDataSource(&data.dtsListasPr);
    // The start and end of the validity are two sets of week, date and hidden weekday box.
    // AbreQuerys() reads the two date edits as the limits of the load; the weeks are not read
    // there.
    speValInicial = weekSpin(grbValidade, "speValInicial");
    depValInicial = dateEdit(grbValidade, "depValInicial");
    edtValInicial = weekdayBox(grbValidade, "edtValInicial");
    speValFinal = weekSpin(grbValidade, "speValFinal");
    depValFinal = dateEdit(grbValidade, "depValFinal");
    edtValFinal = weekdayBox(grbValidade, "edtValFinal");
    auto* validade = new QHBoxLayout(grbValidade);
    validade->addWidget(label(grbValidade, QStringLiteral("Semana")));
    validade->addWidget(btpValidade);
    validade->addWidget(speValInicial);
    validade->addWidget(depValInicial);
    validade->addWidget(label(grbValidade, QStringLiteral("a")));
    validade->addWidget(speValFinal);
    validade->addWidget(depValFinal);

    // Lower row: branch, product scope, order check box.
    grbFilial = groupBox(panLista, "grbFilial", QStringLiteral("Filial"));
    medFilial = normalFont(named(new TMaskEdit(grbFilial), "medFilial"));
    // In the VCL's mask notation: up to four letters or digits, turned to upper case, none
    // required, literals left out of the text. Branch codes may thus hold letters, unlike region
    // codes.
    medFilial->setEditMask(QStringLiteral(">aaaa;0; "));
    medFilial->setMaxLength(4);
    medFilial->setFixedWidth(widthFor(medFilial, QStringLiteral("0000")));
    btpFilial = lookupButton(grbFilial, "btpFilial", QStringLiteral("Filial"),
                             QStringLiteral("Não há filial cadastrada."));
    btpFilial->SetDataSource(&dtsFilial);
    btpFilial->SetAssociatedControl(medFilial);
    btpFilial->setEnabled(false);
    edtFilial = readOnlyEdit(grbFilial, "edtFilial", QStringLiteral("Centro de Distribuição"));
    auto* filial = new QHBoxLayout(grbFilial);
    filial->addWidget(medFilial);
    filial->addWidget(btpFilial);
    filial->addWidget(edtFilial, 1);

    grbProduto = groupBox(panLista, "grbProduto", QStringLiteral("Produto"));
    rbtTodos = normalFont(named(new QRadioButton(QStringLiteral("Todos"), grbProduto), "rbtTodos"));
    rbtCompFili = normalFont(
        named(new QRadioButton(QStringLiteral("Somente Comprados na Filial"), grbProduto),
              "rbtCompFili"));
    // Radio buttons with the same parent exclude each other, so one of the two stays checked.
    // AbreQuerys() reads just rbtTodos and takes the unchecked state as the other choice.
    rbtTodos->setChecked(true);
    auto* produto = new QHBoxLayout(grbProduto);
    produto->addWidget(rbtTodos);
    produto->addWidget(rbtCompFili);

    chbOrdPrPI = named(new QCheckBox(QStringLiteral("Ordenar pelo Pr. Econ. com P.I."), panLista),
                       "chbOrdPrPI");
    // Checked from the start, so the first load asks for this order unless the box is cleared. Its
    // parent is the panel, not a bold group box, so it needs no normalFont().
    chbOrdPrPI->setChecked(true);
    // Set here and not beside the button's data source, because the check box does not exist until
    // now.
    btpValidade->SetAssociatedControl(chbOrdPrPI);

    // The grid has four columns. The validity box covers columns 2 and 3 of the upper row and the
    // product box columns 1 and 2 of the lower one, which leaves column 3 under the validity box
    // for the check box.
    grid->addWidget(grbRegiao, 0, 0);
    grid->addWidget(grbValidadeCol, 0, 1);
    grid->addWidget(grbValidade, 0, 2, 1, 2);
    grid->addWidget(grbFilial, 1, 0);
    grid->addWidget(grbProduto, 1, 1, 1, 2);
    grid->addWidget(chbOrdPrPI, 1, 3);
    // Spare width goes to the first column, where the region and branch names stretch.
    grid->setColumnStretch(0, 1);

    // Tab order of the panel: region, valid-from, validity, branch, scope, order.
    QWidget* order[] = {medCdRegiao,   speValidadeCol, depValidadeCol, speValInicial,
                        depValInicial, speValFinal,    depValFinal,    medFilial,
                        rbtTodos,      rbtCompFili,    chbOrdPrPI};
    // setTabOrder() links two widgets at a time, so the eleven entries need ten calls, made from
    // first to last to form one chain. The loop starts at 1 because each step looks back at i - 1.
    // The lookup buttons are not in the chain.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TfrmConsListPrec::buildViews()
{
    pgcPadrao = named(new QTabWidget(this), "pgcPadrao");
    // Neither the page control nor its tab bar takes the focus, so clicking a tab does not draw
    // the keyboard away from the edits and grids.
    pgcPadrao->setFocusPolicy(Qt::NoFocus);
    pgcPadrao->tabBar()->setFocusPolicy(Qt::NoFocus);

    // Builds the search row of a view. The combo box and the edit are handed back through
    // references to the form's own pointers, so cbbProduto, medProduto and their supplier
    // counterparts are unset until this has run.
    auto searchBar = [](QWidget* page, const char* name, QComboBox*& combo, const char* comboName,
                        const QStringList& entries, TMaskEdit*& box, const char* boxName) {
        auto* bar = named(new QFrame(page), name);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(2, 2, 2, 2);
        row->addWidget(new QLabel(QStringLiteral("Campo"), bar));
        combo = named(new QComboBox(bar), comboName);
        combo->addItems(entries);
        row->addWidget(combo);
        box = named(new TMaskEdit(bar), boxName);
        row->addWidget(box, 1);
        return bar;
    };
    // Gives both grids the same options and colour. dgEditing is not among the options:
    // applyOrderPriceEditing() switches it on in the product grid while the order price is the
    // selected field, and off elsewhere.
    auto viewGrid = [](QWidget* page, const char* name) {
        auto* grid = named(new TDBGrid(page), name);
        grid->SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColLines |
                         TDBGridOption::dgRowLines | TDBGridOption::dgColumnResize |
                         TDBGridOption::dgTabs | TDBGridOption::dgAlwaysShowSelection);
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        grid->setPalette(palette);
        return grid;
    };

    // The page is created without a parent; addTab() below gives it to the page control, which
    // then owns it.
    tshProduto = named(new QWidget, "tshProduto");
    panPesqProd =
        searchBar(tshProduto, "panPesqProd", cbbProduto, "cbbProduto",
                  {QStringLiteral("Nome"), QStringLiteral("Código")}, medProduto, "medProduto");
    dbgProduto = viewGrid(tshProduto, "dbgProduto");
    // The product grid reads dtsPadrao and the supplier grid data.dtsFornecedor. AbreQuerys()
    // picks between the same two sources when it rebinds the detail panel.
    dbgProduto->SetDataSource(&dtsPadrao);
    auto* produto = new QVBoxLayout(tshProduto);
    produto->setContentsMargins(0, 0, 0, 0);
    produto->addWidget(panPesqProd);
    produto->addWidget(dbgProduto, 1);

    tshFornecedor = named(new QWidget, "tshFornecedor");
    panPesqForn = searchBar(tshFornecedor, "panPesqForn", cbbFornecedor, "cbbFornecedor",
                            {QStringLiteral("Nome Fantasia"), QStringLiteral("Razão Social"),
                             QStringLiteral("Inscrição")},
                            medFornecedor, "medFornecedor");
    dbgFornecedor = viewGrid(tshFornecedor, "dbgFornecedor");
    // The supplier view selects whole rows. The product view keeps single cells, which editing the
    // order price depends on.
    dbgFornecedor->SetOption(TDBGridOption::dgRowSelect, true);
    dbgFornecedor->SetDataSource(&data.dtsFornecedor);
    auto* fornecedor = new QVBoxLayout(tshFornecedor);
    fornecedor->setContentsMargins(0, 0, 0, 0);
    fornecedor->addWidget(panPesqForn);
    fornecedor->addWidget(dbgFornecedor, 1);

    // The first page added becomes the current one, so the screen opens on the product view.
    pgcPadrao->addTab(tshProduto, QStringLiteral("por Produto"));
    pgcPadrao->addTab(tshFornecedor, QStringLiteral("por Fornecedor"));

    // Adds the columns in the order of the table given. The parameter is generic, so the two
    // column tables need not have the same type or length.
    auto addColumns = [](TDBGrid* grid, const auto& cols) {
        const QFontMetrics titles(grid->horizontalHeader()->font());
        // Room for the sort arrow beside the title, so that sorting never cuts it.
        const int titleMargin =
            3 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid) +
            grid->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, grid) + 8;
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics cells(bold); // agreements are drawn in bold
        constexpr int kPicture = 16;
        for (const TViewColumn& c : cols) {
            TColumn& column = grid->AddColumn(c.field);
            column.SetReadOnly(c.readOnly);
            // Without a title of its own the column keeps the one it already has. This comes
            // before the width is set, because the title is measured there.
            if (c.title)
                column.SetTitle(QString::fromUtf8(c.title));
            if (c.titleRight)
                column.SetTitleAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The design's widths are for an 8-point face; the toolkit's default face is larger.
            // A column is at least as wide as its title and its typical content (the text is
            // written 3 pixels in from the left).
            const QString sample = QString::fromUtf8(c.sample);
            // An empty sample marks a column that shows a picture: 16 + 8 = 24 pixels. Text gets
            // its width in bold plus the 3 pixel inset and 6 of slack.
            const int content =
                sample.isEmpty() ? kPicture + 8 : cells.horizontalAdvance(sample) + 3 + 6;
            // The largest of three widths wins. A design width of 60 becomes 60 * 4 / 3 = 80; if
            // the content needs 95 and the title 70, the column gets 95. Multiplying first matters
            // in integer arithmetic: 50 gives 66, while 4 / 3 alone would be 1. A design width of
            // zero or less falls back to the column's current width.
            column.SetWidth(std::max({c.width > 0 ? c.width * 4 / 3 : column.Width(), content,
                                      titles.horizontalAdvance(column.Title()) + titleMargin}));
        }
    };
    addColumns(dbgProduto, Cli_sup03000::produtoColumns());
    addColumns(dbgFornecedor, Cli_sup03000::fornecedorColumns());
}

void TfrmConsListPrec::buildDetailPanel()
{
    pgcDados = named(new QTabWidget(this), "pgcDados");
    pgcDados->setFocusPolicy(Qt::NoFocus);
    // With a single page there is nothing to choose, so the tab bar is hidden and the page gets an
    // empty caption.
    pgcDados->tabBar()->hide();
    pgcDados->setMinimumHeight(84);
    tshPrazoPgto = named(new QWidget, "tshPrazoPgto");
    pgcDados->addTab(tshPrazoPgto, QString());

    QWidget* p = tshPrazoPgto;
    // Each edit shows its typical content whole; the names stretch into the room left.
    dbeProduto =
        fixedWidth(detailEdit(p, "dbeProduto", "CDARVPROD", QStringLiteral("00.00.0000-00")));
    dbeMarca = fixedWidth(detailEdit(p, "dbeMarca", "CDMARCA", QStringLiteral("00000")));
    dbeCdRegiao = fixedWidth(detailEdit(p, "dbeCdRegiao", "CDREGIAO", QStringLiteral("000")));
    // Not passed through fixedWidth(), as this name takes the stretch of its row; dbeNmRazSoc does
    // the same in the second row.
    dbeNmRegiao = detailEdit(p, "dbeNmRegiao", "NMREGIAO", QStringLiteral("Nordeste"));
    dbeQtdeDisp =
        fixedWidth(detailEdit(p, "dbeQtdeDisp", "QTDISPPRODMARC", QStringLiteral("99999,99")));
    dbeTipoForn =
        fixedWidth(detailEdit(p, "dbeTipoForn", "IDTPIJURFORN", QStringLiteral("Insc. Jurídica")));
    dbeNrInsc = fixedWidth(
        detailEdit(p, "dbeNrInsc", "NRINSJURFORN", QStringLiteral("00.000.000/0000-00")));
    dbeNmRazSoc =
        detailEdit(p, "dbeNmRazSoc", "NMRAZSOCFORN", QStringLiteral("DISTRIBUIDORA ALFA LTDA"));
    dbeFone = fixedWidth(detailEdit(p, "dbeFone", "NRTELEFORN", QStringLiteral("(00) 0000-0000")));

    // A plain edit, not bound to a field: code has to fill it when the row changes, and it is
    // absent from the binding loop below.
    edtFormPgto = named(new QLineEdit(p), "edtFormPgto");
    edtFormPgto->setReadOnly(true);
    edtFormPgto->setFocusPolicy(Qt::ClickFocus);
    edtFormPgto->setFixedWidth(widthFor(edtFormPgto, QStringLiteral("Sem Forma de Pagamento")));

    // The two payment panels share one place; the current row's payment mode shows one of them
    // at most, and none before a row is loaded.
    auto* payment = new QWidget(p);
    auto* place = new QGridLayout(payment);
    place->setContentsMargins(0, 0, 0, 0);
    panPelaForma = named(new QFrame(payment), "panPelaForma");
    dbeCdFormPgto = detailEdit(panPelaForma, "dbeCdFormPgto", "NMFORMPGTO",
                               QStringLiteral("Cartão corporativo"));
    sbtFormPgto = named(new QToolButton(panPelaForma), "sbtFormPgto");
    sbtFormPgto->setToolTip(QStringLiteral("Pesquisar"));
    sbtFormPgto->setText(QStringLiteral("..."));
    auto* pelaForma = new QHBoxLayout(panPelaForma);
    pelaForma->setContentsMargins(0, 0, 0, 0);
    pelaForma->addWidget(dbeCdFormPgto);
    pelaForma->addWidget(sbtFormPgto);

    // Reads as a sentence: day 28 and 12 instalments show as "28 com 12 parc. (1ª Próx. mês)". The
    // label at the end is a member, so it can be shown or hidden apart from the rest.
    panPgtoFixo = named(new QFrame(payment), "panPgtoFixo");
    dbeDiaFixo =
        fixedWidth(detailEdit(panPgtoFixo, "dbeDiaFixo", "NRDIAPGFXCOL", QStringLiteral("28")));
    dbeParc = fixedWidth(detailEdit(panPgtoFixo, "dbeParc", "NRPARCPGTCOL", QStringLiteral("12")));
    auto* pgtoFixo = new QHBoxLayout(panPgtoFixo);
    pgtoFixo->setContentsMargins(0, 0, 0, 0);
    pgtoFixo->addWidget(dbeDiaFixo);
    pgtoFixo->addWidget(new QLabel(QStringLiteral("com"), panPgtoFixo));
    pgtoFixo->addWidget(dbeParc);
    pgtoFixo->addWidget(new QLabel(QStringLiteral("parc."), panPgtoFixo));
    lblProxMes = named(new QLabel(QStringLiteral("(1ª Próx. mês)"), panPgtoFixo), "lblProxMes");
    pgtoFixo->addWidget(lblProxMes);
    pgtoFixo->addStretch();
    // Both panels go into the same cell, so they would be drawn over each other if both were
    // visible. Whoever shows one has to hide the other.
    place->addWidget(panPelaForma, 0, 0);
    place->addWidget(panPgtoFixo, 0, 0);
    panPelaForma->hide();
    panPgtoFixo->hide();

    // Explains the bold rows of the grids, the same bold that addColumns() allows for when it
    // measures cells.
    lblAcordo = named(new QLabel(QStringLiteral("Obs.: Acordo em negrito"), p), "lblAcordo");
    lblComposicaoPreco = named(new QLabel(p), "lblComposicaoPreco");

    // Binds the twelve edits to the product view's source. AbreQuerys() goes through the same list
    // when a view is loaded or shown, so a new bound edit belongs in both places; otherwise it
    // would keep showing the product row in the supplier view.
    for (TDBEdit* edit : {dbeProduto, dbeMarca, dbeCdRegiao, dbeNmRegiao, dbeQtdeDisp, dbeTipoForn,
                          dbeNrInsc, dbeNmRazSoc, dbeFone, dbeCdFormPgto, dbeDiaFixo, dbeParc})
        edit->SetDataSource(&dtsPadrao);

    auto* rows = new QGridLayout(p);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setVerticalSpacing(2);
    // The three rows are created without a parent; addLayout() below hands them to the page's
    // grid.
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("Produto"), p));
    row1->addWidget(dbeProduto);
    row1->addWidget(new QLabel(QStringLiteral("Marca"), p));
    row1->addWidget(dbeMarca);
    row1->addWidget(new QLabel(QStringLiteral("Região"), p));
    row1->addWidget(dbeCdRegiao);
    row1->addWidget(dbeNmRegiao, 1);
    row1->addWidget(new QLabel(QStringLiteral("Qtde. Disponível"), p));
    row1->addWidget(dbeQtdeDisp);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(dbeTipoForn);
    row2->addWidget(dbeNrInsc);
    row2->addWidget(dbeNmRazSoc, 1);
    row2->addWidget(dbeFone);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(new QLabel(QStringLiteral("Forma Pgto."), p));
    row3->addWidget(edtFormPgto);
    row3->addWidget(payment);
    // The stretch pushes the remark about agreements to the right edge.
    row3->addStretch(1);
    row3->addWidget(lblAcordo);
    rows->addLayout(row1, 0, 0);
    rows->addLayout(row2, 1, 0);
    rows->addLayout(row3, 2, 0);
    rows->addWidget(lblComposicaoPreco, 3, 0);
    // The price breakdown is a fourth line below the three rows, so the minimum grows by a line of
    // text and the 2 pixels of row spacing: with a font 16 pixels high, 84 becomes 84 + 16 + 2 =
    // 102.
    pgcDados->setMinimumHeight(pgcDados->minimumHeight() + fontMetrics().height() + 2);
}
