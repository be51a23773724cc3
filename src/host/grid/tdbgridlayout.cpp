/*
 * Remembers the column widths and order a user gives a grid and lays them over the design's
 * columns. Both are keyed by upper-case field name, not by index, so they still fit when the
 * columns are rebuilt. load fills m_widths and m_order from the settings once, applyOrder turns
 * the order into header moves, and userResized and userMoved record a change and save it at once.
 * They share m_applying, which Scope sets while the program itself lays out columns, so that those
 * moves are not taken for the user's.
 */
#include "tdbgridlayout.h"

#include "hostapplication.h"
#include "tdbgrid.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QSettings>
#include <algorithm>

namespace {
const QString kWidths = QStringLiteral("widths");
const QString kOrder = QStringLiteral("order");

QString Key(const std::string& fieldName)
{
    return QString::fromStdString(fieldName).toUpper();
}
} // namespace

QString GridSettingsGroup(const TDBGrid& grid, const QString& root)
{
    // The screen is the window the grid is in, or the widget an MDI frame holds.
    const QWidget* screen = &grid;
    // Stopping below the QMdiSubWindow takes the name of the screen itself, not that of the frame
    // around it.
    while (!screen->isWindow() && screen->parentWidget() &&
           !qobject_cast<const QMdiSubWindow*>(screen->parentWidget())) {
        screen = screen->parentWidget();
    }
    // An empty group makes load, save and restoreDesign leave the settings alone; with a blank
    // part, unnamed grids would share one key.
    if (grid.objectName().isEmpty() || screen->objectName().isEmpty()) {
        return {};
    }
    return QStringLiteral("%1/%2/%3").arg(root, screen->objectName(), grid.objectName());
}

TDBGridLayout::TDBGridLayout(TDBGrid& grid) : m_grid(grid) {}

QString TDBGridLayout::settingsGroup() const
{
    return GridSettingsGroup(m_grid, QStringLiteral("grids"));
}

// An entry's index is also the column's logical index in the header; applyOrder, userResized and
// userMoved rely on that.
std::vector<QString> TDBGridLayout::designFields() const
{
    std::vector<QString> fields;
    for (const auto& column : m_grid.Columns()) {
        fields.push_back(Key(column->FieldName()));
    }
    return fields;
}

int TDBGridLayout::userWidth(const std::string& fieldName) const
{
    const auto it = m_widths.find(Key(fieldName));
    return it == m_widths.end() ? -1 : it->second;
}

bool TDBGridLayout::load()
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = settingsGroup();
    // Without settings or a group m_loaded stays false, so a later call can still read. After a
    // read, further calls return false and leave the values in memory as they are.
    if (m_loaded || !settings || group.isEmpty()) {
        return false;
    }
    m_loaded = true;
    settings->beginGroup(group);
    settings->beginGroup(kWidths);
    for (const QString& field : settings->childKeys()) {
        bool ok = false;
        const int width = settings->value(field).toInt(&ok);
        // Text that is no number, zero and negative widths are skipped, so userWidth answers -1
        // for those fields.
        if (ok && width > 0) {
            m_widths[field.toUpper()] = width;
        }
    }
    settings->endGroup();
    m_order = settings->value(kOrder).toStringList();
    settings->endGroup();
    return !m_widths.empty() || !m_order.isEmpty();
}

// Adds or overwrites entries but removes none: widths already stored for other fields stay until
// restoreDesign deletes the group.
void TDBGridLayout::save() const
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = settingsGroup();
    if (!settings || group.isEmpty()) {
        return;
    }
    settings->beginGroup(group);
    settings->beginGroup(kWidths);
    for (const auto& [field, width] : m_widths) {
        settings->setValue(field, width);
    }
    settings->endGroup();
    if (!m_order.isEmpty()) {
        settings->setValue(kOrder, m_order);
    }
    settings->endGroup();
}

void TDBGridLayout::applyOrder()
{
    // Each moveSection makes the header signal a move; under the scope userMoved returns early
    // instead of rebuilding m_order from a half-arranged header.
    const Scope scope(*this);
    const std::vector<QString> fields = designFields();
    const int count = static_cast<int>(fields.size());
    // The places of the design that the user's columns hold, filled in the user's order; the
    // other columns stay where the design put them.
    std::vector<int> places;
    std::vector<int> ordered;
    for (int i = 0; i < count; ++i) {
        if (m_order.contains(fields[static_cast<size_t>(i)])) {
            places.push_back(i);
        }
    }
    for (const QString& field : m_order) {
        const auto it = std::find(fields.begin(), fields.end(), field);
        // Names in m_order that this grid has no column for are passed over; they may belong to
        // another grid sharing the group.
        if (it != fields.end()) {
            ordered.push_back(static_cast<int>(it - fields.begin()));
        }
    }
    std::vector<int> wanted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        wanted[static_cast<size_t>(i)] = i;
    }
    // With design A, B, C, D and user order D, B, places is {1, 3} and ordered is {3, 1}, so
    // wanted becomes {0, 3, 2, 1}: A, D, C, B.
    for (size_t k = 0; k < places.size() && k < ordered.size(); ++k) {
        wanted[static_cast<size_t>(places[k])] = ordered[k];
    }
    QHeaderView* header = m_grid.horizontalHeader();
    // Going left to right, a section is pulled in from further right, which shifts only those
    // between, so the places already filled stay settled.
    for (int visual = 0; visual < count && visual < header->count(); ++visual) {
        const int from = header->visualIndex(wanted[static_cast<size_t>(visual)]);
        if (from != visual) {
            header->moveSection(from, visual);
        }
    }
}

void TDBGridLayout::userResized(int logicalIndex, int width)
{
    const std::vector<QString> fields = designFields();
    // Hiding a section makes the header report width 0, which must not replace the width the user
    // chose.
    if (m_applying || width <= 0 || logicalIndex < 0 ||
        logicalIndex >= static_cast<int>(fields.size())) {
        return;
    }
    // A stretched last column follows the grid's width, not the user's hand: keep its own width.
    const QHeaderView* header = m_grid.horizontalHeader();
    if (header->stretchLastSection()) {
        // Hidden sections at the right end do not count: the stretched one is the last that is
        // visible.
        int last = header->count() - 1;
        while (last >= 0 && header->isSectionHidden(header->logicalIndex(last))) {
            --last;
        }
        if (last >= 0 && header->logicalIndex(last) == logicalIndex) {
            return;
        }
    }
    m_widths[fields[static_cast<size_t>(logicalIndex)]] = width;
    save();
}

// Rebuilds the whole order from the header rather than noting one move, so after the first move
// every column of this grid is in m_order.
void TDBGridLayout::userMoved()
{
    if (m_applying) {
        return;
    }
    const std::vector<QString> fields = designFields();
    const QHeaderView* header = m_grid.horizontalHeader();
    QStringList order;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < static_cast<int>(fields.size())) {
            order << fields[static_cast<size_t>(logical)];
        }
    }
    // Grids of one name over other tables (the lookup dialog's) share the group: their fields
    // keep their order behind this grid's.
    for (const QString& field : std::as_const(m_order)) {
        if (!order.contains(field)) {
            order << field;
        }
    }
    m_order = order;
    save();
}

void TDBGridLayout::restoreDesign()
{
    m_widths.clear();
    m_order.clear();
    QSettings* settings = THostApplication::instance().settings();
    const QString group = settingsGroup();
    if (settings && !group.isEmpty()) {
        // Removes everything under the group, including the fields of other grids that share it.
        // The members are cleared beforehand, so the new layout finds no user width or order.
        settings->remove(group);
    }
    m_grid.columnLayoutChanged();
}
