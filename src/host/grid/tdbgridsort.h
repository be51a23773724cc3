// Header-click sort of a TDBGrid: a click on a column title sorts the view by that column, a
// second click on it sorts descending, a third brings back the table's own index order. The sort
// is a second index over the table's active index (platform::TSortIndex), not a copy of the rows:
// the table keeps its order, its cursor and its Locate; only the rows the grid shows are mapped.
// The user's last sort is kept per user in the settings file under "gridsort/<screen>/<grid>".
#pragma once

#include "hostexport.h"

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class TTableScan;
}

class TDBGrid;

class HOST_EXPORT TDBGridSort : public QObject
{
    Q_OBJECT
public:
    enum class Direction
    {
        None,
        Ascending,
        Descending
    };
    //! Keys of a calculated field, one per index position of the scan; nullopt when the caller
    //! has none, and then every row is read through the table (its calculated fields computed).
    using KeyProvider = std::function<std::optional<std::vector<double>>(
        const std::string& fieldName, const platform::TTableScan& scan)>;

    //! Makes the grid's titles clickable; the object belongs to the grid.
    explicit TDBGridSort(TDBGrid& grid);

    //! Sorts by the column at index (in Columns()) by program; Direction::None: index order.
    void SortBy(int column, Direction direction);
    int SortColumn() const { return m_column; }
    Direction SortDirection() const { return m_direction; }

    KeyProvider CalculatedKeys;

    //! Sorts by the user's kept sort, once in the grid's life: for the first load after the
    //! screen opens (call it once the rows are in). Nothing when no sort is kept or its column
    //! is gone.
    void RestoreKept();

    //! The sort helper of a grid, nullptr when the grid has none.
    static TDBGridSort* of(const TDBGrid& grid);

private:
    void headerClicked(int section);
    void showIndicator();
    void keep() const;

    TDBGrid& m_grid;
    int m_column = -1;
    Direction m_direction = Direction::None;
    bool m_restored = false;
};
