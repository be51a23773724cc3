// The outputs of a laid-out report: a PDF file and a printer. Pages are painted one after the
// other straight into the output.
#pragma once

#include "pageddocument.h"

class QPrinter;

namespace ReportEngine {

//! Writes every page to a PDF file. Raises platform::EPlatformError when the file cannot be
//! written.
void WritePdf(const TPagedDocument& document, const QString& path, const QString& title);
//! Prints the pages the printer's settings ask for (all of them, or its page range). Raises
//! platform::EPlatformError when the printer, or the file it prints to, cannot be used.
void PrintDocument(const TPagedDocument& document, QPrinter& printer);

} // namespace ReportEngine
