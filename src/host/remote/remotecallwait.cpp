#include "remotecallwait.h"

#include "remoteerror.h"
#include "tnetconnection.h"
#include "waitanimation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <exception>
#include <memory>
#include <thread>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool insideWaitPanel(QObject* target)
{
    const TWaitPanel* panel = CurrentWaitPanel();
    for (auto* w = qobject_cast<QWidget*>(target); w && panel; w = w->parentWidget()) {
        if (w == panel) {
            return true;
        }
    }
    return false;
}

//! Swallows the user's input for the life of the wait; Esc cancels the call.
class TInputBlocker : public QObject
{
public:
    explicit TInputBlocker(std::function<void()> cancel) : m_cancel(std::move(cancel))
    {
        qApp->installEventFilter(this);
    }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }
    TInputBlocker(const TInputBlocker&) = delete;
    TInputBlocker& operator=(const TInputBlocker&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Close && target->isWidgetType() &&
            static_cast<QWidget*>(target)->isWindow()) {
            event->ignore(); // the window stays while the call runs; Cancelar ends the call
            return true;
        }
        if (!isUserInput(type)) {
            return false;
        }
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // Input from the window system reaches a window first, which hands it to the widget under
        // the pointer or with the focus: it is judged there, where the wait panel is known.
        if (type != QEvent::Shortcut && (!target->isWidgetType() || insideWaitPanel(target))) {
            return false;
        }
        event->accept(); // an accepted shortcut override keeps menus' shortcuts from firing
        return true;
    }

private:
    void cancel()
    {
        if (TWaitPanel* panel = CurrentWaitPanel()) {
            panel->showCancelling();
        }
        m_cancel();
    }

    std::function<void()> m_cancel;
};

} // namespace

void RunWhileWaiting(TNetConnection& net, const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    // A timer's handler that calls the server while a call is waiting would share its connection.
    static bool waiting = false;
    if (waiting) {
        throw ENetError("Aguarde: outra chamada ao servidor de aplicação está em andamento.");
    }
    waiting = true;
    const std::unique_ptr<bool, void (*)(bool*)> done(&waiting, [](bool* w) { *w = false; });
    RunWhileWaiting([&net] { net.cancel(); }, work);
}

void RunWhileWaiting(const std::function<void()>& cancel, const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    const TInputBlocker blocker(cancel);
    const QPointer<TWaitPanel> panel = CurrentWaitPanel();
    if (panel) {
        panel->setCancelHandler(cancel);
    }
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (panel && panel == CurrentWaitPanel()) {
        panel->setCancelHandler({});
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
