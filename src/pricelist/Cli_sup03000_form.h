// The price-list consultation screen (SUP03000): a buyer picks region, validity and branch in the
// filter panel and sees the items of the suppliers' price lists by product or by supplier, with
// a detail panel for the current item. The handlers keep the system's names; they are spread
// over the unit's files by concern (layout, set-up and lifecycle, loading, filters).
#pragma once

#include "Cli_sup03000_bestprice.h"
#include "Cli_sup03000_datasets.h"
#include "Cli_sup03000_history.h"
#include "Cli_sup03000_itemload.h"
#include "Cli_sup03000_pendingprices.h"
#include "Cli_sup03000_presentvalue.h"
#include "Cli_sup03000_viewfilter.h"
#include "tfrmpadraosimples.h"

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QRect;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TADOIBQuery;
class TBtnPesquisa;
class TColumn;
class TDBEdit;
class TDBGrid;
class TDBGridColumnMenu;
class TDateEditPlus;
class TMaskEdit;
class TNetConnection;
class TSpinEdit;
class TfrmHistoricoPreco;
class TfrmPlacarForn;
struct TGridExportOptions;
struct TWaitOptions;

class TfrmConsListPrec : public TfrmPadraoSimples
{
    Q_OBJECT
public:
    //! Builds the screen's controls and tables; CreateScreen then runs its creation handling.
    explicit TfrmConsListPrec(QWidget* parent = nullptr);
    ~TfrmConsListPrec() override;

    //! Runs at the end of every FormCreate until replaced; a test installs one that raises to
    //! provoke a failed creation. Empty by default.
    static void setFormCreateHook(std::function<void(TfrmConsListPrec&)> hook);

    // Lifecycle (Cli_sup03000_form.cpp).
    void FormCreate() override;
    void FormActivate() override;
    void FormClose() override;
    void sbtImprimirClick() override;
    void netConsListPrecBeforeConnect();

    // Views and the filter panel driving the load.
    void pgcPadraoChange();
    void pgcPadraoEnter();
    void panListaEnter();
    void panListaExit();
    void mnuProdutoClick();
    void mnuFornecedorClick();
    void chbOrdPrPIClick();
    void cdsProdutoBeforeClose();
    void cdsFornecedorBeforeClose();
    void cdsProdutoAfterClose();
    void cdsFornecedorAfterClose();

    // Loading (Cli_sup03000_loading.cpp).
    void AbreQuerys();

    // Item prices (Cli_sup03000_form.cpp, computed in Cli_sup03000_prices.cpp).
    void cdsProdutoCalcFields();
    void cdsFornecedorCalcFields();

    // Order price editing (Cli_sup03000_orderprice.cpp).
    void sbtAlterarClick() override;
    void dbgProdutoColExit();
    void dbgProdutoKeyPress();
    void cdsProdutoAfterPost();
    //! Cancels the edit; on a row whose order price is not stored, puts the stored value back.
    void sbtCancelarClick() override;
    //! "Gravar pendentes": sends every order price not stored again.
    void mnuGravarPendentesClick();
    //! Asks what to do with order prices being edited or not stored before the screen closes or
    //! its views are emptied; false: they stay.
    bool settleUnsavedOrderPrices();
    //! "Não gravado: <reason>" for the current row's order price when it is not stored.
    QString orderPriceTip(platform::TClientDataSet& table) const;
    bool orderPricePending(const platform::TClientDataSet& table) const;

    // Incremental search (Cli_sup03000_search.cpp).
    void medProdutoChange();
    void medFornecedorChange();
    void tmrPesquisaTimer();
    void cbbProdutoChange();
    void cbbFornecedorChange();
    void panPesqProdEnter();
    void medProdutoExit();
    void medFornecedorExit();

    // Payment terms (Cli_sup03000_paymentterms.cpp).
    void sbtFormPgtoClick();

    // Tool bar and menu state (Cli_sup03000_buttons.cpp).
    void ControlaBotoes();
    void dtsPadraoStateChange() override;
    void dtsFornecedorStateChange();

