// "Histórico de preços": the chart of one product's prices in the last price lists, one line per
// supplier, the best of each list as a band and the current list marked, in a window beside the
// screen that the screen keeps on its current row.
#pragma once

#include "Cli_sup03000_history.h"

#include <QDialog>

class QChart;
class QChartView;
class QLabel;

class TfrmHistoricoPreco : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmHistoricoPreco(QWidget* parent);

    //! Draws the history of a product; current: the start of the list the screen shows, supplier:
    //! the current row's, whose point of that list is marked.
    void showHistory(const QString& product, const Cli_sup03000::PriceHistory& history,
                     platform::TDateTime current, const std::string& supplier);
    //! Says why there is nothing to draw (no row, a failed call).
    void showNothing(const QString& why);

    QChartView* chvHistorico = nullptr;
    QLabel* lblHistorico = nullptr; //!< what the chart shows, or why it shows nothing

private:
    QChart* m_chart = nullptr;
};
