/*
 * Turns Ctrl and Shift clicks and Shift+arrow keys into changes of the grid's selection.
 * eventFilter sees the events before the views do and consumes the ones it acts on, so the current
 * index stays put; toggle and markRange write the marks into the selection model, which is their
 * sole store, and Rows reads them back from it. m_anchor and m_end describe just the stretch in
 * progress and return to -1 when the current row changes or the model resets.
 */
#include "tdbgridrowmarks.h"

#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>
#include <set>

TDBGridRowMarks::TDBGridRowMarks(TDBGrid& grid) : QObject(&grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridRowMarks"));
    grid.installEventFilter(this);
    grid.viewport()->installEventFilter(this);
    // The frozen view is looked up by name once, here, so it has to exist before this object is
    // made.
    if (auto* frozen = grid.findChild<QTableView*>(grid.objectName() + QStringLiteral("Fixas")))
        frozen->viewport()->installEventFilter(this);
    // The marks start again from the row that is current.
    connect(grid.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { m_anchor = m_end = -1; });
    connect(&grid.model(), &QAbstractItemModel::modelReset, this,
            [this] { m_anchor = m_end = -1; });
}

int TDBGridRowMarks::currentRow() const
{
    return m_grid.currentIndex().isValid() ? m_grid.currentIndex().row() : -1;
}

std::vector<int> TDBGridRowMarks::Rows() const
{
    // The selection lists cells, not rows; the set folds them and sorts, so cells (4,0), (4,1) and
    // (2,0) give rows 2 and 4.
    std::set<int> rows;
    for (const QModelIndex& index : m_grid.selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty() && currentRow() >= 0)
        rows.insert(currentRow());
    return {rows.begin(), rows.end()};
}

void TDBGridRowMarks::markRange(int from, int to)
{
    const TDBGridModel& model = m_grid.model();
    const int last = model.columnCount() - 1;
    if (from < 0 || to < 0 || last < 0)
        return;
    // Ordering the ends lets a stretch run upwards: from 7 to 3 selects 3 to 7. ClearAndSelect
    // drops the earlier marks, without which a stretch could not shrink.
    QItemSelection rows(model.index(std::min(from, to), 0), model.index(std::max(from, to), last));
    m_grid.selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void TDBGridRowMarks::toggle(int row)
{
    const TDBGridModel& model = m_grid.model();
    const int last = model.columnCount() - 1;
    if (row < 0 || last < 0)
        return;
    const bool marked = m_grid.selectionModel()->isRowSelected(row, QModelIndex()) ||
                        m_grid.selectionModel()->isSelected(model.index(row, 0));
    m_grid.selectionModel()->select(QItemSelection(model.index(row, 0), model.index(row, last)),
                                    marked ? QItemSelectionModel::Deselect
                                           : QItemSelectionModel::Select);
}

bool TDBGridRowMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The context menu acts on the marks: the right button keeps them and the current row.
        if (mouse->button() == Qt::RightButton && Rows().size() > 1)
            return true;
        const Qt::KeyboardModifiers keys =
            mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        auto* view = qobject_cast<QTableView*>(static_cast<QWidget*>(watched)->parentWidget());
        if (!keys || mouse->button() != Qt::LeftButton || !view)
            return QObject::eventFilter(watched, event);
        const int row = view->rowAt(mouse->position().toPoint().y());
        if (row < 0)
            return QObject::eventFilter(watched, event);
        if (keys == Qt::ControlModifier) {
            toggle(row);
        } else {
            if (m_anchor < 0)
                m_anchor = currentRow();
            m_end = row;
            markRange(m_anchor, m_end);
        }
        // The frozen view may have been clicked, but the key branch below listens to the grid
        // alone, so the grid takes the focus.
        m_grid.setFocus();
        return true;
    }
    if (watched == &m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int step = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
        if (step == 0 || key->modifiers() != Qt::ShiftModifier)
            return QObject::eventFilter(watched, event);
        // With row 4 current, Shift+Down twice marks 4 to 6, and Shift+Up then leaves 4 to 5: the
        // anchor stays and the end moves.
        if (m_anchor < 0)
            m_anchor = m_end = currentRow();
        m_end = std::clamp(m_end + step, 0, m_grid.model().rowCount() - 1);
        markRange(m_anchor, m_end);
        // The current index does not move, so the view has to be scrolled by hand; keeping its
        // column avoids a sideways jump.
        m_grid.scrollTo(m_grid.model().index(m_end, std::max(0, m_grid.currentIndex().column())));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
