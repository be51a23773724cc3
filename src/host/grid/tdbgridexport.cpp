/*
 * Writes the grid's visible columns, plus computed extra columns, to a spreadsheet file or as
 * tab-separated text to the clipboard. Both routes take view rows, turn each into a record number
 * and hold a ReadRecord scope while the fields and extra columns are read. The grid's actions and
 * the copy key lead here; the marked rows decide what is copied or exported. Export() asks for the
 * path and shows progress, while ExportGrid does the writing and discards its output when
 * cancelled or when an exception passes through.
 */
#include "tdbgridexport.h"

#include "clientdataset.h"
#include "format.h"
#include "hostapplication.h"
#include "hostevents.h"
#include "sheetwriter.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tdbgridrowmarks.h"
#include "uiservice.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>
#include <set>

using platform::TField;
using platform::TFieldType;

namespace {

// Rows between two progress calls: 1200 rows report at 0, 500 and 1000, then once more at the end.
constexpr int kProgressStep = 500;
const QString kLastFolder = QStringLiteral("export/folder");

//! The grid's visible columns (indexes in Columns()), in the order shown: the user may have
//! moved them.
std::vector<int> visibleColumns(const TDBGrid& grid)
{
    std::vector<int> columns;
    const QHeaderView* header = grid.horizontalHeader();
    // Walks screen positions and maps each to its index in Columns(). With three columns and the
    // last dragged to the front, the result is 2, 0, 1.
    for (int visual = 0; visual < static_cast<int>(grid.Columns().size()); ++visual) {
        const int c = header->logicalIndex(visual);
        if (c >= 0 && !grid.isColumnHidden(c))
            columns.push_back(c);
    }
    return columns;
}

QString shownText(const TField* field)
{
    return field ? QString::fromStdString(field->DisplayText()) : QString();
}

//! One cell of the row being read: a number or date as a value under its format (excelFormat
//! for numbers), else the text.
void writeCell(TSheetWriter& out, int column, const TField* field, const std::string& excelFormat)
{
    // A null leaves the cell empty instead of writing a zero or a day number.
    if (!field || field->IsNull())
        return;
    // A field with its own OnGetText goes out as text even when it is numeric, because the handler
    // decides what the user sees.
    if (!field->OnGetText) {
        const QString shown = out.numbersAsText() ? shownText(field) : QString();
        switch (field->DataType()) {
        case TFieldType::Float:
        case TFieldType::Integer:
            out.number(column, field->AsFloat(), excelFormat, shown);
            return;
        case TFieldType::DateTime: {
            // Day numbers from 30/12/1899 are Excel's own dates (from March 1900 on).
            const double value = field->AsDateTime();
            // A whole day number gets a date only; 45000.5 has a fraction, so it also shows its
            // time, 12:00:00.
            out.number(column, value,
                       value == std::floor(value) ? "dd/mm/yyyy" : "dd/mm/yyyy hh:mm:ss", shown);
            return;
        }
        case TFieldType::String:
        case TFieldType::Boolean:
            break;
        }
    }
    out.text(column, shownText(field));
}

//! A field of percentage points: the fraction under a percent format, or the plain number.
void writePercent(TSheetWriter& out, int column, const TField* field)
{
    if (!field || field->IsNull())
        return;
    const double points = field->AsFloat();
    // 12.5 points are stored as 0.125, which the percent format shows as 12.5%. A writer that puts
    // numbers out as text receives the points themselves, not the fraction.
    out.number(column, points / 100, "0.0%",
               out.numbersAsText() ? QString::fromStdString(platform::FormatFloat("0.0###", points))
                                   : QString());
}

QString oneLine(QString text)
{
    // Tabs separate cells and line breaks separate rows in the copied text, so one left inside a
    // value would shift everything after it. A CR LF pair becomes two spaces.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

bool ExportGrid(TDBGrid& grid, const QString& path, const TGridExportOptions& options,
                const TExportProgress& progress, const std::vector<int>& onlyRows)
{
    TDBGridModel& model = grid.model();
    platform::TClientDataSet* table = model.dataSet();
    const std::vector<int> columns = visibleColumns(grid);
    std::unique_ptr<TSheetWriter> out = TSheetWriter::forFile(path);
    try {
        const int charWidth = std::max(1, grid.fontMetrics().averageCharWidth());
        // Pixel widths become widths in characters: 140 pixels at 7 per character give 20. The
        // minimum of 1 above keeps the division valid.
        for (std::size_t i = 0; i < columns.size(); ++i)
            out->setColumnWidth(static_cast<int>(i),
                                static_cast<double>(grid.columnWidth(columns[i])) / charWidth);
        if (!options.title.isEmpty()) {
            out->text(0, options.title, true);
            out->endRow();
        }
        for (const auto& [label, value] : options.header) {
            out->text(0, label, true);
            out->text(1, value);
            out->endRow();
        }
        // One blank row parts the title and header lines from the column titles; with neither
        // present, the titles are the first row.
        if (!options.title.isEmpty() || !options.header.empty())
            out->endRow();

        // The counter runs on from the grid's columns into the extra ones, and the data rows below
        // must keep the same order.
        int c = 0;
        for (const int column : columns)
            out->text(c++, grid.Columns()[static_cast<std::size_t>(column)]->Title(), true);
        for (const TGridExtraColumn& extra : options.extraColumns)
            out->text(c++, extra.title, true);
        out->endRow();

        // Fields and formats once per export, not once per cell.
        std::vector<const TField*> fields;
        std::vector<std::string> formats;
        // These point into options.fieldTexts, which stays unchanged for the whole call; nullptr
        // means the field has no text function.
        std::vector<const std::function<QString(const TField&)>*> texts;
        std::vector<bool> percents;
        for (const int column : columns) {
            const TField* field = grid.Columns()[static_cast<std::size_t>(column)]->Field();
            fields.push_back(field);
            const std::string name = field ? field->FieldName() : std::string();
            const auto text = options.fieldTexts.find(name);
            texts.push_back(text == options.fieldTexts.end() ? nullptr : &text->second);
            percents.push_back(options.percentFields.count(name) > 0);
            formats.push_back(ExcelNumberFormat(
                !field || field->DisplayFormat.empty() ? "General" : field->DisplayFormat));
        }
        // A missing or closed table counts as no rows, so the file still gets its headings.
        const int shown = table && table->Active() ? model.rowCount() : 0;
        // An empty onlyRows means the whole view, not nothing.
        const int rows = onlyRows.empty() ? shown : static_cast<int>(onlyRows.size());
        for (int i = 0; i < rows; ++i) {
            // Called between rows, while this loop holds no ReadRecord scope: the callback may
            // process events, and a repaint of the grid opens scopes of its own.
            if (progress && i % kProgressStep == 0 && !progress(i, rows)) {
                out->discard();
                return false;
            }
            const int row = onlyRows.empty() ? i : onlyRows[static_cast<std::size_t>(i)];
            // Rows outside the view are skipped without leaving a blank line. This also protects
            // the table pointer below, since shown is 0 when there is no table.
            if (row < 0 || row >= shown)
                continue;
            auto scope = table->ReadRecord(model.recNoOf(row));
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int at = static_cast<int>(i);
                // A text function wins over the percent format, which wins over the field's own
                // type.
                if (texts[i] && fields[i])
                    out->text(at, (*texts[i])(*fields[i]));
                else if (percents[i])
                    writePercent(*out, at, fields[i]);
                else
                    writeCell(*out, at, fields[i], formats[i]);
            }
            c = static_cast<int>(fields.size());
            for (const TGridExtraColumn& extra : options.extraColumns)
                out->text(c++, extra.value());
            out->endRow();
        }
        // The last chance to cancel, before finish() completes the output.
        if (progress && !progress(rows, rows)) {
            out->discard();
            return false;
        }
        out->finish();
    } catch (...) {
        // Partial output is dropped on any exception, and the caller still receives the error.
        out->discard();
        throw;
    }
    return true;
}

QString GridRowsText(TDBGrid& grid, const std::vector<int>& rows,
                     const std::vector<TGridExtraColumn>& extraColumns)
{
    TDBGridModel& model = grid.model();
    platform::TClientDataSet* table = model.dataSet();
    const std::vector<int> columns = visibleColumns(grid);
    QStringList lines;
    QStringList heads;
    for (const int column : columns)
        heads << oneLine(grid.Columns()[static_cast<std::size_t>(column)]->Title());
    for (const TGridExtraColumn& extra : extraColumns)
        heads << oneLine(extra.title);
    lines << heads.join(QLatin1Char('\t'));
    // Without an open table the result is the heading line alone.
    if (table && table->Active()) {
        for (const int row : rows) {
            if (row < 0 || row >= model.rowCount())
                continue;
            auto scope = table->ReadRecord(model.recNoOf(row));
            QStringList cells;
            for (const int column : columns)
                cells << oneLine(
                    shownText(grid.Columns()[static_cast<std::size_t>(column)]->Field()));
            for (const TGridExtraColumn& extra : extraColumns)
                cells << oneLine(extra.value());
            lines << cells.join(QLatin1Char('\t'));
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TDBGridExport::TDBGridExport(TDBGrid& grid)
    : QObject(&grid), m_grid(grid), m_action(new QAction(QStringLiteral("Exportar..."), &grid)),
      m_copyAll(new QAction(QStringLiteral("Copiar tudo"), &grid)),
      m_marks(new TDBGridRowMarks(grid))
{
    // of() finds the object by this name among the grid's direct children, so the two must match.
    setObjectName(QStringLiteral("gridExport"));
    m_action->setObjectName(QStringLiteral("actExportar"));
    connect(m_action, &QAction::triggered, this,
            [this] { HostEvents::fireFromSignal([this] { Export(); }, &m_grid); });
    m_copyAll->setObjectName(QStringLiteral("actCopiarTudo"));
    connect(m_copyAll, &QAction::triggered, this,
            [this] { HostEvents::fireFromSignal([this] { CopyAll(); }, &m_grid); });
    // The grid's context menu lists its actions, these beside the grid's own.
    grid.addAction(m_copyAll);
    grid.addAction(m_action);
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    grid.installEventFilter(this);
}

TDBGridExport* TDBGridExport::of(const TDBGrid& grid)
{
    return grid.findChild<TDBGridExport*>(QStringLiteral("gridExport"), Qt::FindDirectChildrenOnly);
}

bool TDBGridExport::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        HostEvents::fireFromSignal([this] { CopySelection(); }, &m_grid);
        // The key press stops here, so the grid's own copy handling does not run after it and
        // overwrite the clipboard.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TDBGridExport::CopySelection()
{
    const TGridExportOptions options = Options ? Options() : TGridExportOptions{};
    QApplication::clipboard()->setText(GridRowsText(m_grid, m_marks->Rows(), options.extraColumns));
}

void TDBGridExport::CopyAll()
{
    // Lists every view row from 0 up, whatever is marked; GridRowsText takes an empty list as no
    // rows, unlike ExportGrid.
    std::vector<int> rows(static_cast<std::size_t>(m_grid.model().rowCount()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    const TGridExportOptions options = Options ? Options() : TGridExportOptions{};
    QApplication::clipboard()->setText(GridRowsText(m_grid, rows, options.extraColumns));
}

void TDBGridExport::Export()
{
    const QString xlsx = QStringLiteral("Planilha do Excel (*.xlsx)");
    const QString csv = QStringLiteral("Texto separado por ponto e vírgula (*.csv)");
    QFileDialog dialog(m_grid.window(), QStringLiteral("Exportar"));
    dialog.setObjectName(QStringLiteral("dlgExportar"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({xlsx, csv});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // Keeps the suffix in step with the chosen filter; otherwise a name typed without one under
    // the CSV filter would end in .xlsx.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        dialog.setDefaultSuffix(filter == csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    });
    const TGridExportOptions offered = Options ? Options() : TGridExportOptions{};
    // The folder of the user's last export; else the documents folder, without which the
    // dialog would open wherever the program was started.
    QSettings* settings = THostApplication::instance().settings();
    const QString last = settings ? settings->value(kLastFolder).toString() : QString();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.setDirectory(!last.isEmpty() && QDir(last).exists() ? last
                        : QDir(documents).exists()             ? documents
                                                               : QDir::homePath());
    if (!offered.fileName.isEmpty())
        dialog.selectFile(offered.fileName + QStringLiteral(".xlsx"));
    if (UiService().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();

    // Several rows marked: those; else the whole view.
    std::vector<int> marked = m_marks->Rows();
    // A single marked row does not count as a selection: one mark exports the whole view, three
    // marks export those three.
    if (marked.size() < 2)
        marked.clear();
    const int rows = marked.empty() ? m_grid.model().rowCount() : static_cast<int>(marked.size());
    // The maximum is at least 1 because a range of 0 to 0 would turn the bar into a busy
    // indicator.
    QProgressDialog progress(QStringLiteral("Exportando %1 linhas...").arg(rows),
                             QStringLiteral("Cancelar"), 0, std::max(rows, 1), m_grid.window());
    progress.setObjectName(QStringLiteral("dlgExportando"));
    progress.setWindowTitle(QStringLiteral("Exportar"));
    // For a modal progress dialog setValue() processes events, which is what lets a click on the
    // cancel button be noticed during the loop.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Stored before writing starts, so the folder is remembered even if the export is cancelled or
    // fails.
    if (settings)
        settings->setValue(kLastFolder, QFileInfo(path).absolutePath());
    // Options is asked again here, so titles and extra columns reflect the state after the dialog
    // closed; the earlier answer only supplied the file name.
    const bool written = ExportGrid(
        m_grid, path, Options ? Options() : TGridExportOptions{},
        [&](int done, int) {
            progress.setValue(done);
            return !progress.wasCanceled();
        },
        marked);
    // Runs only after a complete export; a cancelled one returns false, and an exception never
    // gets this far.
    if (written && OnExported)
        OnExported(path, rows);
}
