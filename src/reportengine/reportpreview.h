// The print preview window: one page at a time, drawn when it is shown, with paging (buttons,
// page number, PgUp/PgDn, Home/End), zoom (steps, whole page, page width), and print and
// "save as PDF" from the window itself.
#pragma once

#include "pageddocument.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolBar;

namespace ReportEngine {

class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    //! A failure of print or savePdf is shown as a message; the preview stays open after them.
    TReportPreview(const TPagedDocument& document, const QString& title,
                   std::function<void()> print, std::function<void()> savePdf,
                   QWidget* parent = nullptr);

    int currentPage() const { return m_page; } //!< 0-based
    void showPage(int page);
    //! Zoom factor of the page against its size at the screen's resolution.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    //! Picks the zoom that shows the whole page, or the page's width, in the visible area.
    void fitPage();
    void fitWidth();

    QToolBar* tlbPreview;
    QAction* actPrimeira;
    QAction* actAnterior;
    QAction* actProxima;
    QAction* actUltima;
    QSpinBox* spePagina;
    QLabel* lblPaginas;
    QAction* actMenosZoom;
    QAction* actMaisZoom;
    QComboBox* cbbZoom;
    QAction* actImprimir;
    QAction* actSalvarPdf;
    QAction* actFechar;
    QScrollArea* scbPagina;
    QLabel* lblPagina;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Fit
    {
        None,
        Page,
        Width
    };
    void render();
    void updateControls();
    QSizeF pageSizeAtZoom1() const;

    const TPagedDocument& m_document;
    int m_page = 0;
    double m_zoom = 1.0;
    Fit m_fit = Fit::Width;
};

} // namespace ReportEngine
