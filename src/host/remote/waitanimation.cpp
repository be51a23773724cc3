#include "waitanimation.h"

#include "hostapplication.h"
#include "uiservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kFrames = 12;
constexpr int kButtonHeight = 28;

struct WaitState
{
    int depth = 0;
    QPointer<TWaitPanel> panel;
};

WaitState& state()
{
    static WaitState s;
    return s;
}

//! The widget the panel is shown over: the form when it is on screen, else the main window, else
//! the active window; nullptr (a panel of its own) while none is on screen, as when a screen
//! calls the server while it is being created.
QWidget* formFor(QWidget* form)
{
    for (QWidget* w :
         {form, THostApplication::instance().mainWindow(), QApplication::activeWindow()}) {
        if (w && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

//! Indicator colours by animation kind; the look is the host's own.
QColor colorOf(int kind)
{
    static const QColor colors[] = {QColor(0, 102, 204), QColor(0, 153, 102), QColor(204, 102, 0)};
    return colors[(kind < 0 ? -kind : kind) % 3];
}

} // namespace

TWaitPanel::TWaitPanel(QWidget* over, int kind, const QString& text)
    : QWidget(over, over ? Qt::Widget : Qt::FramelessWindowHint | Qt::Tool), m_kind(kind),
      m_text(text)
{
    setObjectName(QStringLiteral("panWaitAnimation"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The button never takes the focus: moving it would run the screen's exit handlers.
    m_cancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancelButton->setObjectName(QStringLiteral("btnCancelar"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel) {
            showCancelling();
            m_cancel();
        }
    });
    fitSize();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
    timer->start(80);
}

void TWaitPanel::setText(const QString& text)
{
    m_text = text;
    fitSize();
    repaint();
}

void TWaitPanel::setCancelHandler(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    m_cancelButton->setText(QStringLiteral("Cancelar"));
    m_cancelButton->setEnabled(true);
    m_cancelButton->setVisible(static_cast<bool>(m_cancel));
    fitSize();
    repaint();
}

void TWaitPanel::showCancelling()
{
    m_cancelButton->setText(QStringLiteral("Cancelando..."));
    m_cancelButton->setEnabled(false);
    repaint();
}

void TWaitPanel::fitSize()
{
    const bool button = static_cast<bool>(m_cancel);
    const QSize content = m_text.isEmpty() ? QSize(button ? 120 : 90, 90) : QSize(320, 110);
    setFixedSize(content + QSize(0, button ? kButtonHeight + 8 : 0));
    m_cancelButton->setGeometry((width() - 100) / 2, content.height(), 100, kButtonHeight);
    place();
}

void TWaitPanel::place()
{
    if (QWidget* over = parentWidget()) {
        move((over->width() - width()) / 2, (over->height() - height()) / 2);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TWaitPanel::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().dark().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // A ring of dots, the brightest one moving round.
    const QPointF centre(width() / 2.0, m_text.isEmpty() ? height() / 2.0 : 38.0);
    const QColor base = colorOf(m_kind);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kFrames; ++i) {
        QColor c = base;
        c.setAlphaF(((i - m_frame + kFrames) % kFrames + 1) / double(kFrames));
        p.setBrush(c);
        p.save();
        p.translate(centre);
        p.rotate(i * 360.0 / kFrames);
        p.drawEllipse(QPointF(0, -20), 4, 4);
        p.restore();
    }
    if (!m_text.isEmpty()) {
        p.setPen(palette().windowText().color());
        p.drawText(QRect(8, 70, width() - 16, 36), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }
}

void ActiveShowAvi(QWidget* form, int kind, const QString& text)
{
    WaitState& s = state();
    if (s.depth++ > 0 && s.panel) {
        if (!text.isEmpty()) {
            s.panel->setText(text);
        }
        return;
    }
    // A program without widgets (a console tool, a service test) uses the client too: it has
    // nothing to show the wait on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    auto* panel = new TWaitPanel(formFor(form), kind, text);
    s.panel = panel;
    panel->show();
    panel->raise();
    if (panel->isWindow()) {
        // A window of its own is painted only once the window system shows it: wait for that a
        // little, without taking user input.
        QElapsedTimer waited;
        waited.start();
        while (!(panel->windowHandle() && panel->windowHandle()->isExposed()) &&
               waited.elapsed() < 500) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
    }
    // The call that follows blocks the thread: paint now, and deliver pending paints only (no
    // user input may run inside the wait).
    panel->repaint();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    UiService().waitShown(panel->parentWidget(), text);
}

void DeactiveShowAvi()
{
    WaitState& s = state();
    if (s.depth == 0) {
        return;
    }
    if (--s.depth > 0) {
        return;
    }
    if (s.panel) {
        QWidget* over = s.panel->parentWidget();
        s.panel->hide();
        s.panel->deleteLater();
        s.panel = nullptr;
        if (over) {
            over->repaint();
        }
    }
    UiService().waitHidden();
}

TWaitPanel* CurrentWaitPanel()
{
    return state().panel;
}

TWaitCursor::TWaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}
