/*
 * Offers a check mark menu on the grid's header for showing and hiding the columns registered with
 * AddOptional. Each right click builds a fresh menu from the columns' current state and destroys
 * it when it closes.
 */
#include "tdbgridcolumnmenu.h"

#include "hostevents.h"
#include "tdbgrid.h"

#include <QHeaderView>
#include <QMenu>

TDBGridColumnMenu::TDBGridColumnMenu(TDBGrid& grid) : QObject(&grid), m_grid(grid)
{
    QHeaderView* header = grid.horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](QPoint at) {
        std::unique_ptr<QMenu> menu(BuildMenu());
        menu->exec(header->mapToGlobal(at));
    });
}

// Only the pointer is kept, so the column must outlive this object's use of it. Adding it twice
// lists it twice.
void TDBGridColumnMenu::AddOptional(TColumn& column)
{
    m_columns.push_back(&column);
}

QMenu* TDBGridColumnMenu::BuildMenu()
{
    auto* menu = new QMenu(&m_grid);
    menu->setObjectName(QStringLiteral("mnuColunas"));
    for (TColumn* column : m_columns) {
        QAction* action = menu->addAction(column->Title());
        action->setCheckable(true);
        // Set before toggled is connected, so that building the menu does not itself change a
        // column or run OnToggled.
        action->setChecked(column->Visible());
        connect(action, &QAction::toggled, this, [this, column](bool visible) {
            HostEvents::fireFromSignal(
                [&] {
                    column->SetVisible(visible);
                    if (OnToggled)
                        OnToggled(*column, visible);
                },
                &m_grid);
        });
    }
    return menu;
}
