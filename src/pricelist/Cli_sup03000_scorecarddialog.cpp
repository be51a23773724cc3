/*
 * Shows a scorecard in a grid with two summary lines below it, and passes the user's actions on
 * through callbacks the owner sets. The constructor defines the dataset's fields and builds the
 * widgets once; showScorecard then fills them and can be called again for each new scorecard. The
 * summary texts are kept in members because both the labels and the export header use them. Each
 * callback may be left unset, in which case its action does nothing or falls back to defaults.
 */
#include "Cli_sup03000_scorecarddialog.h"

#include "Cli_sup03000_scorecard.h"
#include "format.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridexport.h"
#include "tdbgridsort.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Cli_sup03000;

namespace {

QString money(double value)
{
    return QString::fromStdString(platform::FormatFloat("#,##0.00", value));
}

QString percent(double value)
{
    return QString::fromStdString(platform::FormatFloat("0.0 %", value));
}

// Only 1 takes the singular; 0 gives "0 produtos".
QString products(int n)
{
    return n == 1 ? QStringLiteral("1 produto") : QStringLiteral("%1 produtos").arg(n);
}

// Shared by the labels and the export header, so both use the same wording.
const QString kBestTotal = QStringLiteral("Cada produto do seu fornecedor mais barato");
const QString kCheapestSingle = QStringLiteral("Fornecedor único mais barato");

} // namespace

TfrmPlacarForn::TfrmPlacarForn(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPlacarForn"));
    setWindowTitle(QStringLiteral("Placar dos fornecedores"));
    // The fields come from the same list as the packet, so what showScorecard loads later fits the
    // dataset.
    defineFields(cdsPlacarForn, scorecardFields());
    dtsPlacarForn.SetDataSet(&cdsPlacarForn);

    auto* layout = new QVBoxLayout(this);
    dbgPlacarForn = new TDBGrid(this);
    dbgPlacarForn->setObjectName(QStringLiteral("dbgPlacarForn"));
    dbgPlacarForn->SetDataSource(&dtsPlacarForn);
    // The hidden supplier code gets no column but stays in the dataset, where the double click
    // reads it.
    for (const FieldDef& f : scorecardFields()) {
        if (!f.hidden)
            dbgPlacarForn->AddColumn(f.name).SetReadOnly(true);
    }
    new TDBGridSort(*dbgPlacarForn);
    auto* exporter = new TDBGridExport(*dbgPlacarForn);
    // Runs when the options are asked for, not here, so the title and totals are those of the
    // scorecard last shown.
    exporter->Options = [this] {
        TGridExportOptions options = ExportOptions ? ExportOptions() : TGridExportOptions{};
        // The screen's marks are of its own rows, not of these.
        options.extraColumns.clear();
        options.title = QStringLiteral("Placar dos fornecedores - ") + m_viewTitle;
        options.fileName = QStringLiteral("placar-dos-fornecedores");
        // Added after whatever header lines the screen's options already hold.
        options.header.emplace_back(kBestTotal, m_bestTotal);
        options.header.emplace_back(kCheapestSingle, m_cheapestSingle);
        return options;
    };
    // An empty table has no current supplier to report, so the double click is ignored then.
    dbgPlacarForn->OnDblClick = [this](TDBGrid&) {
        if (cdsPlacarForn.IsEmpty() || !OnSupplierChosen)
            return;
        OnSupplierChosen(cdsPlacarForn.FieldByName("CDFORNECED").AsString(),
                         cdsPlacarForn.FieldByName("NMFANTFORN").AsString());
    };
    layout->addWidget(dbgPlacarForn, 1);

    lblMelhorCompra = new QLabel(this);
    lblMelhorCompra->setObjectName(QStringLiteral("lblMelhorCompra"));
    lblFornecedorUnico = new QLabel(this);
    lblFornecedorUnico->setObjectName(QStringLiteral("lblFornecedorUnico"));
    lblFornecedorUnico->setWordWrap(true);
    layout->addWidget(lblMelhorCompra);
    layout->addWidget(lblFornecedorUnico);
    auto* hint = new QLabel(
        QStringLiteral("Duplo clique num fornecedor mostra só os itens dele nas duas visões."),
        this);
    hint->setEnabled(false);
    layout->addWidget(hint);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* refresh =
        buttons->addButton(QStringLiteral("Atualizar"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("btnAtualizar"));
    QPushButton* exportButton =
        buttons->addButton(QStringLiteral("Exportar..."), QDialogButtonBox::ActionRole);
    exportButton->setObjectName(QStringLiteral("btnExportar"));
    QPushButton* close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnFechar"));
    connect(refresh, &QPushButton::clicked, this, [this] {
        // OnRefresh is tested at the click, so the owner can set it after construction.
        HostEvents::fireFromSignal(
            [this] {
                if (OnRefresh)
                    OnRefresh();
            },
            this);
    });
    connect(exportButton, &QPushButton::clicked, this, [this, exporter] {
        HostEvents::fireFromSignal([exporter] { exporter->Export(); }, this);
    });
    // "Fechar" has the reject role, which makes the box emit rejected(). Closing only hides the
    // window, since it is not set to delete itself on close, and it can be shown again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(1060, 440);
}

TfrmPlacarForn::~TfrmPlacarForn()
{
    // The dataset and data source are members and are destroyed before the QWidget base deletes
    // its child grid. Detaching first keeps the grid from holding a pointer to a destroyed data
    // source.
    dbgPlacarForn->SetDataSource(nullptr);
}

void TfrmPlacarForn::showScorecard(const Scorecard& scorecard, const QString& viewTitle)
{
    m_viewTitle = viewTitle;
    setWindowTitle(QStringLiteral("Placar dos fornecedores - ") + viewTitle);
    // Loaded before the columns are fitted, so that the widths follow the new rows; the labels are
    // set last, from the texts built below.
    cdsPlacarForn.LoadFromPacket(scorecardPacket(scorecard));
    dbgPlacarForn->FitColumnsToContent(280);
    m_bestTotal =
        QStringLiteral("%1 (%2)").arg(money(scorecard.bestTotal), products(scorecard.products));
    if (scorecard.cheapestSingle) {
        const SupplierScore& s = scorecard.suppliers[*scorecard.cheapestSingle];
        // All five values go into one arg() call, which replaces them in a single pass. With
        // chained calls, a supplier name containing something like "%2" would be taken for a
        // placeholder.
        m_cheapestSingle =
            QStringLiteral("%1, %2 por %3 que cota, %4 acima dos melhores preços "
                           "deles (%5)")
                .arg(QString::fromStdString(s.name), money(s.priceSum), products(s.products),
                     percent(s.percentAboveBest()), money(s.bestSum));
    } else {
        m_cheapestSingle = QStringLiteral("nenhum item com preço na visão");
    }
    lblMelhorCompra->setText(kBestTotal + QStringLiteral(": ") + m_bestTotal);
    lblFornecedorUnico->setText(kCheapestSingle + QStringLiteral(": ") + m_cheapestSingle);
}
