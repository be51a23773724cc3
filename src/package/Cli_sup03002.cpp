#include "Cli_sup03002.h"

#include "Cli_sup03002_form.h"
#include "heldscreen.h"
#include "uiservice.h"

namespace Cli_sup03002 {

extern "C" {
TfrmAltItemCot* frmAltItemCot = nullptr;
}

void CriaAltItemCot()
{
    UiService().execModal(*Package::CreateHeldScreen(frmAltItemCot));
}

} // namespace Cli_sup03002
