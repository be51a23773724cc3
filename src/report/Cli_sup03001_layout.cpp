// The screen's own controls inside grbDadosRel: the operation-date group, the product group and
// the product query behind the two lookups. Pixel positions inside the groups are the screen's own.
#include "Cli_sup03001_form.h"
#include "hostevents.h"
#include "keytobutton.h"
#include "tadoibquery.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// font() gives a copy, so the changed weight has to be set back on the widget. The edits need the
// explicit false: a child takes over its parent's font, and the group boxes are bold before their
// children are made.
template <class W> W* withBold(W* widget, bool bold)
{
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
    return widget;
}

// The size is fixed because the children are placed by pixel, not by a layout: the lower row ends
// at 40 + 21 = 61 of 68, and the widest row, with the product name, at 190 + 211 = 401 of 407.
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = withBold(named(new QGroupBox(caption, parent), name), true);
    box->setFixedSize(407, 68);
    return box;
}

// `y` is the top of the edit in the same row. The 3 pixels centre the text beside it: for y = 15
// the edit covers 15 to 36 and the label 18 to 34.
QLabel* label(QWidget* parent, const char* name, const QString& text, int y)
{
    auto* l = withBold(named(new QLabel(text, parent), name), true);
    l->setGeometry(8, y + 3, 48, 16);
    return l;
}

//! A display beside an edit: disabled, skipped by Tab, in the button face colour.
QLineEdit* display(QWidget* parent, const char* name, int x, int y, int width)
{
    auto* edit = withBold(named(new QLineEdit(parent), name), false);
    edit->setGeometry(x, y, width, 21);
    edit->setEnabled(false);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    // Disabled only so that it takes no input: its text reads as clearly as an enabled one's.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    edit->setPalette(palette);
    return edit;
}

TDateEditPlus* dateEdit(QWidget* parent, const char* name, int y)
{
    auto* edit = withBold(named(new TDateEditPlus(parent), name), false);
    edit->setGeometry(56, y, 100, 21);
    edit->setWeekdayNames({QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                           QStringLiteral("Terça"), QStringLiteral("Quarta"),
                           QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                           QStringLiteral("Sábado")});
    edit->setValidDateColor(Qt::blue);
    return edit;
}

TMaskEdit* productEdit(QWidget* parent, const char* name, int y)
{
    auto* edit = withBold(named(new TMaskEdit(parent), name), false);
    edit->setGeometry(59, y, 100, 21);
    return edit;
}

// Fits between a code edit and its name display: the edit ends at 59 + 100 = 159, the button
// covers 164 to 185 and the display starts at 190, with 5 pixels on both sides.
TBtnPesquisa* lookupButton(QWidget* parent, const char* name, int y)
{
    auto* button = named(new TBtnPesquisa(parent), name);
    button->setGeometry(164, y, 21, 21);
    button->setToolTip(QStringLiteral("Pesquisar"));
    button->SetTitle(QStringLiteral("Produto"));
    button->SetEmptyListText(QStringLiteral("Não há produto cadastrado."));
    return button;
}

} // namespace

void TfrmJustAltCot::buildLayout()
{
    // The tool bar over the parameter area, which fills the rest of the client area and places
    // its parts itself. The screen code stands on the tool bar after the buttons, as on the
    // consultation screen, so that the area keeps the height its groups need.
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    layout()->removeWidget(lblCodTela);
    // What the parameter area leaves of the client area: its groups end at 180, and its frame.
    panMenu->setFixedHeight(29);
    auto* menu = static_cast<QHBoxLayout*>(panMenu->layout());
    sbtEditarRelatorio = named(new QToolButton(panMenu), "sbtEditarRelatorio");
    sbtEditarRelatorio->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    sbtEditarRelatorio->setToolTip(mnuEditReport->text().remove(QLatin1Char('&')));
    sbtEditarRelatorio->setAutoRaise(true);
    connect(sbtEditarRelatorio, &QToolButton::clicked, mnuEditReport, &QAction::trigger);
    menu->insertWidget(menu->indexOf(sbtSalvarComo) + 1, sbtEditarRelatorio);
    menu->insertWidget(menu->indexOf(sbtSair) + 1, lblCodTela);
    lblCodTela->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    dadosLayout()->removeWidget(panRelat);
    panRelat->setGeometry(0, 12, width(), 22);
    auto* relat = static_cast<QHBoxLayout*>(panRelat->layout());
    relat->setSpacing(0);
    relat->addStretch(1);
    // The list starts at 60: the label's text in the regular weight fits before it.
    lblRelat->setFont(font());
    lblRelat->setIndent(4);
    lblRelat->setFixedWidth(60);
    cbbReportNames->setFixedWidth(348);
    buildDateGroup();
    buildProductGroup();
    buildProductQuery();

    // The report list stays on top; the two groups follow it on screen but come first in Tab.
    grbData->move(4, 44);
    GroupBox1->move(4, 112);
    setTabOrder(depDataIni, depDataFinal);
    setTabOrder(depDataFinal, medCdProdIni);
    setTabOrder(medCdProdIni, medCdProdFin);
    setTabOrder(medCdProdFin, cbbReportNames);
    // The tool bar's buttons come after the list, so that the keyboard reaches every action.
    QWidget* previous = cbbReportNames;
    for (QToolButton* button : {sbtPreview, sbtPrint, sbtSalvarComo, sbtEditarRelatorio, sbtSair}) {
        button->setFocusPolicy(Qt::TabFocus);
        setTabOrder(previous, button);
        previous = button;
    }
    cbbReportNames->setFocus();

    ppmPesquisa = named(new QMenu(this), "ppmPesquisa");
    mnuPesquisa = ppmPesquisa->addAction(QStringLiteral("Pesquisa"));
    mnuPesquisa->setObjectName(QStringLiteral("mnuPesquisa"));
    mnuPesquisa->setShortcut(Qt::Key_F9);
}

