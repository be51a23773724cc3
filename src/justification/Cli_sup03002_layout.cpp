// The viewer's controls, top to bottom: header, grid of change records, moment and operator of
// the current record, OK button. The grid takes what the dialog gains when it is resized.
#include "Cli_sup03002_columns.h"
#include "Cli_sup03002_form.h"
#include "consiste.h"
#include "datetime.h"
#include "errorservice.h"
#include "format.h"
#include "tdbedit.h"
#include "tdbgrid.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QFont boldFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setBold(true);
    return font;
}

//! A read-only display of the operator panel: disabled, skipped by Tab, in the button face colour,
//! as wide as the widest of samples needs (0: it takes the panel's free width).
template <class Edit> Edit* operatorEdit(Edit* edit, const char* name, const QStringList& samples)
{
    named(edit, name);
    edit->setEnabled(false);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setTextMargins(0, 0, 0, 0);
    edit->setFixedHeight(21);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    // Disabled only so that it takes no input: its text reads as clearly as an enabled one's.
    palette.setColor(QPalette::Disabled, QPalette::Text,
                     palette.color(QPalette::Active, QPalette::Text));
    edit->setPalette(palette);
    if (!samples.isEmpty()) {
        int text = 0;
        for (const QString& sample : samples) {
            text = std::max(text, edit->fontMetrics().horizontalAdvance(sample));
        }
        // The frame and the edit's own margins of the style, on both sides.
        constexpr int kFrameAndMargins = 12;
        edit->setFixedWidth(text + kFrameAndMargins);
    }
    return edit;
}

QLabel* boldLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = named(new QLabel(text, parent), name);
    label->setFont(boldFont(label));
    return label;
}

//! The widest texts of the moment edits: a date of two-digit day and month, and the weekday
//! names.
QStringList dateSamples()
{
    const platform::TDateTime wide =
        platform::EncodeDate(2026, 12, 28) + platform::EncodeTime(23, 58, 58, 0);
    return {QString::fromStdString(platform::FormatDateTime("ddddd", wide))};
}

QStringList weekdaySamples()
{
    QStringList names;
    const platform::TDateTime sunday = platform::EncodeDate(2026, 12, 27);
    for (int day = 0; day < 7; ++day) {
        names << Consiste::LeftStr(Consiste::NomeSemana(sunday + day), 3);
    }
    return names;
}

} // namespace

void TfrmAltItemCot::buildLayout()
{
    // The viewer shows neither the report area nor the menu bar of its base screen.
    for (QWidget* part : {static_cast<QWidget*>(grbDadosRel), static_cast<QWidget*>(panMenu)}) {
        part->setFixedHeight(2);
        part->hide();
        layout()->removeWidget(part);
    }
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    clientLayout()->setSpacing(0);

    buildHeader();
    buildGrid();
    buildOrderPriceHistory();
    buildOperatorPanel();
    buildButtons();
    setTabOrder(dbgPadrao, btnOk);
    // The records are read with the arrow keys from the start; Enter still presses OK.
    dbgPadrao->setFocus();
}

void TfrmAltItemCot::buildHeader()
{
    panTop = named(new QFrame(this), "panTop");
    panTop->setFixedHeight(50);
    imgErroOri = named(new QLabel(panTop), "imgErroOri");
    imgErroOri->setFixedSize(32, 32);
    imgErroOri->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lblErro = named(new QLabel(panTop), "lblErro");
    lblErro->setFont(boldFont(lblErro));
    lblErro->setWordWrap(true);
    lblErro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout(panTop);
    row->setContentsMargins(8, 9, 6, 9);
    row->setSpacing(8);
    row->addWidget(imgErroOri, 0, Qt::AlignTop);
    row->addWidget(lblErro, 1);
    clientLayout()->addWidget(panTop);
}

