#include "tdbgridcolumnmenu.h"

#include "hostevents.h"
#include "tdbgrid.h"

#include <QAction>
#include <QHeaderView>

TDBGridColumnMenu::TDBGridColumnMenu(TDBGrid& grid) : QObject(&grid), m_grid(grid) {}

QAction* TDBGridColumnMenu::AddOptional(TColumn& column)
{
    auto* action = new QAction(column.Title(), &m_grid);
    action->setObjectName(QStringLiteral("actColuna") + QString::fromStdString(column.FieldName()));
    action->setCheckable(true);
    action->setChecked(column.Visible());
    connect(action, &QAction::toggled, this, [this, &column](bool visible) {
        HostEvents::fireFromSignal(
            [&] {
                column.SetVisible(visible);
                if (OnToggled)
                    OnToggled(column, visible);
            },
            &m_grid);
    });
    QHeaderView* header = m_grid.horizontalHeader();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    header->addAction(action);
    return action;
}