    // Presentation (Cli_sup03000_grids.cpp).
    void dbgProdutoDrawColumnCell(QPainter& canvas, const QRect& rect, TColumn& column,
                                  bool selected);
    void dbgFornecedorDrawColumnCell(QPainter& canvas, const QRect& rect, TColumn& column,
                                     bool selected);
    void cdsProdutoAfterScroll();
    void cdsFornecedorAfterScroll();
    // Opening the change justification viewer of the current item.
    void dbgProdutoDblClick();
    void dbgFornecedorDblClick();
    void dbgProdutoKeyDown(int key);
    void dbgFornecedorKeyDown(int key);

    // Comparison tools (Cli_sup03000_comparison.cpp).
    //! The comparison of a freshly loaded view: best prices, and the payment terms when its
    //! "Preço a vista equiv." is shown.
    void compareAfterLoad(platform::TClientDataSet& table);
    void showPriceBreakdown(platform::TClientDataSet& table);
    void mnuExportarClick();
    //! Fetches the payment terms of the loaded selection unless they are at hand.
    void ensurePaymentTerms();

    // View filters (Cli_sup03000_viewfilterscreen.cpp): one filter over both views.
    //! Shows the rows of one supplier (CDFORNECED, name for the status line) in both views.
    void filterBySupplier(const std::string& code, const std::string& name);
    void clearViewFilters();
    //! Filters every loaded view by viewFilter and tells so in the status bar.
    void applyViewFilters();

    // Supplier scorecard (Cli_sup03000_scorecardscreen.cpp).
    void mnuPlacarFornClick();

    // The comparison printed (Cli_sup03000_printcomparison.cpp).
    //! "Imprimir comparação": the shown view, as filtered and sorted, in the preview window.
    void mnuImprimirComparacaoClick();

    // Price history (Cli_sup03000_historyscreen.cpp).
    void mnuHistoricoPrecoClick();
    //! Draws the history of the current row's product in the open window, asking the server
    //! when the product or the selection changed.
    void followHistory();
    //! Fetches the prices of the list before the loaded one unless they are at hand.
    void ensurePreviousListPrices();

    // Filter panel (Cli_sup03000_filters.cpp).
    void Vd_Regiao(bool Obrigatorio);
    void Vd_Filial();
    void Vd_Validade();
    void speValInicialChange();
    void speValFinalChange();
    void speValidadeColChange();
    void depValInicialDateChange();
    void depValFinalDateChange();
    void depValidadeColDateChange();
    void depValInicialExit();
    void depValFinalExit();
    void depValidadeColExit();
    void cdsListasPrCalcFields();
    void btpValidadeBeforePesq();
    void btpValidadeAfterPesq();
    void medCdRegiaoExit();
    void btpRegiaoBeforePesq();
    void btpRegiaoAfterPesq();
    void medCdRegiaoChange();
    void medFilialExit();
    void BtnFilialBeforePesq();
    void BtnFilialAfterPesq();
    void medFilialChange();

    // Tables, queries and data sources (dtsPadrao, the base screen's, shows cdsProduto).
    Cli_sup03000::ConsListPrecData data;
    TADOIBQuery* qryRegiao = nullptr;
    TADOIBQuery* qryFilial = nullptr;
    platform::TDataSource dtsRegiao{"dtsRegiao"};
    platform::TDataSource dtsFilial{"dtsFilial"};
    TNetConnection* netConsListPrec = nullptr;
    QTimer* tmrPesquisa = nullptr;

    // Tool bar and menu additions.
    QLabel* imgOk = nullptr;
    QLabel* imgNOk = nullptr;
    QAction* mnuProduto = nullptr;
    QAction* mnuFornecedor = nullptr;
    QAction* mnuExportar = nullptr;
    QAction* mnuGravarPendentes = nullptr;
    QAction* actCompararPrecos = nullptr; //!< shows the added columns of both views together
    QAction* mnuPlacarForn = nullptr;
    QAction* mnuImprimirComparacao = nullptr;        //!< also in both grids' row menu
    QAction* mnuHistoricoPreco = nullptr;            //!< F11
    TfrmPlacarForn* frmPlacarForn = nullptr;         //!< created at its first opening
    TfrmHistoricoPreco* frmHistoricoPreco = nullptr; //!< created at its first opening
    // Prices of the list before, fetched when "Var. % lista anterior" is shown.
    platform::TClientDataSet cdsVarListaAnt{"cdsVarListaAnt"};
    Cli_sup03000::PreviousListPrices previousListPrices;
    platform::TClientDataSet cdsHistoricoPreco{"cdsHistoricoPreco"};
    QTimer* tmrHistorico = nullptr; //!< the pause before the window follows a moved row

