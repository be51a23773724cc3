#include "errorservice.h"

#include "uiservice.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QThread>
#include <cassert>
#include <utility>

namespace {
thread_local int g_depth = 0;
thread_local int g_level = 0; // the event-loop level the running guards belong to

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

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

void ShowError(const QString& text)
{
    // A wait cursor left by the failed action would make the message look frozen.
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
    UiService().showMessage(TUiService::MessageKind::Error, nullptr, text);
}

void MensErro(const QString& text, [[maybe_unused]] bool abort)
{
    assert(abort && "MensErro always ends the action; ShowError shows without ending it");
    ShowError(text);
    throw EAbort();
}

int GuardDepth()
{
    return loopLevel() > g_level ? 0 : g_depth;
}

void RunGuarded(const std::function<void()>& handler, QWidget* parent)
{
    if (GuardDepth() > 0) {
        DepthScope scope;
        handler();
        return;
    }
    // A handler that a modal loop runs inside another handler is a new action of the buyer: its
    // failure is shown now, not left for the handler that waits for the loop to end.
    const int outerDepth = std::exchange(g_depth, 0);
    const int outerLevel = std::exchange(g_level, loopLevel());
    const auto restore = qScopeGuard([&] {
        g_depth = outerDepth;
        g_level = outerLevel;
    });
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
