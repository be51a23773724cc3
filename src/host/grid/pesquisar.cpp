/*
 * Runs a modal list in which the search moves the data set's real current row, so the grid and the
 * caller share one position. Typing in the search edit, or in the grid when searching is enabled,
 * leads to FindInColumns, which folds the text and scans the rows from the first. Pesquisar checks
 * the table before building the dialog, remembers the starting row and goes back to it when the
 * user cancels.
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
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using platform::TClientDataSet;

namespace {

//! The text as it is compared: accents dropped, letter case folded.
QString Folded(const QString& text)
{
    // The decomposition splits an accented letter into its base letter and a combining mark, which
    // the loop drops: "São" becomes "Sao", then "sao".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out += c;
        }
    }
    return out.toCaseFolded();
}

//! Whether the text, at its start or at the start of one of its words (a run of letters and
//! digits), goes on with pattern; both folded.
bool AnyWordBeginsWith(const QString& text, const QString& pattern)
{
    // In "003 - sudeste" the pattern "sud" matches at i = 6, where a letter follows a space;
    // "deste" is not found, as it starts inside a word. The bound keeps the slice in range and
    // skips the loop when the pattern is longer than the text.
    for (qsizetype i = 0; i + pattern.size() <= text.size(); ++i) {
        const bool wordStart =
            i == 0 || (text[i].isLetterOrNumber() && !text[i - 1].isLetterOrNumber());
        if (wordStart && QStringView(text).sliced(i).startsWith(pattern)) {
            return true;
        }
    }
    return false;
}

//! Makes the first row current where a word of any visible column's text begins with text,
//! accents and letter case ignored; the current row stays when none does.
void FindInColumns(TClientDataSet& ds, const TDBGrid& grid, const QString& text)
{
    const QString pattern = Folded(text);
    std::vector<platform::TField*> fields;
    for (const auto& column : grid.Columns()) {
        if (platform::TField* field = column->Field(); field && column->Visible()) {
            fields.push_back(field);
        }
    }
    // An empty pattern would match the first row, so clearing the search edit leaves the current
    // row alone.
    if (pattern.isEmpty() || fields.empty()) {
        return;
    }
    const int count = ds.RecordCount();
    // Record numbers run from 1 to count inclusive. Each search starts at the top, so a longer
    // pattern does not depend on where the previous one stopped.
    for (int recNo = 1; recNo <= count; ++recNo) {
        bool match = false;
        {
            // The inner block ends this scope before SetRecNo moves the current row.
            auto scope = ds.ReadRecord(recNo);
            for (const platform::TField* field : fields) {
                if (AnyWordBeginsWith(Folded(QString::fromStdString(field->DisplayText())),
                                      pattern)) {
                    match = true;
                    break;
                }
            }
        }
        if (match) {
            ds.SetRecNo(recNo);
            return;
        }
    }
}

// Needs a data source with a data set, because the constructor dereferences it at once; the data
// set is held by reference and must outlive the dialog.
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
        // The last column takes the room the dialog has beyond the columns' own widths.
        m_grid->horizontalHeader()->setStretchLastSection(true);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
        // As the default button, OK also answers Enter pressed in the search edit.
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

        // The search runs through fireFromSignal because it is started by a Qt signal, unlike the
        // grid's key handler, which calls FindInColumns directly.
        connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
            HostEvents::fireFromSignal([&] { FindInColumns(m_dataSet, *m_grid, text); }, this);
        });
        m_grid->OnDblClick = [this](TDBGrid&) { accept(); };
        // Typing in the list goes on in the search edit, so the user never has to aim for it.
        m_grid->OnKeyPress = [this, findAsYouType](TDBGrid&, QChar& key) {
            if (findAsYouType) {
                // The focus moves first, so the following keys reach the edit themselves; this one
                // is inserted by hand and searched with the whole text.
                m_search->setFocus();
                m_search->insert(QString(key));
                FindInColumns(m_dataSet, *m_grid, m_search->text());
                key = QChar();
            }
        };
        m_search->installEventFilter(this);

        m_search->setFocus();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The grid, shown first, has laid the widths the user gave its columns over the design's.
        int width = 40;
        for (const auto& column : m_grid->Columns()) {
            width += m_grid->ShownWidth(*column);
        }
        // Columns of 100 and 150 make 290 with the extra 40 and are raised to 320; wide tables
        // stop at 900.
        resize(std::clamp(width, 320, 900), 360);
        QDialog::showEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Arrow and page keys in the search edit move the list.
        if (watched == m_search && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown) {
                // The grid gets a copy without modifiers, so Shift or Ctrl with an arrow acts as
                // the plain key. Returning true then keeps the original from the edit.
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
};

} // namespace

bool Pesquisar(platform::TDataSource& dataSource, const QString& title, bool allFields,
               bool findAsYouType)
{
    TClientDataSet* ds = dataSource.DataSet();
    // Both tests must precede the dialog, whose constructor expects a data set.
    if (!ds || !ds->Active()) {
        return false;
    }
    const int startRow = ds->RecNo();
    TPesquisaDialog dialog(dataSource, title, allFields, findAsYouType);
    const bool picked = UiService().execModal(dialog) == QDialog::Accepted;
    // The table may have been closed while the dialog ran, so it is checked again before moving. A
    // startRow of 0 or less is not restored.
    if (!picked && ds->Active() && ds->RecNo() != startRow && startRow > 0) {
        ds->SetRecNo(startRow);
    }
    // Accepting an empty list gives false, as there is no row to pick.
    return picked && ds->Active() && !ds->IsEmpty();
}
