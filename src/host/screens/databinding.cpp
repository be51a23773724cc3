/*
 * Detaches grids and edits at any depth below root by setting their data source to null.
 */
#include "databinding.h"

#include "tdbedit.h"
#include "tdbgrid.h"

void UnbindDataControls(QWidget& root)
{
    for (TDBGrid* grid : root.findChildren<TDBGrid*>()) {
        grid->SetDataSource(nullptr);
    }
    for (TDBEdit* edit : root.findChildren<TDBEdit*>()) {
        edit->SetDataSource(nullptr);
    }
}
