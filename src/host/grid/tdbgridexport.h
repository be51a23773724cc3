// Export and copy of a TDBGrid as the user sees it: the visible columns in their order, the rows
// in the order shown (a header-click sort included), values as the grid formats them, with a
// header block above (what the view was filtered by) and the extra columns a screen adds (its
// marks). "Exportar..." in the grid's context menu asks for a file and writes XLSX or CSV by the
// file's type with a progress bar and Cancelar; Ctrl+C copies the selected rows as tab-separated
// text with the column titles, so that a paste into a spreadsheet gives columns.
#pragma once

#include "hostexport.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class TDBGrid;
class TDBGridRowMarks;

namespace platform {
class TField;
}

//! A column that is not one of the grid's: its text for the row being read.
struct TGridExtraColumn
{
    QString title;
    std::function<QString()> value;
};

struct TGridExportOptions
{
    QString title;    //!< first line of the header block
    QString fileName; //!< the name the file dialog offers, without the suffix
    std::vector<std::pair<QString, QString>> header; //!< label, value lines under the title
    std::vector<TGridExtraColumn> extraColumns;      //!< after the grid's columns
    //! Fields written as a text of their own rather than as the grid shows them (a picture
    //! column's meaning in words), by field name.
    std::map<std::string, std::function<QString(const platform::TField&)>> fieldTexts;
    //! Fields holding percentage points (12.5 for 12,5 %): a fraction under a percent format in
    //! XLSX, the plain number in CSV, so that both read as numbers.
    std::set<std::string> percentFields;
};

//! Told every few hundred rows; returning false cancels the export.
using TExportProgress = std::function<bool(int done, int total)>;

//! Writes the grid's view to path, XLSX or CSV by its suffix: every row, or the view rows given.
//! Returns false when progress cancelled it; nothing is left on disk then, nor after a failure,
//! which raises.
HOST_EXPORT bool ExportGrid(TDBGrid& grid, const QString& path, const TGridExportOptions& options,
                            const TExportProgress& progress = {},
                            const std::vector<int>& onlyRows = {});

//! The given view rows (0-based, in the order given) as tab-separated lines under a line of the
//! column titles; tabs and line breaks inside values become blanks.
HOST_EXPORT QString GridRowsText(TDBGrid& grid, const std::vector<int>& rows,
                                 const std::vector<TGridExtraColumn>& extraColumns = {});

class HOST_EXPORT TDBGridExport : public QObject
{
    Q_OBJECT
public:
    //! Adds "Copiar tudo" and "Exportar..." to the grid's context menu (its actions), Ctrl+C, and
    //! the marking of rows (TDBGridRowMarks); the object belongs to the grid.
    explicit TDBGridExport(TDBGrid& grid);

    //! The screen's header block and marks, asked for at each export and copy.
    std::function<TGridExportOptions()> Options;

    //! The "Exportar..." action (objectName "actExportar"), also for a screen's own menu.
    QAction* ExportAction() const { return m_action; }
    //! Asks for a file (dialog "dlgExportar", run through the UI service, opened in the folder
    //! of the user's last export) and writes the marked rows when several are marked, else the
    //! whole view, while a progress dialog ("dlgExportando", with
    //! Cancelar) is shown. Nothing when the user cancels.
    void Export();
    //! Runs after a file was written whole: where, and how many rows of the view.
    std::function<void(const QString& path, int rows)> OnExported;
    //! Puts the marked rows (the current row when none is marked) on the clipboard.
    void CopySelection();
    //! Puts every row of the view on the clipboard ("Copiar tudo", action "actCopiarTudo").
    void CopyAll();

    //! The export helper of a grid, nullptr when it has none.
    static TDBGridExport* of(const TDBGrid& grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDBGrid& m_grid;
    QAction* m_action;
    QAction* m_copyAll;
    TDBGridRowMarks* m_marks;
};
