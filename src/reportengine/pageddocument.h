// What the preview window, the printer and the PDF writer need of a document laid out in pages:
// the paper, how many pages, and a page painted when asked for.
#pragma once

#include <QPageLayout>
#include <QPainter>

namespace ReportEngine {

class TPagedDocument
{
public:
    virtual ~TPagedDocument() = default;

    //! The paper and its orientation, no printer margins (the document keeps its own).
    virtual QPageLayout pageLayout() const = 0;
    virtual int pageCount() const = 0;
    //! Scales painter (open on a device of the page's size) to the document's units.
    virtual void beginPage(QPainter& painter) const = 0;
    //! Paints page `index` (0-based) on a painter set up by beginPage.
    virtual void paintPage(QPainter& painter, int index) const = 0;
};

} // namespace ReportEngine