void TfrmAltItemCot::buildGrid()
{
    pgcPadrao = named(new QTabWidget(this), "pgcPadrao");
    pgcPadrao->setMinimumHeight(220);
    pgcPadrao->setFocusPolicy(Qt::NoFocus);
    pgcPadrao->setTabBarAutoHide(true); // its one page shows no tab
    pgcPadrao->setDocumentMode(true);
    tshFolhaDados = named(new QWidget, "tshFolhaDados");
    pgcPadrao->addTab(tshFolhaDados, QStringLiteral("Folha de Dados (Grade)"));

    panDbgPadrao = named(new QFrame(tshFolhaDados), "panDbgPadrao");
    panDbgPadrao->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panDbgPadrao->setLineWidth(2);
    scbFolhaDados = named(new QScrollArea(panDbgPadrao), "scbFolhaDados");
    scbFolhaDados->setFrameShape(QFrame::NoFrame);
    scbFolhaDados->setWidgetResizable(true);
    // Only a frame around the grid: holding the focus, it would swallow the arrow keys.
    scbFolhaDados->setFocusPolicy(Qt::NoFocus);
    dbgPadrao = named(new TDBGrid, "dbgPadrao");
    scbFolhaDados->setWidget(dbgPadrao);
    for (auto [parent, child] : {std::pair<QWidget*, QWidget*>{tshFolhaDados, panDbgPadrao},
                                 {panDbgPadrao, scbFolhaDados}}) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(parent == panDbgPadrao ? QMargins(2, 2, 2, 2) : QMargins());
        fill->addWidget(child);
    }

    lblSemAlteracoes =
        named(new QLabel(QStringLiteral("Nenhuma alteração registrada para este item."), dbgPadrao),
              "lblSemAlteracoes");
    lblSemAlteracoes->hide();
    (new QVBoxLayout(dbgPadrao->viewport()))->addWidget(lblSemAlteracoes, 0, Qt::AlignCenter);

    dbgPadrao->SetDataSource(&dtsJustAltCot);
    dbgPadrao->SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColumnResize |
                          TDBGridOption::dgColLines | TDBGridOption::dgRowLines |
                          TDBGridOption::dgTabs | TDBGridOption::dgRowSelect |
                          TDBGridOption::dgAlwaysShowSelection);
    dbgPadrao->SetColor(palette().color(QPalette::ToolTipBase));
    Cli_sup03002::addViewerColumns(*dbgPadrao,
                                   {{"ITEM", QStringLiteral("Item"), 164},
                                    {"DSALTERITMCOT", QStringLiteral("Descrição"), 247},
                                    {"DSJUSTITMCOT", QStringLiteral("Justificativa"), 322}});
    clientLayout()->addWidget(pgcPadrao, 1);
}

void TfrmAltItemCot::buildOperatorPanel()
{
    panOperador = named(new QFrame(this), "panOperador");
    panOperador->setFixedHeight(41);
    // The small dialog font of the screen.
    QFont small = panOperador->font();
    small.setPointSize(8);
    panOperador->setFont(small);
    edtData = operatorEdit(new QLineEdit(panOperador), "edtData", dateSamples());
    edtDiaSemana = operatorEdit(new QLineEdit(panOperador), "edtDiaSemana", weekdaySamples());
    edtHora = operatorEdit(new QLineEdit(panOperador), "edtHora", {QStringLiteral("23:58:58")});
    Label10 = boldLabel(panOperador, "Label10", QStringLiteral("hs"));
    Label11 = boldLabel(panOperador, "Label11", QStringLiteral("Responsável"));
    dbeCdOper =
        operatorEdit(new TDBEdit(panOperador), "dbeCdOper", {QStringLiteral("MMMMMMMMMMMM")});
    dbeNmOper = operatorEdit(new TDBEdit(panOperador), "dbeNmOper", {});
    dbeNmOper->setMinimumWidth(200);
    dbeCdOper->SetDataSource(&dtsJustAltCot);
    dbeCdOper->SetDataField("CDOPERADORMCOT");
    dbeNmOper->SetDataSource(&dtsJustAltCot);
    dbeNmOper->SetDataField("NMOPERADOR");
    auto* row = new QHBoxLayout(panOperador);
    row->setContentsMargins(8, 10, 8, 10);
    row->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{edtData, edtDiaSemana, edtHora, Label10}) {
        row->addWidget(w);
    }
    row->addSpacing(8);
    row->addWidget(Label11);
    row->addSpacing(2);
    row->addWidget(dbeCdOper);
    row->addWidget(dbeNmOper, 1);
    clientLayout()->addWidget(panOperador);
}

void TfrmAltItemCot::buildButtons()
{
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(38);
    btnOk = named(new QPushButton(QStringLiteral("&OK"), bottom), "btnOk");
    btnOk->setFixedSize(75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnOkClick(); }, this); });
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 4, 0, 9);
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addStretch(1);
    clientLayout()->addWidget(bottom);
}
