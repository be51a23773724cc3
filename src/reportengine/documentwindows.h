// The windows around a document laid out in pages, the same for every report: the preview (with
// print and "save as PDF" from the window itself), the system's print dialog and the PDF file
// dialog, each run through the UI service.
#pragma once

#include "pageddocument.h"

#include <QString>

class QWidget;

namespace ReportEngine {

//! The preview window of document, modal over parent; a failure of print or PDF from the window
//! is shown as a message and the window stays open.
void PreviewDocument(const TPagedDocument& document, const QString& title, QWidget* parent);
//! The print dialog ("dlgImprimir": page range, printer, a PDF printer), then the pages chosen;
//! nothing when the user cancels. Raises platform::EPlatformError when the printer fails.
void PrintWithDialog(const TPagedDocument& document, const QString& title, QWidget* parent);
//! Asks for a PDF file ("dlgSalvarPdf", offering "<title>.pdf") and writes every page; nothing
//! when the user cancels. Raises platform::EPlatformError when the file cannot be written.
void SavePdfWithDialog(const TPagedDocument& document, const QString& title, QWidget* parent);

} // namespace ReportEngine
