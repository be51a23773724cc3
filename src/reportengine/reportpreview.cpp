/*
 * Shows a paged document in a dialog, one page at a time, as an image in a scroll area. Paging and
 * zoom controls lead to showPage, setZoom, fitPage or fitWidth, which change the page, zoom and
 * fit mode kept in the dialog; render then redraws the page and updateControls brings the controls
 * into line. While a fit mode is on, a resize of the visible area picks the zoom anew. Printing
 * and saving are callbacks from the caller.
 */
#include "reportpreview.h"

#include "errorservice.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace ReportEngine {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
const double kSteps[] = {0.5, 0.75, 1.0, 1.5, 2.0};

//! A tool-bar action showing the short label, with the full text and its key as tip.
QAction* action(QToolBar* bar, const char* name, QStyle::StandardPixmap icon, const QString& label,
                const QString& text, const QKeySequence& key = {})
{
    QAction* a = bar->addAction(bar->style()->standardIcon(icon), text);
    a->setIconText(label);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(key.isEmpty() ? text
                                : QStringLiteral("%1 (%2)").arg(
                                      text, key.toString(QKeySequence::NativeText)));
    if (!key.isEmpty()) {
        a->setShortcut(key);
    }
    return a;
}

//! The preview runs a modal loop of its own inside the report action's handler, whose guard lets
//! a failure go on to that handler, through Qt's event loop. A failure of printing or saving ends
//! that action alone: shown here, the preview stays open.
void runShowingFailure(const std::function<void()>& action)
{
    // EAbort is caught ahead of the general handler, so that an action which has already shown its
    // message doesn't bring up a second one.
    try {
        action();
    } catch (const EAbort&) {
        // Its message is already shown.
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Erro inesperado. A operação foi interrompida."));
    }
}

} // namespace

