#include "Cli_sup03002.h"

#include "Cli_sup03002_form.h"
#include "screencreation.h"
#include "uiservice.h"

#include <QObject>

namespace Cli_sup03002 {

extern "C" {
TfrmAltItemCot* frmAltItemCot = nullptr;
}

void CriaAltItemCot()
{
    auto* viewer = CreateScreen<TfrmAltItemCot>();
    frmAltItemCot = viewer;
    QObject::connect(viewer, &QObject::destroyed, [viewer] {
        if (frmAltItemCot == viewer) {
            frmAltItemCot = nullptr;
        }
    });
    UiService().execModal(*viewer);
}

} // namespace Cli_sup03002
