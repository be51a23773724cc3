// The quote-item change justification viewer (SUP03002): the change records of one price-list
// item, read-only, with the moment and the operator of the current record under the grid.
#pragma once

#include "clientdataset.h"
#include "tfrmrotigeral.h"

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class TDBEdit;
class TDBGrid;

class TfrmAltItemCot : public TfrmRotiGeral
{
    Q_OBJECT
public:
    //! Builds the viewer; CreateScreen runs its creation handling. The base screen releases a
    //! closed viewer.
    explicit TfrmAltItemCot(QWidget* parent = nullptr);
    ~TfrmAltItemCot() override;

    //! Base creation first, then the texts from the module's language resources.
    void FormCreate() override;

    //! Closes the viewer, then repaints the consultation screen behind it.
    void btnOkClick();
    //! Shows date, weekday and time of the current change record; empty texts on an empty table.
    void cdsJusAltCotAfterScroll();

    platform::TClientDataSet cdsJusAltCot{"cdsJusAltCot"};
    platform::TDataSource dtsJustAltCot{"dtsJustAltCot"};

    //! Fills the order price history of the item; set by the launcher. Run the first time its
    //! page is shown, so the records open whatever it does.
    std::function<void(platform::TClientDataSet& history)> loadOrderPriceHistory;
    platform::TClientDataSet cdsHistPrecoOrdem{"cdsHistPrecoOrdem"};
    platform::TDataSource dtsHistPrecoOrdem{"dtsHistPrecoOrdem"};
    QWidget* tshHistPrecoOrdem = nullptr;
    TDBGrid* dbgHistPrecoOrdem = nullptr;
    //! Over the empty history of an item whose order price was never stored; hidden otherwise.
    QLabel* lblSemPrecoOrdem = nullptr;

    QFrame* panTop = nullptr;
    QLabel* imgErroOri = nullptr;
    QLabel* lblErro = nullptr;
    QTabWidget* pgcPadrao = nullptr;
    QWidget* tshFolhaDados = nullptr;
    QFrame* panDbgPadrao = nullptr;
    QScrollArea* scbFolhaDados = nullptr;
    TDBGrid* dbgPadrao = nullptr;
    //! Over the empty grid of an item without change records; hidden otherwise.
    QLabel* lblSemAlteracoes = nullptr;
    QFrame* panOperador = nullptr;
    QLineEdit* edtData = nullptr;
    QLineEdit* edtDiaSemana = nullptr;
    QLineEdit* edtHora = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    TDBEdit* dbeCdOper = nullptr;
    TDBEdit* dbeNmOper = nullptr;
    QPushButton* btnOk = nullptr;

private:
    //! Widens the columns to their texts and the viewer to its columns, within the display.
    void fitToContent();

    // Cli_sup03002_layout.cpp
    void buildLayout();
    void buildHeader();
    void buildGrid();
    void buildOperatorPanel();
    void buildButtons();

    // Cli_sup03002_orderpricehistory.cpp
    void buildOrderPriceHistory();
    void showOrderPriceHistory();
};