// The document is kept by reference and read at each redraw, so it must outlive the dialog.
// Signals are connected after the widgets have their starting values, so setting these draws
// nothing.
TReportPreview::TReportPreview(const TPagedDocument& document, const QString& title,
                               std::function<void()> print, std::function<void()> savePdf,
                               QWidget* parent)
    : QDialog(parent), m_document(document)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Visualização - %1").arg(title));
    const QRect screen = parent ? parent->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(screen.size() * 0.9);

    tlbPreview = new QToolBar(this);
    tlbPreview->setObjectName(QStringLiteral("tlbPreview"));
    actPrimeira =
        action(tlbPreview, "actPrimeira", QStyle::SP_MediaSkipBackward, QStringLiteral("Primeira"),
               QStringLiteral("Primeira página"), Qt::Key_Home);
    actAnterior =
        action(tlbPreview, "actAnterior", QStyle::SP_MediaSeekBackward, QStringLiteral("Anterior"),
               QStringLiteral("Página anterior"), Qt::Key_PageUp);
    spePagina = new QSpinBox(tlbPreview);
    spePagina->setObjectName(QStringLiteral("spePagina"));
    spePagina->setRange(1, std::max(1, document.pageCount()));
    // Without keyboard tracking the page changes when the entry is finished; typing 12 doesn't
    // draw page 1 on the way.
    spePagina->setKeyboardTracking(false);
    tlbPreview->addWidget(spePagina);
    lblPaginas = new QLabel(QStringLiteral(" de %1 ").arg(document.pageCount()), tlbPreview);
    lblPaginas->setObjectName(QStringLiteral("lblPaginas"));
    tlbPreview->addWidget(lblPaginas);
    actProxima =
        action(tlbPreview, "actProxima", QStyle::SP_MediaSeekForward, QStringLiteral("Próxima"),
               QStringLiteral("Próxima página"), Qt::Key_PageDown);
    actUltima = action(tlbPreview, "actUltima", QStyle::SP_MediaSkipForward,
                       QStringLiteral("Última"), QStringLiteral("Última página"), Qt::Key_End);
    tlbPreview->addSeparator();
    actMenosZoom = action(tlbPreview, "actMenosZoom", QStyle::SP_ArrowDown, QString(),
                          QStringLiteral("Diminuir zoom"), QKeySequence::ZoomOut);
    cbbZoom = new QComboBox(tlbPreview);
    cbbZoom->setObjectName(QStringLiteral("cbbZoom"));
    cbbZoom->addItem(QStringLiteral("Página inteira"));
    cbbZoom->addItem(QStringLiteral("Largura da página"));
    // Each step carries its factor as item data; the two fit entries before them have none and are
    // told apart by their index, 0 and 1.
    for (double step : kSteps) {
        cbbZoom->addItem(QStringLiteral("%1%").arg(step * 100), step);
    }
    cbbZoom->setCurrentIndex(1);
    tlbPreview->addWidget(cbbZoom);
    actMaisZoom = action(tlbPreview, "actMaisZoom", QStyle::SP_ArrowUp, QString(),
                         QStringLiteral("Aumentar zoom"), QKeySequence::ZoomIn);
    tlbPreview->addSeparator();
    actImprimir =
        action(tlbPreview, "actImprimir", QStyle::SP_DesktopIcon, QStringLiteral("Imprimir"),
               QStringLiteral("Imprimir..."), QKeySequence::Print);
    actSalvarPdf = action(tlbPreview, "actSalvarPdf", QStyle::SP_DialogSaveButton,
                          QStringLiteral("Salvar como PDF"), QStringLiteral("Salvar como PDF..."),
                          QKeySequence::Save);
    tlbPreview->addSeparator();
    actFechar = action(tlbPreview, "actFechar", QStyle::SP_DialogCloseButton,
                       QStringLiteral("Fechar"), QStringLiteral("Fechar"));
    tlbPreview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    scbPagina = new QScrollArea(this);
    scbPagina->setObjectName(QStringLiteral("scbPagina"));
    scbPagina->setAlignment(Qt::AlignCenter);
    scbPagina->setBackgroundRole(QPalette::Dark);
    lblPagina = new QLabel(scbPagina);
    lblPagina->setObjectName(QStringLiteral("lblPagina"));
    scbPagina->setWidget(lblPagina);
    // The fitting zooms follow the visible area, which is known only once it is laid out.
    scbPagina->viewport()->installEventFilter(this);
    // The page takes the keys: in the page number's edit, Home and End would move its cursor
    // instead of going to the first and the last page.
    scbPagina->setFocusPolicy(Qt::StrongFocus);
    scbPagina->setFocus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tlbPreview);
    layout->addWidget(scbPagina, 1);

    connect(actPrimeira, &QAction::triggered, this, [this] { showPage(0); });
    connect(actAnterior, &QAction::triggered, this, [this] { showPage(m_page - 1); });
    connect(actProxima, &QAction::triggered, this, [this] { showPage(m_page + 1); });
    connect(actUltima, &QAction::triggered, this, [this] { showPage(m_document.pageCount() - 1); });
    connect(spePagina, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
    connect(actMenosZoom, &QAction::triggered, this, [this] { setZoom(m_zoom / 1.25); });
    connect(actMaisZoom, &QAction::triggered, this, [this] { setZoom(m_zoom * 1.25); });
    // activated comes only from a choice by the user, so the index changes made in updateControls
    // don't come back here as zoom requests.
    connect(cbbZoom, &QComboBox::activated, this, [this](int index) {
        if (index == 0) {
            fitPage();
        } else if (index == 1) {
            fitWidth();
        } else {
            setZoom(cbbZoom->itemData(index).toDouble());
        }
    });
    connect(actImprimir, &QAction::triggered, this,
            [print = std::move(print)] { runShowingFailure(print); });
    connect(actSalvarPdf, &QAction::triggered, this,
            [savePdf = std::move(savePdf)] { runShowingFailure(savePdf); });
    connect(actFechar, &QAction::triggered, this, &QDialog::accept);
    // Draws the first page, though the window isn't laid out yet; the event filter fits it again
    // when the viewport gets its size.
    fitWidth();
}

