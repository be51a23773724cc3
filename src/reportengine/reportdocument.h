// A report laid out in pages: every page has the title, the filters chosen, the column heads and,
// at its foot, the moment printed and "Página n de m"; rows are broken into groups with their
// headers (repeated, marked as continued, on the page where a group goes on). The pages are
// measured once, keeping only row heights and the first row of each page; a page is painted when
// asked for, so that no output holds every page at once.
//
// Painting uses a unit of a tenth of a point from the paper's top-left corner; beginPage sets
// that up on any paint device.
#pragma once

#include "pageddocument.h"
#include "reportlayout.h"
#include "reportrunner.h"
#include "textwrapper.h"

#include <QPageLayout>
#include <QPainter>
#include <vector>

namespace ReportEngine {

class TReportDocument : public TPagedDocument
{
public:
    //! Lays out the rows of `run`. Raises platform::EPlatformError when a column or a group
    //! field of the layout is not in the query's result.
    TReportDocument(const TReportLayout& layout, const TReportRun& run);

    //! A4 in the layout's orientation, no printer margins (the document keeps its own).
    QPageLayout pageLayout() const override;
    int pageCount() const override { return static_cast<int>(m_pages.size()); }

    //! Scales painter (open on a device of the page's size) to the document's units.
    void beginPage(QPainter& painter) const override;
    //! Paints page `index` (0-based) on a painter set up by beginPage.
    void paintPage(QPainter& painter, int index) const override;

    //! The texts of row `row` (0-based, in the printed order) in its visible columns, as printed.
    QStringList rowTexts(int row) const;

private:
    struct Column
    {
        const TLayoutColumn* layout;
        platform::TField* field;
        qreal x;
        qreal width;
    };
    struct Page
    {
        int firstRow;
        bool continuesGroup;
    };

    void buildColumns();
    void paginate();
    QString cellText(const Column& column) const;
    std::vector<platform::TVariant> groupKey() const;
    QString expand(const QString& text, bool fromParams) const;
    //! Heights of the row and of its group's header, for the row in the read scope.
    qreal rowHeight();
    qreal groupHeaderHeight();
    void paintHeader(QPainter& painter, int index) const;
    void paintFooter(QPainter& painter, int index) const;
    qreal paintGroupHeader(QPainter& painter, qreal y, bool continued) const;
    qreal paintRow(QPainter& painter, int row, qreal y) const;

    const TReportLayout& m_layout;
    const TReportRun& m_run;
    platform::TClientDataSet& m_rows;
    QSizeF m_paper; //!< units
    QRectF m_body;  //!< where rows go
    qreal m_margin = 0;
    std::vector<Column> m_columns;
    std::vector<platform::TField*> m_groupFields;
    QStringList m_filters; //!< the filter lines as printed
    qreal m_headerBottom = 0;
    mutable TTextWrapper m_text;
    mutable TTextWrapper m_bold;
    mutable TTextWrapper m_title;
    qreal m_padding;
    std::vector<float> m_rowHeights;
    std::vector<bool> m_groupStarts;
    std::vector<Page> m_pages;
};

} // namespace ReportEngine
