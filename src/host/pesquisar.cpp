/*
 * Shows the rows of an open data source in a modal list and lets the user pick one by moving the
 * table's own current row. The dialog and its caller share one dataset, so nothing else is handed
 * back: the picked record is the one left current. Typing, in the edit or in the grid, goes to
 * FindPrefix, which moves that row. Pesquisar keeps the new position when the dialog is accepted
 * and restores the earlier one when it is cancelled.
 */
#include "pesquisar.h"

#include "clientdataset.h"
#include "errorservice.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "uiservice.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::TClientDataSet;

namespace {

//! The field that typing searches: the first key of the active index when the list shows it,
//! else the first listed field.
std::string SearchField(const TClientDataSet& ds, const TDBGrid& grid)
{
    for (const auto& def : ds.IndexDefs()) {
        if (def.name == ds.IndexName()) {
            // An index lists its keys separated by ';', so "CODIGO;NOME" gives "CODIGO". With a
            // single key find returns npos and substr takes the whole text.
            std::string first = def.fields.substr(0, def.fields.find(';'));
            if (grid.ColumnByField(first)) {
                return first;
            }
        }
    }
    return grid.Columns().empty() ? std::string() : grid.Columns().front()->FieldName();
}

//! Makes the first row whose field begins with text current; the current row stays when none
//! does.
void FindPrefix(TClientDataSet& ds, const std::string& fieldName, const QString& text)
{
    platform::TField* field = ds.FindField(fieldName);
    // Clearing the edit leaves the list where it is instead of jumping to the first row.
    if (!field || text.isEmpty()) {
        return;
    }
    if (field->DataType() == platform::TFieldType::String) {
        ds.Locate(fieldName, {platform::TVariant(text.toStdString())}, {true, true});
        return;
    }
    // Numbers and dates are matched by the text the list shows.
    const int count = ds.RecordCount();
    // Record numbers run from 1 to RecordCount, so the last one is included. A text without a
    // match costs a pass over the whole table for each key typed.
    for (int recNo = 1; recNo <= count; ++recNo) {
        bool match = false;
        {
            // The inner block ends the read scope before SetRecNo moves the current row, which is
            // why the outcome is kept in match. Typing "12" stops at a row shown as "120" but
            // passes one shown as "312".
            auto scope = ds.ReadRecord(recNo);
            match =
                QString::fromStdString(field->DisplayText()).startsWith(text, Qt::CaseInsensitive);
        }
        if (match) {
            ds.SetRecNo(recNo);
            return;
        }
    }
}

// Holds the caller's dataset by reference, so the data source must have one when the dialog is
// built and it must outlive the dialog. Pesquisar checks the first before it creates this.
class TPesquisaDialog : public QDialog
{
public:
    TPesquisaDialog(platform::TDataSource& dataSource, const QString& title, bool allFields,
                    bool findAsYouType)
        : m_dataSet(*dataSource.DataSet())
    {
        setObjectName(QStringLiteral("frmPesquisa"));
        setWindowTitle(title);

        auto* label = new QLabel(QStringLiteral("&Procurar:"), this);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("edtPesquisa"));
        // Without findAsYouType the edit is disabled and the grid's key handler does nothing, so
        // the list is only browsed.
        m_search->setEnabled(findAsYouType);
        label->setBuddy(m_search);

        m_grid = new TDBGrid(this);
        m_grid->setObjectName(QStringLiteral("dbgPesquisa"));
        m_grid->SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColLines |
                           TDBGridOption::dgRowLines | TDBGridOption::dgColumnResize |
                           TDBGridOption::dgRowSelect | TDBGridOption::dgAlwaysShowSelection);
        for (const auto& field : m_dataSet.Fields()) {
            if (allFields || field->Visible) {
                m_grid->AddColumn(field->FieldName());
            }
        }
        m_grid->SetDataSource(&dataSource);
        // Must follow the loop that adds the columns, because SearchField accepts an index key
        // only if the grid shows it.
        m_searchField = SearchField(m_dataSet, *m_grid);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancelar"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* searchRow = new QHBoxLayout;
        searchRow->addWidget(label);
        searchRow->addWidget(m_search, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(searchRow);
        layout->addWidget(m_grid, 1);
        layout->addWidget(buttons);

        connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
            HostEvents::fireFromSignal([&] { FindPrefix(m_dataSet, m_searchField, text); }, this);
        });
        m_grid->OnDblClick = [this](TDBGrid&) { accept(); };
        // Typing in the list goes on in the search edit, so the user never has to aim for it.
        m_grid->OnKeyPress = [this, findAsYouType](TDBGrid&, QChar& key) {
            if (findAsYouType) {
                m_search->setFocus();
                m_search->insert(QString(key));
                FindPrefix(m_dataSet, m_searchField, m_search->text());
                // key is a reference: the grid gets a null character back in place of the one that
                // went to the edit.
                key = QChar();
            }
        };
        m_search->installEventFilter(this);

        int width = 40;
        for (const auto& column : m_grid->Columns()) {
            width += column->Width();
        }
        // Columns of 100 and 400 give 540 with the margin of 40. A single column of 100 gives 140,
        // which is raised to 320, and very wide lists stop at 900.
        resize(std::clamp(width, 320, 900), 360);
        m_search->setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Arrow and page keys in the search edit move the list.
        if (watched == m_search && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown) {
                // sendEvent delivers before it returns, so the event can live on the stack. It
                // carries no modifiers, so Shift+Down moves the list as Down does. Returning true
                // keeps the key from the edit, which retains the focus.
                QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(m_grid, &copy);
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    TClientDataSet& m_dataSet;
    QLineEdit* m_search = nullptr;
    TDBGrid* m_grid = nullptr;
    // Set once in the constructor; empty when the grid has no columns.
    std::string m_searchField;
};

} // namespace

bool Pesquisar(platform::TDataSource& dataSource, const QString& title, bool allFields,
               bool findAsYouType)
{
    TClientDataSet* ds = dataSource.DataSet();
    // A missing or closed table is reported like a cancelled dialog, and no window appears.
    if (!ds || !ds->Active()) {
        return false;
    }
    const int startRow = ds->RecNo();
    TPesquisaDialog dialog(dataSource, title, allFields, findAsYouType);
    const bool picked = UiService().execModal(dialog) == QDialog::Accepted;
    // The table is asked again whether it is open, since events handled during the modal loop may
    // have closed it. A start position of 0 or less is no row to return to.
    if (!picked && ds->Active() && ds->RecNo() != startRow && startRow > 0) {
        ds->SetRecNo(startRow);
    }
    // Pressing OK on an empty list gives false, so true means that there is a current row to read.
    return picked && ds->Active() && !ds->IsEmpty();
}
