#include "tdbgridfrozen.h"

#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

TDBGridFrozenColumns::TDBGridFrozenColumns(TDBGrid& grid, int count)
    : QObject(&grid), m_grid(grid), m_count(count), m_view(new QTableView(&grid))
{
    setObjectName(QStringLiteral("frozenColumns"));
    m_view->setObjectName(grid.objectName() + QStringLiteral("Fixas"));
    m_view->setModel(&grid.model());
    m_view->setSelectionModel(grid.selectionModel());
    m_view->setItemDelegate(grid.itemDelegate());
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(grid.selectionMode());
    m_view->setSelectionBehavior(grid.selectionBehavior());
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->setPalette(grid.palette());
    m_view->setShowGrid(grid.showGrid());
    m_view->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));

    // One vertical position for both views.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, grid.verticalScrollBar(),
            &QScrollBar::setValue);
    connect(grid.verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
            &QScrollBar::setValue);
    grid.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(grid.horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { snapToStop(value); });
    // After a reload the grid may scroll to its current row before this view has laid out the
    // new rows, which clamps its position: once it knows them, it takes the grid's place.
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { m_view->verticalScrollBar()->setValue(m_grid.verticalScrollBar()->value()); });
    connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this, [this] { syncColumns(); });
    connect(grid.horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { syncColumns(); });
    connect(&grid.model(), &QAbstractItemModel::modelReset, this, [this] { syncColumns(); });
    // The current row is tinted across all its cells: the frozen ones change with the row even
    // while the current cell lies outside them.
    connect(grid.selectionModel(), &QItemSelectionModel::currentRowChanged, m_view->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, grid.horizontalHeader(),
            &QHeaderView::sectionClicked);
    connect(m_view, &QAbstractItemView::pressed, &grid, [this] { m_grid.setFocus(); });
    connect(m_view, &QAbstractItemView::doubleClicked, &grid, [this] {
        if (m_grid.OnDblClick)
            HostEvents::fireFromSignal([this] { m_grid.OnDblClick(m_grid); }, &m_grid);
    });
    // The grid's context menus (its own actions, its titles' actions) on the frozen part too.
    // (A scroll area reports the position in its viewport's coordinates.)
    auto menuOf = [this](QWidget* widget, QWidget* positionIn, QWidget* actionsOf) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [positionIn, actionsOf](QPoint at) {
                    if (!actionsOf->actions().isEmpty())
                        QMenu::exec(actionsOf->actions(), positionIn->mapToGlobal(at), nullptr,
                                    positionIn);
                });
    };
    menuOf(m_view, m_view->viewport(), &grid);
    menuOf(m_view->horizontalHeader(), m_view->horizontalHeader(), grid.horizontalHeader());
    grid.installEventFilter(this);
    grid.viewport()->installEventFilter(this);
    grid.horizontalHeader()->viewport()->installEventFilter(this);
    syncColumns();
    m_view->show();
}

bool TDBGridFrozenColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return QObject::eventFilter(watched, event);
    // The viewport is resized after the grid has laid itself out: its size is the one to follow.
    if ((watched == m_grid.viewport() && event->type() == QEvent::Resize) ||
        (watched == &m_grid &&
         (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange ||
          event->type() == QEvent::FontChange))) {
        m_view->setPalette(m_grid.palette());
        m_view->setFont(m_grid.font());
        syncColumns();
    } else if (watched == m_grid.horizontalHeader()->viewport() && event->type() == QEvent::Paint) {
        syncSortIndicator();
    }
    return QObject::eventFilter(watched, event);
}

bool TDBGridFrozenColumns::IsFrozen(int column) const
{
    return m_view && m_grid.horizontalHeader()->visualIndex(column) < m_count;
}

int TDBGridFrozenColumns::CoveredWidth() const
{
    return m_view ? m_view->geometry().right() + 1 - m_grid.viewport()->x() : 0;
}

