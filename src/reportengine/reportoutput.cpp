/*
 * Paints a laid-out report page by page into a PDF file or onto a printer. Both public functions
 * give the device the document's own page layout and settle which pages go out; one shared
 * template then paints them with a single painter. A device that cannot be used ends in
 * platform::EPlatformError.
 */
#include "reportoutput.h"

#include "errors.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>

namespace ReportEngine {

namespace {

//! Paints pages first..last (0-based) on a device that starts a page with newPage(); `refused`
//! is the message when the device cannot be painted on (a printer that is gone, a file that
//! cannot be written), which would otherwise print nothing without a word.
template <class Device>
void paintPages(const TPagedDocument& document, Device& device, int first, int last,
                const QString& refused)
{
    QPainter painter;
    if (!painter.begin(&device)) {
        throw platform::EPlatformError(refused.toStdString());
    }
    // begin() has already opened the first page, so newPage() is called from the second on; one
    // more call would put a blank sheet in front.
    for (int page = first; page <= last; ++page) {
        if (page > first) {
            device.newPage();
        }
        document.beginPage(painter);
        document.paintPage(painter, page);
    }
}

} // namespace

void WritePdf(const TPagedDocument& document, const QString& path, const QString& title)
{
    {
        // Opening the file here first gets the system's reason for a refusal into the message. The
        // scope closes it before the writer opens the same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            throw platform::EPlatformError(
                QStringLiteral("Não foi possível gravar o arquivo '%1': %2. Escolha outra pasta.")
                    .arg(QDir::toNativeSeparators(path), probe.errorString())
                    .toStdString());
        }
    }
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("PKG_SUP03000"));
    writer.setResolution(600);
    writer.setPageLayout(document.pageLayout());
    paintPages(document, writer, 0, document.pageCount() - 1,
               QStringLiteral("Não foi possível gravar o arquivo '%1'. Escolha outra pasta.")
                   .arg(QDir::toNativeSeparators(path)));
}

void PrintDocument(const TPagedDocument& document, QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(document.pageLayout());
    int first = 0;
    int last = document.pageCount() - 1;
    // The printer counts pages from 1, the document from 0, and fromPage() is 0 when no range is
    // set. With 10 pages, 3 to 5 becomes 2..4 and 8 to 20 becomes 7..9; an end before the start
    // prints the start page alone.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() - 1, first, last);
    }
    const QString target = printer.outputFileName().isEmpty()
                               ? printer.printerName()
                               : QDir::toNativeSeparators(printer.outputFileName());
    paintPages(document, printer, first, last,
               QStringLiteral("Não foi possível imprimir em '%1'. Verifique a impressora ou o "
                              "arquivo escolhido e tente de novo.")
                   .arg(target));
}

} // namespace ReportEngine
