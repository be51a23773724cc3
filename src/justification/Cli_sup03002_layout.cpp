// The viewer's controls, top to bottom: header, grid of change records, moment and operator of
// the current record, OK button. Pixel positions inside the panels are the screen's own.
#include "Cli_sup03002_form.h"
#include "errorservice.h"
#include "tdbedit.h"
#include "tdbgrid.h"

#include <QFrame>
#include <QGroupBox>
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

//! A read-only display of the operator panel: disabled, skipped by Tab, in the button face colour.
template <class Edit> Edit* operatorEdit(Edit* edit, const char* name, int x, int width)
{
    named(edit, name);
    edit->setGeometry(x, 10, width, 21);
    edit->setEnabled(false);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setTextMargins(0, 0, 0, 0);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

QLabel* boldLabel(QWidget* parent, const char* name, const QString& text, int x)
{
    auto* label = named(new QLabel(text, parent), name);
    label->setFont(boldFont(label));
    label->adjustSize();
    label->move(x, 13);
    return label;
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
    buildOperatorPanel();
    buildButtons();
    clientLayout()->addStretch(1);
    setTabOrder(dbgPadrao, btnOk);
}

void TfrmAltItemCot::buildHeader()
{
    panTop = named(new QFrame(this), "panTop");
    panTop->setFixedHeight(50);
    imgErroOri = named(new QLabel(panTop), "imgErroOri");
    imgErroOri->setGeometry(8, 9, 32, 32);
    imgErroOri->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    lblErro = named(new QLabel(panTop), "lblErro");
    lblErro->setGeometry(48, 10, 722, 30);
    lblErro->setFont(boldFont(lblErro));
    lblErro->setWordWrap(true);
    lblErro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    clientLayout()->addWidget(panTop);
}

void TfrmAltItemCot::buildGrid()
{
    pgcPadrao = named(new QTabWidget(this), "pgcPadrao");
    pgcPadrao->setFixedHeight(220);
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
    dbgPadrao = named(new TDBGrid, "dbgPadrao");
    scbFolhaDados->setWidget(dbgPadrao);
    for (auto [parent, child] : {std::pair<QWidget*, QWidget*>{tshFolhaDados, panDbgPadrao},
                                 {panDbgPadrao, scbFolhaDados}}) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(parent == panDbgPadrao ? QMargins(2, 2, 2, 2) : QMargins());
        fill->addWidget(child);
    }

    dbgPadrao->SetDataSource(&dtsJustAltCot);
    dbgPadrao->SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColumnResize |
                          TDBGridOption::dgColLines | TDBGridOption::dgRowLines |
                          TDBGridOption::dgTabs | TDBGridOption::dgRowSelect |
                          TDBGridOption::dgAlwaysShowSelection);
    dbgPadrao->SetColor(palette().color(QPalette::ToolTipBase));
    struct Column
    {
        const char* field;
        QString title;
        int width;
    };
    for (const Column& c : {Column{"ITEM", QStringLiteral("Item"), 164},
                            Column{"DSALTERITMCOT", QStringLiteral("Descrição"), 247},
                            Column{"DSJUSTITMCOT", QStringLiteral("Justificativa"), 322}}) {
        TColumn& column = dbgPadrao->AddColumn(c.field);
        column.SetTitle(c.title);
        column.SetWidth(c.width);
        column.SetReadOnly(true);
    }
    clientLayout()->addWidget(pgcPadrao);
}

void TfrmAltItemCot::buildOperatorPanel()
{
    panOperador = named(new QFrame(this), "panOperador");
    panOperador->setFixedHeight(41);
    // The small dialog font of the screen, so that a date and a time fit their narrow edits.
    QFont small = panOperador->font();
    small.setPointSize(8);
    panOperador->setFont(small);
    edtData = operatorEdit(new QLineEdit(panOperador), "edtData", 8, 68);
    edtDiaSemana = operatorEdit(new QLineEdit(panOperador), "edtDiaSemana", 80, 31);
    edtHora = operatorEdit(new QLineEdit(panOperador), "edtHora", 115, 54);
    Label10 = boldLabel(panOperador, "Label10", QStringLiteral("hs"), 173);
    Label11 = boldLabel(panOperador, "Label11", QStringLiteral("Responsável"),
                        Label10->geometry().right() + 12);
    const int cdOperX = Label11->geometry().right() + 6;
    dbeCdOper = operatorEdit(new TDBEdit(panOperador), "dbeCdOper", cdOperX, 103);
    dbeNmOper = operatorEdit(new TDBEdit(panOperador), "dbeNmOper", cdOperX + 107, 342);
    dbeCdOper->SetDataSource(&dtsJustAltCot);
    dbeCdOper->SetDataField("CDOPERADORMCOT");
    dbeNmOper->SetDataSource(&dtsJustAltCot);
    dbeNmOper->SetDataField("NMOPERADOR");
    clientLayout()->addWidget(panOperador);
}

void TfrmAltItemCot::buildButtons()
{
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(349 - 50 - 220 - 41);
    btnOk = named(new QPushButton(QStringLiteral("&OK"), bottom), "btnOk");
    btnOk->setGeometry(362, 321 - (50 + 220 + 41), 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnOkClick(); }, this); });
    clientLayout()->addWidget(bottom);
}