void TDBGridFrozenColumns::syncColumns()
{
    if (!m_view)
        return;
    // The user may move columns: the frozen ones are those at the first places, in the grid's
    // order.
    QHeaderView* from = m_grid.horizontalHeader();
    QHeaderView* to = m_view->horizontalHeader();
    const int columns = m_grid.model().columnCount();
    for (int visual = 0; visual < columns && visual < to->count(); ++visual) {
        const int at = to->visualIndex(from->logicalIndex(visual));
        if (at != visual)
            to->moveSection(at, visual);
    }
    for (int c = 0; c < columns; ++c) {
        const bool frozen = from->visualIndex(c) < m_count && !m_grid.isColumnHidden(c);
        m_view->setColumnHidden(c, !frozen);
        if (frozen)
            m_view->setColumnWidth(c, m_grid.columnWidth(c));
    }
    m_view->setSelectionBehavior(m_grid.selectionBehavior());
    m_view->verticalHeader()->setDefaultSectionSize(m_grid.verticalHeader()->defaultSectionSize());
    m_view->horizontalHeader()->setFixedHeight(m_grid.horizontalHeader()->height());
    m_view->horizontalHeader()->setVisible(m_grid.horizontalHeader()->isVisible());
    syncGeometry();
}

void TDBGridFrozenColumns::syncGeometry()
{
    int width = 0;
    for (int visual = 0; visual < m_count && visual < m_grid.model().columnCount(); ++visual) {
        const int c = m_grid.horizontalHeader()->logicalIndex(visual);
        if (!m_grid.isColumnHidden(c))
            width += m_grid.columnWidth(c);
    }
    const int header =
        m_grid.horizontalHeader()->isVisible() ? m_grid.horizontalHeader()->height() : 0;
    m_view->setGeometry(m_grid.frameWidth(), m_grid.frameWidth(), width + 1,
                        m_grid.viewport()->height() + header);
    m_view->verticalScrollBar()->setValue(m_grid.verticalScrollBar()->value());
}

std::vector<int> TDBGridFrozenColumns::stops() const
{
    const QHeaderView* header = m_grid.horizontalHeader();
    std::vector<int> stops;
    if (m_count >= header->count())
        return stops;
    // The first column after the frozen ones begins under the frozen view's border at 0; each
    // later one right after the border.
    const int covered = CoveredWidth();
    for (int visual = m_count; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            stops.push_back(std::max(stops.empty() ? 0 : stops.back(),
                                     header->sectionPosition(logical) - covered));
    }
    if (!stops.empty())
        stops.front() = 0;
    return stops;
}

void TDBGridFrozenColumns::fitScrollRange()
{
    const std::vector<int> at = stops();
    if (!m_view || at.empty())
        return;
    // The first stop at or past the toolkit's end: the last column may then show whole with
    // room after it rather than cut at the frozen view.
    QScrollBar* sideways = m_grid.horizontalScrollBar();
    const auto end = std::lower_bound(at.begin(), at.end(), sideways->maximum());
    sideways->setRange(0, end == at.end() ? at.back() : *end);
    snapToStop(sideways->value());
}

void TDBGridFrozenColumns::snapToStop(int value)
{
    const std::vector<int> at = stops();
    if (m_snapping || !m_view || at.empty())
        return;
    // A move goes on to the next stop in its direction.
    auto next = std::lower_bound(at.begin(), at.end(), value);
    int stop = next == at.end() ? at.back() : *next;
    if (value < m_sideways && stop != value && next != at.begin())
        stop = *std::prev(next);
    m_sideways = stop;
    if (stop != value) {
        m_snapping = true;
        m_grid.horizontalScrollBar()->setValue(stop);
        m_snapping = false;
    }
}

void TDBGridFrozenColumns::syncSortIndicator()
{
    QHeaderView* from = m_grid.horizontalHeader();
    QHeaderView* to = m_view->horizontalHeader();
    if (to->isSortIndicatorShown() != from->isSortIndicatorShown())
        to->setSortIndicatorShown(from->isSortIndicatorShown());
    if (to->sortIndicatorSection() != from->sortIndicatorSection() ||
        to->sortIndicatorOrder() != from->sortIndicatorOrder())
        to->setSortIndicator(from->sortIndicatorSection(), from->sortIndicatorOrder());
}
