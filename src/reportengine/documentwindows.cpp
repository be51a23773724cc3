/*
 * Opens the preview and hands it two callbacks, which lead to the same print and save functions a
 * caller can use without a preview. Printing and saving each ask first, and pass the document on
 * to PrintDocument or WritePdf only when the dialog is accepted. Nothing is kept between calls.
 */
#include "documentwindows.h"

#include "reportoutput.h"
#include "reportpreview.h"
#include "uiservice.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace ReportEngine {

void PreviewDocument(const TPagedDocument& document, const QString& title, QWidget* parent)
{
    // The callbacks hold references to the arguments and to the window itself, so they are valid
    // only while this call runs. The save dialog opens over the preview, the print dialog over
    // parent.
    TReportPreview window(
        document, title, [&document, &title, parent] { PrintWithDialog(document, title, parent); },
        [&document, &title, &window] { SavePdfWithDialog(document, title, &window); }, parent);
    UiService().execModal(window);
}

void PrintWithDialog(const TPagedDocument& document, const QString& title, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    // Set before the dialog is built on the printer, so the dialog starts from the document's
    // paper.
    printer.setPageLayout(document.pageLayout());
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgImprimir"));
    dialog.setMinMax(1, document.pageCount());
    if (UiService().execModal(dialog) == QDialog::Accepted) {
        PrintDocument(document, printer);
    }
}

void SavePdfWithDialog(const TPagedDocument& document, const QString& title, QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Salvar como PDF"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                       QStringLiteral("Documentos PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("dlgSalvarPdf"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(title + QStringLiteral(".pdf"));
    if (UiService().execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    WritePdf(document, dialog.selectedFiles().constFirst(), title);
}

} // namespace ReportEngine