QSizeF TReportPreview::pageSizeAtZoom1() const
{
    return m_document.pageLayout().fullRect(QPageLayout::Inch).size() * kScreenDpi;
}

void TReportPreview::showPage(int page)
{
    // A page outside the document goes to the nearest end. The page already shown isn't drawn
    // again and keeps its scroll position; only the controls are set, which puts the page number
    // right.
    const int clamped = std::clamp(page, 0, m_document.pageCount() - 1);
    if (clamped == m_page && !lblPagina->pixmap().isNull()) {
        updateControls();
        return;
    }
    m_page = clamped;
    render();
    scbPagina->verticalScrollBar()->setValue(0);
}

void TReportPreview::setZoom(double zoom)
{
    // A zoom set by hand ends the fit mode, or the next resize would overwrite it. The factor is
    // held within the limits: 3.5 enlarged by 1.25 is 4.375 and becomes 4.0.
    m_fit = Fit::None;
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    render();
}

void TReportPreview::fitPage()
{
    const QSizeF page = pageSizeAtZoom1();
    const QSize area = scbPagina->viewport()->size() - QSize(8, 8);
    // The smaller ratio wins, so that both sides fit. For a free area of 1200 by 900 pixels and an
    // A4 page, the ratios are 1.51 and 0.80, and the zoom is 0.80.
    m_zoom = std::clamp(std::min(area.width() / page.width(), area.height() / page.height()),
                        kMinZoom, kMaxZoom);
    m_fit = Fit::Page;
    render();
}

void TReportPreview::fitWidth()
{
    const QSizeF page = pageSizeAtZoom1();
    // Room for a vertical scroll bar is kept even while none shows; otherwise its appearance would
    // narrow the view and bring in a horizontal one. With 1000 pixels of view and a bar of 16, 976
    // remain, a zoom of 1.23 for A4.
    const int area = scbPagina->viewport()->width() - 8 - scbPagina->verticalScrollBar()->width();
    m_zoom = std::clamp(area / page.width(), kMinZoom, kMaxZoom);
    m_fit = Fit::Width;
    render();
}

void TReportPreview::render()
{
    // Zoom reaches the page only through the size of this image; the document is painted with the
    // same two calls as for the PDF and the printer. At zoom 4.0 an A4 page takes 3176 by 4489
    // pixels of 4 bytes, about 57 MB.
    const QSizeF size = pageSizeAtZoom1() * m_zoom;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_document.beginPage(painter);
        m_document.paintPage(painter, m_page);
    }
    lblPagina->setPixmap(QPixmap::fromImage(image));
    // The scroll area doesn't resize its widget by itself here, so the label takes the image's
    // size, from which the scroll ranges follow.
    lblPagina->resize(image.size());
    updateControls();
}

void TReportPreview::updateControls()
{
    const int last = m_document.pageCount() - 1;
    actPrimeira->setEnabled(m_page > 0);
    actAnterior->setEnabled(m_page > 0);
    actProxima->setEnabled(m_page < last);
    actUltima->setEnabled(m_page < last);
    actMenosZoom->setEnabled(m_zoom > kMinZoom);
    actMaisZoom->setEnabled(m_zoom < kMaxZoom);
    // Unblocked, setValue would emit valueChanged and call showPage again from within the redraw.
    const QSignalBlocker block(spePagina);
    spePagina->setValue(m_page + 1);
    if (m_fit == Fit::None) {
        cbbZoom->setEditText(QString());
        cbbZoom->setCurrentIndex(-1);
    } else {
        cbbZoom->setCurrentIndex(m_fit == Fit::Page ? 0 : 1);
    }
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // A zoom set by hand stays as it is. The event is passed on either way, as the filter only
    // watches.
    if (watched == scbPagina->viewport() && event->type() == QEvent::Resize) {
        if (m_fit == Fit::Page) {
            fitPage();
        } else if (m_fit == Fit::Width) {
            fitWidth();
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ReportEngine
