/*
 * Builds a sorted row order for the grid and hands it to the grid's model. A header click picks
 * the next direction, SortBy gathers the keys from the first source that fits and makes a
 * TSortIndex of them, and keep stores the outcome in the settings, from where RestoreKept applies
 * it again. m_column and m_direction mirror the order given to the model, so the model's
 * sortDropped signal has to reset them too.
 */
#include "tdbgridsort.h"

#include "clientdataset.h"
#include "hostapplication.h"
#include "hostevents.h"
#include "sortindex.h"
#include "tdbgrid.h"
#include "tdbgridlayout.h"
#include "tdbgridmodel.h"

#include <QHeaderView>
#include <QSettings>
#include <cmath>
#include <limits>

using platform::TClientDataSet;
using platform::TSortIndex;

namespace {

const QString kRoot = QStringLiteral("gridsort");
const QString kField = QStringLiteral("field");
const QString kDescending = QStringLiteral("descending");

//! Keys of a calculated field read row by row through the table: the general case, paid only
//! for fields that no provider covers.
TSortIndex sortByReadingRows(TClientDataSet& table, const platform::TField& field, bool descending)
{
    const int n = table.RecordCount();
    const std::string& name = field.FieldName();
    if (field.DataType() == platform::TFieldType::String) {
        std::vector<std::string> keys(static_cast<std::size_t>(n));
        // Record numbers start at 1 and key positions at 0, so record 1 fills keys[0]. The scope
        // has to live until the field has been read, and it ends with each pass.
        for (int recNo = 1; recNo <= n; ++recNo) {
            auto scope = table.ReadRecord(recNo);
            keys[static_cast<std::size_t>(recNo - 1)] = table.FieldByName(name).AsString();
        }
        return TSortIndex::byTexts(keys, descending);
    }
    std::vector<double> keys(static_cast<std::size_t>(n));
    for (int recNo = 1; recNo <= n; ++recNo) {
        auto scope = table.ReadRecord(recNo);
        const platform::TField& f = table.FieldByName(name);
        // NaN marks a null, which keeps it apart from a real 0.
        keys[static_cast<std::size_t>(recNo - 1)] =
            f.IsNull() ? std::numeric_limits<double>::quiet_NaN() : f.AsFloat();
    }
    return TSortIndex::byNumbers(keys, descending);
}

} // namespace

TDBGridSort::TDBGridSort(TDBGrid& grid) : QObject(&grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridSort"));
    QHeaderView* header = grid.horizontalHeader();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        HostEvents::fireFromSignal([&] { headerClicked(section); }, &m_grid);
    });
    // The settings are not touched here, since keep runs after header clicks only; a dropped sort
    // therefore stays stored.
    connect(&grid.model(), &TDBGridModel::sortDropped, this, [this] {
        m_column = -1;
        m_direction = Direction::None;
        showIndicator();
    });
}

TDBGridSort* TDBGridSort::of(const TDBGrid& grid)
{
    return grid.findChild<TDBGridSort*>(QStringLiteral("gridSort"), Qt::FindDirectChildrenOnly);
}

void TDBGridSort::headerClicked(int section)
{
    // Another column starts at Ascending whatever the old direction was. So does a click after the
    // sort was taken off, because m_column is then -1 and matches no section.
    Direction next = Direction::Ascending;
    if (section == m_column) {
        next = m_direction == Direction::Ascending    ? Direction::Descending
               : m_direction == Direction::Descending ? Direction::None
                                                      : Direction::Ascending;
    }
    // SortBy goes first because keep stores what took effect, not what was asked for.
    SortBy(section, next);
    keep();
}

void TDBGridSort::keep() const
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = GridSettingsGroup(m_grid, kRoot);
    // The check for an empty group also guards the remove below: QSettings::remove with an empty
    // key deletes all keys of the current group.
    if (!settings || group.isEmpty())
        return;
    if (m_direction == Direction::None) {
        settings->remove(group);
        return;
    }
    settings->beginGroup(group);
    // The field name is stored, not the column index, so the sort still finds its column after the
    // columns have been rearranged.
    settings->setValue(
        kField,
        QString::fromStdString(m_grid.Columns()[static_cast<std::size_t>(m_column)]->FieldName()));
    settings->setValue(kDescending, m_direction == Direction::Descending);
    settings->endGroup();
}

void TDBGridSort::RestoreKept()
{
    QSettings* settings = THostApplication::instance().settings();
    const QString group = GridSettingsGroup(m_grid, kRoot);
    if (m_restored || !settings || group.isEmpty())
        return;
    // Set only once the settings and the group are there, so a call made too early does not use up
    // the single try; a column that is gone does use it up.
    m_restored = true;
    settings->beginGroup(group);
    const std::string field = settings->value(kField).toString().toStdString();
    const bool descending = settings->value(kDescending).toBool();
    settings->endGroup();
    const int column = field.empty() ? -1 : m_grid.IndexOfColumn(m_grid.ColumnByField(field));
    // Calls SortBy without keep, so restoring does not write the settings.
    if (column >= 0)
        SortBy(column, descending ? Direction::Descending : Direction::Ascending);
}

void TDBGridSort::SortBy(int column, Direction direction)
{
    TDBGridModel& model = m_grid.model();
    TClientDataSet* table = model.dataSet();
    const auto& columns = m_grid.Columns();
    platform::TField* field = column >= 0 && column < static_cast<int>(columns.size())
                                  ? columns[static_cast<std::size_t>(column)]->Field()
                                  : nullptr;
    // An index out of range, a closed table or a column without a field is treated like a request
    // for index order, so the state never names a sort that was not built.
    if (direction == Direction::None || !table || !table->Active() || !field) {
        m_column = -1;
        m_direction = Direction::None;
        model.setSortOrder({});
        showIndicator();
        return;
    }
    const bool descending = direction == Direction::Descending;
    const platform::TTableScan scan(*table);
    TSortIndex order;
    // Stored values serve as keys only for a Data field. Any other field asks CalculatedKeys, and
    // its rows are read one by one when no provider is set or it answers nullopt.
    if (const platform::TColumn* stored = scan.column(field->FieldName());
        stored && field->FieldKind() == platform::TFieldKind::Data) {
        order = TSortIndex::byColumn(scan, *stored, descending);
    } else if (std::optional<std::vector<double>> keys =
                   CalculatedKeys ? CalculatedKeys(field->FieldName(), scan) : std::nullopt) {
        order = TSortIndex::byNumbers(*keys, descending);
    } else {
        order = sortByReadingRows(*table, *field, descending);
    }
    m_column = column;
    m_direction = direction;
    model.setSortOrder(std::move(order));
    showIndicator();
}

void TDBGridSort::showIndicator()
{
    QHeaderView* header = m_grid.horizontalHeader();
    header->setSortIndicatorShown(m_direction != Direction::None);
    // Without a sort m_column is -1 and names no section, so the arrow is hidden and not placed.
    if (m_direction != Direction::None) {
        header->setSortIndicator(m_column, m_direction == Direction::Ascending
                                               ? Qt::AscendingOrder
                                               : Qt::DescendingOrder);
    }
}
