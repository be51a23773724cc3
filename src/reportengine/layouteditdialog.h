// The layout dialog: the buyer changes a layout's title, which columns are shown, their order and
// widths, the grouping and the page orientation, and keeps the result as a copy of their own.
#pragma once

#include "reportlayout.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace ReportEngine {

class TLayoutEditDialog : public QDialog
{
    Q_OBJECT
public:
    //! Starts from `layout`, with `copyTitle` as the title proposed for the copy.
    TLayoutEditDialog(const TReportLayout& layout, const QString& copyTitle,
                      QWidget* parent = nullptr);

    //! The layout as the dialog shows it now.
    TReportLayout layout() const;

    //! Moves the current column one place up (-1) or down (+1).
    void moveColumn(int step);

    QLineEdit* edtTitulo;
    QTableWidget* tblColunas;
    QPushButton* btnSubir;
    QPushButton* btnDescer;
    QComboBox* cbbAgrupamento;
    QRadioButton* rbtRetrato;
    QRadioButton* rbtPaisagem;
    QDialogButtonBox* btbBotoes;

    enum ColumnCell
    {
        Shown,
        Field,
        Heading,
        Width
    };

private:
    void fillColumns();

    TReportLayout m_layout;
};

} // namespace ReportEngine