    // Filter panel.
    QFrame* panLista = nullptr;
    QGroupBox* grbRegiao = nullptr;
    TMaskEdit* medCdRegiao = nullptr;
    TBtnPesquisa* btpRegiao = nullptr;
    QLineEdit* edtNmRegiao = nullptr;
    QGroupBox* grbValidadeCol = nullptr;
    TSpinEdit* speValidadeCol = nullptr;
    TDateEditPlus* depValidadeCol = nullptr;
    QLineEdit* edtValidadeCol = nullptr;
    QGroupBox* grbValidade = nullptr;
    TBtnPesquisa* btpValidade = nullptr;
    TSpinEdit* speValInicial = nullptr;
    TDateEditPlus* depValInicial = nullptr;
    QLineEdit* edtValInicial = nullptr;
    TSpinEdit* speValFinal = nullptr;
    TDateEditPlus* depValFinal = nullptr;
    QLineEdit* edtValFinal = nullptr;
    QGroupBox* grbFilial = nullptr;
    TMaskEdit* medFilial = nullptr;
    TBtnPesquisa* btpFilial = nullptr;
    QLineEdit* edtFilial = nullptr;
    QGroupBox* grbProduto = nullptr;
    QRadioButton* rbtTodos = nullptr;
    QRadioButton* rbtCompFili = nullptr;
    QCheckBox* chbOrdPrPI = nullptr;

    // Views.
    QTabWidget* pgcPadrao = nullptr;
    QWidget* tshProduto = nullptr;
    QFrame* panPesqProd = nullptr;
    QComboBox* cbbProduto = nullptr;
    TMaskEdit* medProduto = nullptr;
    TDBGrid* dbgProduto = nullptr;
    QWidget* tshFornecedor = nullptr;
    QFrame* panPesqForn = nullptr;
    QComboBox* cbbFornecedor = nullptr;
    TMaskEdit* medFornecedor = nullptr;
    TDBGrid* dbgFornecedor = nullptr;

    // Detail panel.
    QTabWidget* pgcDados = nullptr;
    QWidget* tshPrazoPgto = nullptr;
    TDBEdit* dbeProduto = nullptr;
    TDBEdit* dbeMarca = nullptr;
    TDBEdit* dbeCdRegiao = nullptr;
    TDBEdit* dbeNmRegiao = nullptr;
    TDBEdit* dbeQtdeDisp = nullptr;
    TDBEdit* dbeTipoForn = nullptr;
    TDBEdit* dbeNrInsc = nullptr;
    TDBEdit* dbeNmRazSoc = nullptr;
    TDBEdit* dbeFone = nullptr;
    QLineEdit* edtFormPgto = nullptr;
    QFrame* panPelaForma = nullptr;
    TDBEdit* dbeCdFormPgto = nullptr;
    QToolButton* sbtFormPgto = nullptr;
    QFrame* panPgtoFixo = nullptr;
    TDBEdit* dbeDiaFixo = nullptr;
    TDBEdit* dbeParc = nullptr;
    QLabel* lblProxMes = nullptr;
    QLabel* lblAcordo = nullptr;
    QLabel* lblComposicaoPreco = nullptr;

    // Best price of each product of the two views, found at each load.
    Cli_sup03000::BestPrices bestProduto;
    Cli_sup03000::BestPrices bestFornecedor;
    // Payment terms of every item of the load, fetched when "Preço a vista equiv." is shown.
    platform::TClientDataSet cdsPrazoPgtoLista{"cdsPrazoPgtoLista"};
    Cli_sup03000::PaymentTerms paymentTerms;
    // The rows the buyer narrowed the views to, and the status line that lists the criteria.
    Cli_sup03000::ViewFilter viewFilter;
    QLabel* lblFiltros = nullptr;
    QToolButton* sbtLimparFiltros = nullptr;

