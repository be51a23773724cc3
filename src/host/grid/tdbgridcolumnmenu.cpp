/*
 * Adds checkable actions to the grid's horizontal header and ties each one to a column's
 * visibility. Every change passes through the action's toggled signal, which shows or hides the
 * column, saves the choice and then calls OnToggled. The grid's first usable Show event replays
 * the saved choices through the same actions, so columns have to be added before that event to get
 * their saved state.
 */
#include "tdbgridcolumnmenu.h"

#include "hostapplication.h"
#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridlayout.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QSettings>

namespace {
const QString kRoot = QStringLiteral("gridcolumns");

QString Key(const TColumn& column)
{
    return QString::fromStdString(column.FieldName()).toUpper();
}
} // namespace

TDBGridColumnMenu::TDBGridColumnMenu(TDBGrid& grid) : QObject(&grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridColumnMenu"));
    grid.installEventFilter(this);
}

TDBGridColumnMenu* TDBGridColumnMenu::of(const TDBGrid& grid)
{
    return grid.findChild<TDBGridColumnMenu*>(QStringLiteral("gridColumnMenu"),
                                              Qt::FindDirectChildrenOnly);
}

QAction* TDBGridColumnMenu::AddOptional(TColumn& column)
{
    auto* action = new QAction(column.Title(), &m_grid);
    action->setObjectName(QStringLiteral("actColuna") + QString::fromStdString(column.FieldName()));
    action->setCheckable(true);
    // Set before the connection is made, so the column's initial state is not saved as if the user
    // had chosen it.
    action->setChecked(column.Visible());
    // The column is captured by reference and must outlive this connection.
    connect(action, &QAction::toggled, this, [this, &column](bool visible) {
        HostEvents::fireFromSignal(
            [&] {
                column.SetVisible(visible);
                keep(column, visible);
                if (OnToggled)
                    OnToggled(column, visible);
            },
            &m_grid);
    });
    QHeaderView* header = m_grid.horizontalHeader();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    header->addAction(action);
    m_optional.append(action);
    return action;
}

bool TDBGridColumnMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The settings group names the screen, known once the grid is in it.
    if (watched == &m_grid && event->type() == QEvent::Show && !m_restored)
        restore();
    return QObject::eventFilter(watched, event);
}

void TDBGridColumnMenu::restore()
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = GridSettingsGroup(m_grid, kRoot);
    if (!settings || group.isEmpty())
        return;
    // Set only once the settings and a group name are available; until then each later Show tries
    // again.
    m_restored = true;
    settings->beginGroup(group);
    // Choices are collected first and applied after endGroup: setChecked can fire toggled, which
    // reaches keep(), and its full path would be nested inside a group still open.
    QList<std::pair<QAction*, bool>> kept;
    for (QAction* action : std::as_const(m_optional)) {
        const QString key = action->objectName().mid(QStringLiteral("actColuna").size()).toUpper();
        if (settings->contains(key))
            kept.append({action, settings->value(key).toBool()});
    }
    settings->endGroup();
    for (const auto& [action, visible] : kept)
        action->setChecked(visible);
}

void TDBGridColumnMenu::keep(const TColumn& column, bool visible) const
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = GridSettingsGroup(m_grid, kRoot);
    if (!settings || group.isEmpty())
        return;
    settings->setValue(group + QLatin1Char('/') + Key(column), visible);
}
