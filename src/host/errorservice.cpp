/*
 * Shows a failed action's error at the outermost guarded call. A nested RunGuarded lets exceptions
 * pass, so they end the whole action and not just its inner step. MensErro shows its message first
 * and then throws EAbort, which the outermost call swallows to avoid a second message.
 */
#include "errorservice.h"

#include "uiservice.h"

#include <QGuiApplication>

namespace {
thread_local int g_depth = 0;

// The destructor also runs while an exception unwinds, so a failing handler cannot leave the depth
// raised.
struct DepthScope
{
    DepthScope() { ++g_depth; }
    ~DepthScope() { --g_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};
} // namespace

const char* EAbort::what() const noexcept
{
    return "Operação cancelada.";
}

void MensErro(const QString& text, bool abort)
{
    // A wait cursor left by the failed action would make the message look frozen.
    while (QGuiApplication::overrideCursor()) {
        // Override cursors stack, and each call removes just one.
        QGuiApplication::restoreOverrideCursor();
    }
    UiService().showMessage(TUiService::MessageKind::Error, nullptr, text);
    if (abort) {
        throw EAbort();
    }
}

int GuardDepth()
{
    return g_depth;
}

void RunGuarded(const std::function<void()>& handler, QWidget* parent)
{
    if (g_depth > 0) {
        DepthScope scope;
        handler();
        return;
    }
    DepthScope scope;
    try {
        handler();
    } catch (const EAbort&) {
        // The message is already on screen.
    } catch (const std::exception& e) {
        UiService().showMessage(TUiService::MessageKind::Error, parent,
                                QString::fromUtf8(e.what()));
    } catch (...) {
        UiService().showMessage(TUiService::MessageKind::Error, parent,
                                QStringLiteral("Erro inesperado. A operação foi interrompida."));
    }
}