    //! The outcome of the last order price post, under the detail panel.
    QStatusBar* stbStatus = nullptr;
    //! The count of order prices not stored, at the right of the status bar.
    QLabel* lblPendentes = nullptr;
    //! Order prices posted in the product view that the server has not stored.
    Cli_sup03000::PendingOrderPrices pendingOrderPrices;
    //! The one row packet of GetItemCole, read after a call whose outcome is unknown.
    platform::TClientDataSet cdsItemCole{"cdsItemCole"};

    // Private state of the screen, readable by tests and by the other screens of the module.
    int inContPesquisa = 0;
    QString stMascaraCod;
    QString stCdOperador;
    QString stCdFilial;
    bool boPrimAtivacao = false;

    //! The view on the current page of pgcPadrao.
    Cli_sup03000::TView shownView() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Cli_sup03000_layout.cpp
    void defineQueries();
    void buildLayout();
    void buildFilterPanel();
    void buildViews();
    void buildDetailPanel();
    void buildToolBarAdditions();
    void connectHandlers();
    void connectFilterHandlers();
    void connectPresentation();
    void connectOrderPrice();
    void connectPaymentTerms();
    void connectSearch();
    void connectKeyboard();
    void searchTextChanged(TMaskEdit* edit);
    //! Editing in dbgProduto is on exactly while the order price column is selected.
    void applyOrderPriceEditing();
    //! The in-place editor handed its text to the field; a text the field refused is not stored.
    void orderPriceCommitted(QWidget* editor);
    //! Says so in the status bar and brings the buyer back to the cell, with the refused text
    //! (if given) in its editor.
    void orderPriceNotStored(const std::optional<QString>& typed);
    void returnToOrderPriceCell(const std::optional<QString>& typed);
    //! Sends the posted row's order price with its check; raises when it is not stored.
    void storeOrderPrice();
    //! What GetItemCole says of the item of the current row; none when it cannot be asked.
    struct StoredOrderPrice
    {
        std::optional<double> value;
        bool applied = false;
    };
    std::optional<StoredOrderPrice> readStoredOrderPrice(const QString& attempt);
    void orderPriceAcknowledged(const std::string& key);
    //! Writes value into the current row without sending it, as base data.
    void setOrderPriceLocally(const std::optional<double>& value);
    void revertOrderPrice();
    void pendingOrderPricesChanged();
    //! The row's edit began: its order price is the value the buyer read.
    void orderPriceEditBegun();
    //! The in-place editor ended: Enter posts the row, Esc cancels the edit.
    void orderPriceEditorClosed(int hint);
    void buildPictures();
    void drawItemCell(platform::TClientDataSet& table, TDBGrid& grid, QPainter& canvas,
                      const QRect& rect, TColumn& column, bool selected);
    void showPayment(const platform::TClientDataSet& table);
    //! The branch whose adjustments apply: the one typed in the panel, else the processing branch.
    std::string adjustmentBranch() const;

    // Cli_sup03000_comparison.cpp
    void connectComparison();
    Cli_sup03000::BestPrices& bestPricesOf(const platform::TClientDataSet& table);
    //! Whether the cell is a best price; an unselected one is given the mark's colours.
    bool paintBestPrice(platform::TClientDataSet& table, QPainter& canvas, const std::string& field,
                        bool selected);
    //! The mark of a best price on the selected cell, drawn over its text.
    static void paintBestMarker(QPainter& canvas, const QRect& rect);
    //! Whether the rows are compared: not when the view holds one row per product.
    bool comparesPrices() const;
    //! "Comparar preços" checked while the shown view shows every added column it offers.
    void showComparisonChoice();
    QString priceCellTip(platform::TClientDataSet& table, TColumn& column);
    //! The view's title, header lines and marks; printed: without the export's moment.
    TGridExportOptions exportOptions(platform::TClientDataSet& table, bool printed = false);
    //! Whether the current row's cell of field is marked as its product's best price.
    bool isBestPriceCell(platform::TClientDataSet& table, const std::string& field);

