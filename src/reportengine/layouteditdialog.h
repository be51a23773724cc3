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
    //! The dialog's result when the buyer asks to delete the copy it shows.
    static constexpr int DeleteCopy = 2;

    //! Starts from `layout`, with `copyTitle` as the title proposed for the copy. `ownCopy`: the
    //! layout is one of the buyer's copies, which "Excluir cópia" may delete (a shipped one not).
    TLayoutEditDialog(const TReportLayout& layout, const QString& copyTitle, bool ownCopy = false,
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
    QPushButton* btnExcluir;

    enum ColumnCell
    {
        Shown,
        Field, //!< what the column prints, in the buyer's words: its heading as the layout had it
        Heading,
        Width
    };

private:
    void fillColumns();

    TReportLayout m_layout;
    QStringList m_contents; //!< the Field cell of each column, in the order of m_layout's
};

} // namespace ReportEngine
