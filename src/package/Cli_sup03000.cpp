#include "Cli_sup03000.h"

#include "Cli_sup03000_form.h"
#include "heldscreen.h"
#include "hostapplication.h"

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
        Package::CreateHeldScreen(frmConsListPrec, &boStCriadoCons);
    }
    host.showChild(frmConsListPrec);
    applyDisplayWindowState(frmConsListPrec);
}

void initialization()
{
    boStCriadoCons = false;
}

} // namespace Cli_sup03000
