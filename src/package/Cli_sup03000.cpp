#include "Cli_sup03000.h"

#include "Cli_sup03000_form.h"
#include "hostapplication.h"
#include "screencreation.h"

#include <QObject>

namespace Cli_sup03000 {

extern "C" {
TfrmConsListPrec* frmConsListPrec = nullptr;
}
bool boStCriadoCons = false;

namespace {

constexpr int kMaximisedDisplayHeight = 480;

// The screen's window is its MDI frame when it has one, else the screen itself.
void applyDisplayWindowState(QWidget* screen)
{
    THostApplication& host = THostApplication::instance();
    QWidget* window = host.subWindowOf(screen);
    if (!window) {
        window = screen;
    }
    if (host.screenHeight() == kMaximisedDisplayHeight) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
}

} // namespace

void CriaConsListasPr()
{
    THostApplication& host = THostApplication::instance();
    if (!boStCriadoCons) {
        frmConsListPrec = nullptr;
        // When the creation handling raises, nothing was stored and nothing is left.
        auto* screen = CreateScreen<TfrmConsListPrec>();
        frmConsListPrec = screen;
        boStCriadoCons = true;
        // Destroyed without a close (the host freeing its screens): nothing may point at it.
        QObject::connect(screen, &QObject::destroyed, [screen] {
            if (frmConsListPrec == screen) {
                frmConsListPrec = nullptr;
                boStCriadoCons = false;
            }
        });
    }
    host.showChild(frmConsListPrec);
    applyDisplayWindowState(frmConsListPrec);
}

void initialization()
{
    boStCriadoCons = false;
}

} // namespace Cli_sup03000