    // Analysis columns, panels and filters (Cli_sup03000_spread*, _scorecard*, _history*).
    //! Adds a read-only column after the design's ones, hidden, listed in menu; its width fits
    //! the title and the sample.
    TColumn& addAnalysisColumn(TDBGrid& grid, TDBGridColumnMenu& menu, const char* field,
                               const QString& sample);
    void connectSpread();
    void connectViewFilters();
    void connectScorecard();
    void connectPrintComparison();
    //! "Imprimir comparação" is there while the shown view is loaded and not being edited.
    void enablePrintComparison();
    class HistoryLink;
    void connectHistory();
    void disconnectHistory();
    void connectPreviousListColumn();
    //! A view just loaded with "Var. % lista anterior" shown gets the prices of the list before.
    void previousListAfterLoad(platform::TClientDataSet& table);
    void historyRowMoved();
    std::vector<std::unique_ptr<platform::TDataLink>>
        m_historyLinks;                   //!< dtsPadrao's, dtsFornecedor's
    Cli_sup03000::PriceHistory m_history; //!< of the product drawn
    std::string m_historyKey;             //!< selection and product of m_history
    //! Scores the view shown into the open scorecard window.
    void showScorecard();
    platform::TClientDataSet& tableOf(const TDBGrid& grid);
    //! Asks the text the column (index in the grid's Columns()) must contain.
    void askColumnFilter(TDBGrid& grid, int columnIndex);
    void applyViewFilter(TDBGrid& grid);
    void showViewFilters();
    //! A view just loaded shows what the filter lets through.
    void filterAfterLoad(platform::TClientDataSet& table);

    //! The payment mode and the price line of the current row of the view shown (nothing while
    //! that view is not loaded).
    void showDetailOfShownView();

    // Week/date pairs (Cli_sup03000_filters.cpp).
    struct WeekDatePair;
    void weekChanged(const WeekDatePair& pair);
    void weekExit(const WeekDatePair& pair);
    //! Shows the week's day of the pair's kind in its date edit, the week kept within its year.
    void applyWeek(const WeekDatePair& pair);
    void dateChanged(const WeekDatePair& pair);
    void dateExit(const WeekDatePair& pair);
    WeekDatePair pairValInicial() const;
    WeekDatePair pairValFinal() const;
    WeekDatePair pairValidadeCol() const;

    //! Shows a page by program, without running the page-change handler.
    void showPage(QWidget* page);
    //! Keeps the focus on the page control while its pages change: a hidden page would pass the
    //! focus on along the tab chain, possibly into the filter panel, whose entry closes the views.
    void holdFocusForPageSwitch();
    void releaseFocusAfterPageSwitch();
    //! Whether the focus lies inside one of the filter panel's group boxes.
    bool focusInFilterGroup() const;
    //! Closes a table unless it is closed already.
    static void closeTable(platform::TClientDataSet& table);
    //! The wait animation of a remote method: its message text over the main window.
    TWaitOptions waitOptions(const QString& method) const;
    void openFilial(const QString& cdFilial, const QString& tcdFilial, const QString& cdRegiao,
                    const QString& tcdRegiao);
    void setProductScopeEnabled();

    //! Focus entering and leaving the filter panel, told apart from the moves Qt makes while the
    //! window is hidden.
    void panelEntered();
    void panelLeft();
    void settlePanelEntryWhileHidden();

    //! The answers of the two views' loads, kept so that each load reuses the buffers of the last.
    platform::TResultStream m_produtoAnswer{{}, "cdsProduto"};
    platform::TResultStream m_fornecedorAnswer{{}, "cdsFornecedor"};
    //! A view is being loaded: its rows so far are a preview, which the price history does not
    //! follow (it would call the server while the load's call runs).
    bool m_loadingView = false;

    bool m_pageByProgram = false;
    bool m_postingLocally = false;          //!< a post that writes the table only
    bool m_editorTextRefused = false;       //!< the last text of the order price editor was refused
    std::optional<double> m_orderPriceRead; //!< the order price of the row when its edit began
    bool m_panelEnteredWhileHidden = false;
    bool m_focusHeldForPageSwitch = false;
};
