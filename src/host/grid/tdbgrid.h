// The data-bound grid of the screens: a table view over a TClientDataSet seen through a
// TDataSource. Rows are read on demand with ReadRecord (nothing is copied), the view's current row
// and the table's RecNo follow each other both ways, and a per-cell draw event lets a screen
// restyle a cell after the grid has drawn it.
#pragma once

#include "hostexport.h"

#include <QFlags>
#include <QPainter>
#include <QRect>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class TDataSource;
class TField;
} // namespace platform

class TDBGrid;
class TDBGridLayout;
class TDBGridModel;

//! One column of a grid, bound to a field by name.
class HOST_EXPORT TColumn
{
public:
    explicit TColumn(TDBGrid& grid, std::string fieldName);

    const std::string& FieldName() const { return m_fieldName; }
    //! The field in the grid's current table, or nullptr (no table, or no such field).
    platform::TField* Field() const;

    //! Title text; the field's label when none was set.
    QString Title() const;
    void SetTitle(const QString& title);
    //! The title's tooltip (what a short title stands for); none when empty.
    const QString& TitleHint() const { return m_titleHint; }
    void SetTitleHint(const QString& hint) { m_titleHint = hint; }
    //! Width in pixels of the design; the width that follows from the field when none was set.
    //! The grid shows the user's width where the user resized the column.
    int Width() const;
    void SetWidth(int width);
    Qt::Alignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(Qt::Alignment alignment);
    //! Alignment of the cell text; the field's alignment when none was set.
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

private:
    TDBGrid* m_grid;
    std::string m_fieldName;
    QString m_title;
    bool m_hasTitle = false;
    QString m_titleHint;
    int m_width = -1;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment m_alignment;
    bool m_hasAlignment = false;
    bool m_readOnly = false;
    bool m_visible = true;
};

enum class TGridDrawStateFlag
{
    gdSelected = 0x1, //!< the cell (or its row, with row select) is selected
    gdFocused = 0x2,  //!< the cell is the current cell and the grid has the focus
    gdFixed = 0x4     //!< a title cell (never passed to the draw event, which sees data cells)
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum class TDBGridOption
{
    dgEditing = 0x1,
    dgTitles = 0x2,
    dgColLines = 0x4,
    dgRowLines = 0x8,
    dgColumnResize = 0x10,
    dgTabs = 0x20,
    dgRowSelect = 0x40,
    dgAlwaysShowSelection = 0x80
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

class HOST_EXPORT TDBGrid : public QTableView
{
    Q_OBJECT
public:
    using DrawColumnCellEvent =
        std::function<void(TDBGrid& grid, QPainter& canvas, QRect rect, int dataCol,
                           TColumn& column, TGridDrawState state)>;
    using KeyPressEvent = std::function<void(TDBGrid& grid, QChar& key)>;
    using KeyDownEvent =
        std::function<void(TDBGrid& grid, int key, Qt::KeyboardModifiers modifiers)>;
    using NotifyEvent = std::function<void(TDBGrid& grid)>;

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;
    //! Keeps the cell in sight beside the frozen columns (see TDBGridFrozenColumns).
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    //! Binds the grid to a data source (nullptr unbinds). The data source must outlive the
    //! binding: unbind or destroy the grid before the data source goes.
    void SetDataSource(platform::TDataSource* dataSource);
    platform::TDataSource* DataSource() const { return m_dataSource; }

    // Columns. A grid without columns of its own shows one column per visible field of the table.
    TColumn& AddColumn(const std::string& fieldName);
    const std::vector<std::unique_ptr<TColumn>>& Columns() const { return m_columns; }
    //! The column on that field (case-insensitive), or nullptr.
    TColumn* ColumnByField(const std::string& fieldName) const;
    //! Index in Columns() of a column, -1 when it is not one of this grid's.
    int IndexOfColumn(const TColumn* column) const;

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    void SetOption(TDBGridOption option, bool on);

    //! Background of the data cells (the grid's base colour), e.g. the info-background colour.
    void SetColor(const QColor& color);

    //! The selected column (index in Columns()); -1 when the grid has no column.
    int SelectedIndex() const { return m_selectedIndex; }
    //! Selects a column by program; OnColExit is for the user's moves and does not run.
    void SetSelectedIndex(int index);
    //! The field of the selected column, or nullptr.
    platform::TField* SelectedField() const;
    //! Selects the column of that field, takes the focus and, with editing on, opens the in-place
    //! editor of the current row's cell. A focus handler that fails on the way raises here.
    void FocusField(const std::string& fieldName);
    //! Whether an in-place editor is open.
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    //! Puts back the design's column widths and order, forgetting the user's (the context menu's
    //! "Restaurar colunas", action "actRestaurarColunas"). With dgColumnResize the user resizes
    //! and moves columns; the grid keeps that per user in the settings file, by its screen and
    //! its name.
    void RestoreColumns();
    //! The width the grid shows for a column: the user's, else the design's.
    int ShownWidth(const TColumn& column) const;
    //! Widens the design width of every visible column to what its title and the texts of its
    //! first rows need, up to maxWidth (a cut text shows whole in the cell's tooltip); a column
    //! never gets narrower than the design made it.
    void FitColumnsToContent(int maxWidth);

    DrawColumnCellEvent OnDrawColumnCell; //!< after the grid's own drawing of a data cell
    NotifyEvent OnColExit;                //!< the selection moved to another column (already there)
    KeyPressEvent OnKeyPress;             //!< a typed character; set it to 0 to swallow it
    KeyDownEvent OnKeyDown;               //!< every key, before the grid acts; not consumed
    NotifyEvent OnDblClick;

    // Used by the model, the delegate and the Consiste drawing helpers.
    TDBGridModel& model() const { return *m_model; }
    void columnLayoutChanged();
    void columnVisibilityChanged(const TColumn& column);
    //! A picture that InsereImagem put into the cell being drawn; painted again, alone on the
    //! cell's background, once the draw event has finished.
    void setCellPicture(const QRect& rect, const QPixmap& picture);
    QPixmap takeCellPicture(QRect& rect);
    //! Moves the view to the table's current row and scrolls it into view.
    void followTable();

protected:
    void showEvent(QShowEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void updateGeometries() override;

private:
    void applyOptions();
    void applyColumnWidths();
    void ensureDefaultColumns();

    platform::TDataSource* m_dataSource = nullptr;
    std::vector<std::unique_ptr<TColumn>> m_columns;
    bool m_defaultColumns = false;
    TDBGridModel* m_model;
    std::unique_ptr<TDBGridLayout> m_layout;
    TDBGridOptions m_options;
    int m_selectedIndex = -1;
    bool m_following = false;
    QRect m_pictureRect;
    QPixmap m_picture;
};