// Positions count from the corner of grbData. In both rows the date edit ends at 156 and its
// disabled display covers 161 to 270.
void TfrmJustAltCot::buildDateGroup()
{
    grbData = groupBox(grbDadosRel, "grbData", QStringLiteral("Data da Operação"));
    lblDataFina = label(grbData, "lblDataFina", QStringLiteral("Inicial "), 15);
    Label2 = label(grbData, "Label2", QStringLiteral("Final"), 40);
    depDataIni = dateEdit(grbData, "depDataIni", 15);
    edtDataIni = display(grbData, "edtDataIni", 161, 15, 109);
    depDataFinal = dateEdit(grbData, "depDataFinal", 40);
    edtDataFinal = display(grbData, "edtDataFinal", 161, 40, 109);
    Label2->setBuddy(depDataFinal);
}

void TfrmJustAltCot::buildProductGroup()
{
    GroupBox1 = groupBox(grbDadosRel, "GroupBox1", QStringLiteral("Produto"));
    lblProdutoInc = label(GroupBox1, "lblProdutoInc", QStringLiteral("Inicial"), 15);
    lblProdutoFin = label(GroupBox1, "lblProdutoFin", QStringLiteral("Final"), 40);
    medCdProdIni = productEdit(GroupBox1, "medCdProdIni", 15);
    sbtProdIni = lookupButton(GroupBox1, "sbtProdIni", 15);
    edtNmProdIni = display(GroupBox1, "edtNmProdIni", 190, 15, 211);
    medCdProdFin = productEdit(GroupBox1, "medCdProdFin", 40);
    sbtProdFin = lookupButton(GroupBox1, "sbtProdFin", 40);
    edtNmProdFin = display(GroupBox1, "edtNmProdFin", 190, 40, 211);
    sbtProdIni->SetAssociatedControl(medCdProdIni);
    sbtProdFin->SetAssociatedControl(medCdProdFin);
}

// Declares the query and its fields without opening it; the rows are read by the handler in
// connectHandlers. The field names must match the columns of the SELECT.
void TfrmJustAltCot::buildProductQuery()
{
    qryProduto = new TADOIBQuery(QStringLiteral("qryProduto"), this);
    qryProduto->setSQL({QStringLiteral("SELECT"), QStringLiteral("   CDPRODUTO,"),
                        QStringLiteral("   CDARVPROD,"), QStringLiteral("   NMPRODUTO"),
                        QStringLiteral("FROM"), QStringLiteral("   PRODUTO"),
                        QStringLiteral("ORDER BY"), QStringLiteral("   CDARVPROD")});
    platform::TClientDataSet& table = qryProduto->dataSet();
    platform::TField& code = table.AddField("CDPRODUTO", platform::TFieldType::String, 10);
    code.DisplayLabel = "Código";
    code.Required = true;
    // CDPRODUTO and CDARVPROD share the caption "Código"; hiding the first leaves one such column
    // to show.
    code.Visible = false;
    table.AddField("CDARVPROD", platform::TFieldType::String).DisplayLabel = "Código";
    table.AddField("NMPRODUTO", platform::TFieldType::String, 50).DisplayLabel = "Nome";
    DtsProduto.SetDataSet(&table);
    sbtProdIni->SetDataSource(&DtsProduto);
    sbtProdFin->SetDataSource(&DtsProduto);
}

void TfrmJustAltCot::connectHandlers()
{
    depDataIni->OnDateChange.add([this] { depDataIniDateChange(); });
    depDataIni->OnTextChange.add([this] { depDataIniChange(); });
    HostEvents::onExit(depDataIni, [this] { depDataIniExit(); });
    depDataFinal->OnDateChange.add([this] { depDataFinalDateChange(); });
    depDataFinal->OnTextChange.add([this] { depDataFinalChange(); });
    HostEvents::onExit(depDataFinal, [this] { depDataFinalExit(); });

    medCdProdIni->OnChange.add([this] { medCdProdIniChange(); });
    HostEvents::onExit(medCdProdIni, [this] { medCdProdIniExit(); });
    medCdProdFin->OnChange.add([this] { medCdProdFinChange(); });
    HostEvents::onExit(medCdProdFin, [this] { medCdProdFinExit(); });

    // The screen never opens qryProduto: the lookup buttons read it when first wanted, and the
    // host's code check asks the database.
    sbtProdIni->AfterPesq = [this](TBtnPesquisa&) { sbtProdIniAfterPesq(); };
    sbtProdFin->AfterPesq = [this](TBtnPesquisa&) { sbtProdFinAfterPesq(); };
    // The lookup buttons take no focus: from the keyboard the product list opens from the edit.
    OpenLookupOnKey(*medCdProdIni, *sbtProdIni);
    OpenLookupOnKey(*medCdProdFin, *sbtProdFin);
}
