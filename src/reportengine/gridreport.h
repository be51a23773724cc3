// A grid printed as the user sees it: its visible columns in their order (as wide as their texts,
// names cut and then the type made smaller where the paper is too narrow), the rows in the order
// shown (a header-click sort and a filter included), the values as the grid writes them, and the
// cells a screen marks shaded. Every page repeats the title, the header lines the screen gives
// (what the view was filtered by), the sort and the column heads, and ends with the moment printed
// and "Página n de m". Rows take one line each, so the pages follow from the row count alone: no
// row is measured but the first few that set the widths.
#pragma once

#include "pageddocument.h"
#include "tdbgridexport.h"
#include "textwrapper.h"

#include <QColor>
#include <functional>
#include <vector>

class TColumn;
class TDBGrid;

namespace platform {
class TClientDataSet;
class TField;
} // namespace platform

namespace ReportEngine {

//! Whether the cell of the column is marked, for the row being read.
using TCellMark = std::function<bool(const TColumn& column)>;

class TGridReportDocument : public TPagedDocument
{
public:
    //! Lays out the grid's view now: later changes of the grid do not reach the pages. `view`
    //! gives the title, the header lines, the screen's extra columns and the fields written as
    //! words, as for an export; `mark` picks the cells printed shaded.
    TGridReportDocument(TDBGrid& grid, const TGridExportOptions& view, TCellMark mark = {});

    QPageLayout pageLayout() const override;
    int pageCount() const override { return m_pageCount; }
    void beginPage(QPainter& painter) const override;
    void paintPage(QPainter& painter, int index) const override;

    int rowCount() const { return static_cast<int>(m_recNos.size()); }
    const QString& title() const { return m_view.title; }
    //! The lines under the title, as printed: the screen's header lines and the sort.
    const QStringList& headerLines() const { return m_headerLines; }

private:
    struct Column
    {
        const TColumn* grid = nullptr; //!< nullptr for an extra column
        const TGridExtraColumn* extra = nullptr;
        const platform::TField* field = nullptr;
        const std::function<QString(const platform::TField&)>* words = nullptr;
        QString title;
        Qt::Alignment alignment;
        bool shrinks = false; //!< a text that may be cut when the paper is too narrow
        qreal x = 0;
        qreal width = 0;
        qreal least = 0; //!< the longest word of the head
    };

    void buildColumns(TDBGrid& grid);
    //! Widths from the heads and the first rows' texts, fitted to the paper.
    void fitColumns();
    QString cellText(const Column& column) const;
    //! text cut with "…" to fit width.
    QString fitted(TTextWrapper& font, const QString& text, qreal width) const;
    void paintHeader(QPainter& painter) const;
    void paintFooter(QPainter& painter, int index) const;
    void paintRow(QPainter& painter, qreal y) const;

    TGridExportOptions m_view;
    TCellMark m_mark;
    platform::TClientDataSet* m_table = nullptr;
    std::vector<int> m_recNos; //!< the rows in the order shown
    std::vector<Column> m_columns;
    QStringList m_headerLines;
    double m_printedAt = 0;
    QSizeF m_paper; //!< units
    qreal m_margin = 0;
    qreal m_padding = 0;
    qreal m_headerBottom = 0;
    int m_headLines = 1; //!< of the tallest column head
    qreal m_rowHeight = 0;
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
    mutable TTextWrapper m_text;
    mutable TTextWrapper m_bold;
    mutable TTextWrapper m_title;
};

} // namespace ReportEngine
