#include "Cli_sup03001.h"

#include "Cli_sup03001_form.h"
#include "heldscreen.h"
#include "reportdesigner.h"
#include "uiservice.h"

#include <QGuiApplication>

namespace Cli_sup03001 {

extern "C" {
TfrmJustAltCot* frmJustAltCot = nullptr;
bool boStCriado = false;
}

namespace {

// The hourglass covers the creation only; it goes on every path, a failed creation included.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void CriaJustAltCot()
{
    if (!boStCriado || !frmJustAltCot) {
        WaitCursor wait;
        frmJustAltCot = nullptr;
        Package::CreateHeldScreen(frmJustAltCot, &boStCriado);
    }
    UiService().execModal(*frmJustAltCot);
}

void initialization()
{
    boStCriado = false;
    ReportEngine::Install();
}

} // namespace Cli_sup03001
