// "Placar dos fornecedores": the supplier scorecard of the view shown, in a window beside the
// screen. Its grid sorts by a click on a title and exports as the screen's grids do; a double
// click on a supplier filters the screen's views to it. "Atualizar" scores what the view shows
// now.
#pragma once

#include "clientdataset.h"

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class TDBGrid;
struct TGridExportOptions;

namespace Cli_sup03000 {
struct Scorecard;
}

class TfrmPlacarForn : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPlacarForn(QWidget* parent);
    ~TfrmPlacarForn() override;

    //! Shows a scorecard; viewTitle names the view it was taken from.
    void showScorecard(const Cli_sup03000::Scorecard& scorecard, const QString& viewTitle);

    //! Asked for a new scorecard by "Atualizar".
    std::function<void()> OnRefresh;
    //! A double click chose a supplier (CDFORNECED, NMFANTFORN).
    std::function<void(const std::string& code, const std::string& name)> OnSupplierChosen;
    //! The header block of an export (the screen's selection).
    std::function<TGridExportOptions()> ExportOptions;

    platform::TClientDataSet cdsPlacarForn{"cdsPlacarForn"};
    platform::TDataSource dtsPlacarForn{"dtsPlacarForn"};
    TDBGrid* dbgPlacarForn = nullptr;
    QLabel* lblMelhorCompra = nullptr;
    QLabel* lblFornecedorUnico = nullptr;

private:
    QString m_viewTitle;
    QString m_bestTotal; //!< the two totals, for the labels and the export's header
    QString m_cheapestSingle;
};
