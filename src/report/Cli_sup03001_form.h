// The quote-change justification report's parameter screen (SUP03001): the operation-date range
// and the product range that narrow the report, their lookups and checks, the check before each
// report action, and the values the report's query receives.
#pragma once

#include "clientdataset.h"
#include "tfrmdadosgerrel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QToolButton;
class TADOIBQuery;
class TBtnPesquisa;
class TDateEditPlus;
class TMaskEdit;

class TfrmJustAltCot : public TfrmDadosGerRel
{
    Q_OBJECT
public:
    //! Builds the screen for the report code "SUP030"; CreateScreen runs its creation handling.
    explicit TfrmJustAltCot(QWidget* parent = nullptr);

    //! Base creation first, then the texts from the module's language resources; binds the
    //! designer's parameter event.
    void FormCreate() override;
    //! Base activation and a repaint; the first time, the product masks and the weekdays.
    void FormActivate() override;
    //! Clears the unit's created flag first, then the base close handling releases the screen.
    void FormClose() override;

    // Each checks the ranges first; the base action runs only when they pass.
    void sbtSalvarComoClick() override;
    void sbtPreviewClick() override;
    void sbtPrintClick() override;

    //! Checks both date ranges and both product bounds; aborts with the first failure.
    void Validacao();
    //! Checks the initial product (the final one required when `required`) and shows its name;
    //! after a failure the focus is on medCdProdFin.
    void Vd_ProdIni(bool required);
    //! The mirror image of Vd_ProdIni; after a failure the focus is on medCdProdIni.
    void Vd_ProdFin(bool required);

    //! Fills the report query's parameters that it declares (see Cli_sup03001_params.cpp).
    void rpddPadraoBeforeGetQueryParams(TParams& params, bool& handled);

    void depDataIniDateChange();
    void depDataFinalDateChange();
    void depDataIniChange();
    void depDataFinalChange();
    void depDataIniExit();
    void depDataFinalExit();
    void medCdProdIniChange();
    void medCdProdFinChange();
    void medCdProdIniExit();
    void medCdProdFinExit();
    void sbtProdIniAfterPesq();
    void sbtProdFinAfterPesq();

    QGroupBox* grbData = nullptr;
    QLabel* lblDataFina = nullptr;
    QLabel* Label2 = nullptr;
    TDateEditPlus* depDataIni = nullptr;
    QLineEdit* edtDataIni = nullptr;
    TDateEditPlus* depDataFinal = nullptr;
    QLineEdit* edtDataFinal = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblProdutoInc = nullptr;
    QLabel* lblProdutoFin = nullptr;
    TMaskEdit* medCdProdIni = nullptr;
    TBtnPesquisa* sbtProdIni = nullptr;
    QLineEdit* edtNmProdIni = nullptr;
    TMaskEdit* medCdProdFin = nullptr;
    TBtnPesquisa* sbtProdFin = nullptr;
    QLineEdit* edtNmProdFin = nullptr;
    //! Beside the report list's context menu: its "Editar relatório..." without a right click.
    QToolButton* sbtEditarRelatorio = nullptr;
    QMenu* ppmPesquisa = nullptr;
    QAction* mnuPesquisa = nullptr;
    TADOIBQuery* qryProduto = nullptr;
    platform::TDataSource DtsProduto{"DtsProduto"};

private:
    // Cli_sup03001_layout.cpp
    void buildLayout();
    void buildDateGroup();
    void buildProductGroup();
    void buildProductQuery();
    void connectHandlers();

    //! The check of one product bound, shared by Vd_ProdIni and Vd_ProdFin.
    void checkProduct(TMaskEdit* own, TMaskEdit* other, QLineEdit* name, const QString& otherKey,
                      bool required, QWidget* focusOnFailure);

    //! A field of the row picked in a product lookup.
    QString pickedProduct(const char* field) const;

    bool boPrimAtivacao = false;
};
