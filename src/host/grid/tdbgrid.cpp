/*
 * Keeps a Qt table view and a client dataset on the same record while columns, widths, options and
 * events are managed around them. A user's move arrives in currentChanged, which sets the table's
 * RecNo; followTable goes the other way and sets m_following so that the move it causes is not
 * sent back to the table. Changes to the columns pass through columnLayoutChanged, which resets
 * the model, reapplies visibility, widths and order, and restores the selection. m_selectedIndex
 * is the column both directions share. Screen handlers run through HostEvents::fireFromSignal.
 */
#include "tdbgrid.h"

#include "clientdataset.h"
#include "errorservice.h"
#include "hostevents.h"
#include "tdbgriddelegate.h"
#include "tdbgridfrozen.h"
#include "tdbgridlayout.h"
#include "tdbgridmodel.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

using platform::TClientDataSet;
using platform::TFieldType;

namespace {
// Left, and a value outside the enumeration, end at the return after the switch, so there is a
// result for every input.
Qt::Alignment ToQt(platform::TAlignment alignment)
{
    switch (alignment) {
    case platform::TAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case platform::TAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case platform::TAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

//! Characters a field needs when it sets no DisplayWidth of its own.
int DefaultCharacters(const platform::TField& field)
{
    if (field.DisplayWidth > 0) {
        return field.DisplayWidth;
    }
    switch (field.DataType()) {
    case TFieldType::String:
        // The declared size is capped, so a field of size 200 asks for 60 characters and one of
        // size 15 for 15; without a declared size it is 20.
        return field.Size() > 0 ? std::min(field.Size(), 60) : 20;
    case TFieldType::Float:
    case TFieldType::Integer:
        return 10;
    case TFieldType::DateTime:
        return 18;
    case TFieldType::Boolean:
        return 5;
    }
    return 10;
}
} // namespace

// ---- TColumn ---------------------------------------------------------------------------------

TColumn::TColumn(TDBGrid& grid, std::string fieldName)
    : m_grid(&grid), m_fieldName(std::move(fieldName))
{
}

// Looked up by name on each call and not cached, so the column follows a change of data source;
// callers must cope with nullptr.
platform::TField* TColumn::Field() const
{
    const TClientDataSet* ds = m_grid->model().dataSet();
    return ds ? ds->FindField(m_fieldName) : nullptr;
}

QString TColumn::Title() const
{
    // A flag and not an empty-text test decides, so a title deliberately set to "" stays empty
    // instead of falling back to the field's label.
    if (m_hasTitle) {
        return m_title;
    }
    const platform::TField* field = Field();
    return QString::fromStdString(field ? field->Label() : m_fieldName);
}

void TColumn::SetTitle(const QString& title)
{
    m_title = title;
    m_hasTitle = true;
    m_grid->columnLayoutChanged();
}

// A negative m_width means that no width was set, so SetWidth(-1) brings the derived width back.
// The derived width takes the wider of content and title: 12 characters of 7 pixels make 84, a
// title of 90 pixels wins, and the 8 pixels of margin give 98.
int TColumn::Width() const
{
    if (m_width >= 0) {
        return m_width;
    }
    const QFontMetrics fm = m_grid->fontMetrics();
    const platform::TField* field = Field();
    const int chars = field ? DefaultCharacters(*field) : 10;
    const int byContent = chars * fm.averageCharWidth();
    const int byTitle = fm.horizontalAdvance(Title());
    return std::max(byContent, byTitle) + 8;
}

void TColumn::SetWidth(int width)
{
    m_width = width;
    m_grid->columnLayoutChanged();
}

void TColumn::SetTitleAlignment(Qt::Alignment alignment)
{
    m_titleAlignment = alignment;
    m_grid->columnLayoutChanged();
}

Qt::Alignment TColumn::Alignment() const
{
    if (m_hasAlignment) {
        return m_alignment;
    }
    const platform::TField* field = Field();
    return field ? ToQt(field->Alignment) : Qt::AlignLeft | Qt::AlignVCenter;
}

void TColumn::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_hasAlignment = true;
}

void TColumn::SetVisible(bool visible)
{
    // Stored before the grid is told, because columnVisibilityChanged reads Visible() back from
    // the column.
    m_visible = visible;
    m_grid->columnVisibilityChanged(*this);
}

// ---- TDBGrid ---------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), m_model(new TDBGridModel(*this)),
      m_layout(std::make_unique<TDBGridLayout>(*this))
{
    setModel(m_model);
    setItemDelegate(new TDBGridDelegate(*this));
    // Uniform rows: the view never asks the model for row sizes, so a table of any length costs
    // only what is painted.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    // This signal also fires for widths set by the program, which is why the methods below that
    // set widths hold a TDBGridLayout::Scope while they do it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int width) { m_layout->userResized(logical, width); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { m_layout->userMoved(); });

    // The grid's context menu, on its cells and on its titles.
    auto* restore = new QAction(QStringLiteral("Restaurar colunas"), this);
    restore->setObjectName(QStringLiteral("actRestaurarColunas"));
    connect(restore, &QAction::triggered, this,
            [this] { HostEvents::fireFromSignal([this] { RestoreColumns(); }, this); });
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(horizontalHeader())}) {
        w->addAction(restore);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Comes last because applyOptions works on the header and palette set up above. dgEditing is
    // not among the defaults, so a new grid shows cells without opening editors.
    SetOptions(TDBGridOption::dgTitles | TDBGridOption::dgColLines | TDBGridOption::dgRowLines |
               TDBGridOption::dgColumnResize | TDBGridOption::dgTabs);
}

TDBGrid::~TDBGrid()
{
    // Views over this grid's model (frozen columns) read the columns, which die before QWidget
    // deletes the children: they go first, after the helpers that filter this grid's events and
    // would otherwise see the events a dying view still sends.
    qDeleteAll(findChildren<TDBGridFrozenColumns*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QTableView*>(Qt::FindDirectChildrenOnly));
    // The layout goes before the header that reports to it.
    horizontalHeader()->disconnect(this);
    // Unbound while m_columns and m_layout still exist; both are destroyed as soon as this body
    // ends, before the base class deletes the child objects.
    m_model->setDataSource(nullptr);
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const auto* frozen = findChild<TDBGridFrozenColumns*>(QString(), Qt::FindDirectChildrenOnly);
    if (!frozen || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A frozen cell is always in sight: only its row is scrolled to, so that the columns the
    // user is reading stay where they are.
    QScrollBar* sideways = horizontalScrollBar();
    const int at = sideways->value();
    QTableView::scrollTo(index, hint);
    if (frozen->IsFrozen(index.column())) {
        sideways->setValue(at);
        return;
    }
    // A cell the frozen view covers is brought out beside it (the scroll bar counts columns
    // unless the grid scrolls by pixels).
    for (int covered = frozen->CoveredWidth() - visualRect(index).left();
         covered > 0 && sideways->value() > sideways->minimum();
         covered = frozen->CoveredWidth() - visualRect(index).left()) {
        // By pixels the whole gap is taken back at once: a covered width of 120 and a cell at 70
        // move the bar by 50. By columns it steps one and measures again, since column widths
        // differ. The test against minimum() ends the loop when the bar can go no further.
        sideways->setValue(sideways->value() -
                           (horizontalScrollMode() == ScrollPerPixel ? covered : 1));
    }
}

void TDBGrid::updateGeometries()
{
    // The base class must compute the scroll range first; fitScrollRange then adjusts the result,
    // which the base call would otherwise overwrite.
    QTableView::updateGeometries();
    if (auto* frozen = findChild<TDBGridFrozenColumns*>(QString(), Qt::FindDirectChildrenOnly))
        frozen->fitScrollRange();
}

void TDBGrid::SetDataSource(platform::TDataSource* dataSource)
{
    // Default columns belong to the old table's fields, so they are dropped and
    // columnLayoutChanged builds new ones. Columns added by the screen stay and look their fields
    // up in the new table.
    if (m_defaultColumns) {
        m_columns.clear();
        m_defaultColumns = false;
    }
    m_dataSource = dataSource;
    m_model->setDataSource(dataSource);
    columnLayoutChanged();
    followTable();
}

// The first column added by program replaces the whole default set. The returned reference stays
// valid as further columns are added, because the vector holds pointers; it dies when the columns
// are cleared.
TColumn& TDBGrid::AddColumn(const std::string& fieldName)
{
    if (m_defaultColumns) {
        m_columns.clear();
        m_defaultColumns = false;
    }
    m_columns.push_back(std::make_unique<TColumn>(*this, fieldName));
    columnLayoutChanged();
    return *m_columns.back();
}

void TDBGrid::ensureDefaultColumns()
{
    const TClientDataSet* ds = m_model->dataSet();
    if (!m_columns.empty() || !ds) {
        return;
    }
    for (const auto& field : ds->Fields()) {
        if (field->Visible) {
            m_columns.push_back(std::make_unique<TColumn>(*this, field->FieldName()));
        }
    }
    // Stays false when the table has no visible field, so that a later call tries again.
    m_defaultColumns = !m_columns.empty();
}

// With two columns on the same field the first one is returned.
TColumn* TDBGrid::ColumnByField(const std::string& fieldName) const
{
    for (const auto& column : m_columns) {
        if (QString::fromStdString(column->FieldName())
                .compare(QString::fromStdString(fieldName), Qt::CaseInsensitive) == 0) {
            return column.get();
        }
    }
    return nullptr;
}

// Compares by identity and not by field name, so two columns on one field are told apart.
int TDBGrid::IndexOfColumn(const TColumn* column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TDBGrid::columnLayoutChanged()
{
    ensureDefaultColumns();
    // Remembered before the model is reset and clamped afterwards: column 5 of a grid that now has
    // three becomes 2, and -1 becomes 0 as soon as there is a column.
    const int selected = m_selectedIndex;
    {
        const TDBGridLayout::Scope byProgram(*m_layout);
        m_model->columnsReset();
        for (size_t i = 0; i < m_columns.size(); ++i) {
            setColumnHidden(static_cast<int>(i), !m_columns[i]->Visible());
        }
    }
    applyColumnWidths();
    if (m_columns.empty()) {
        m_selectedIndex = -1;
    } else {
        m_selectedIndex = std::clamp(selected, 0, static_cast<int>(m_columns.size()) - 1);
    }
    followTable();
}

// Touches only the one section, without the model reset of columnLayoutChanged. The width is set
// on showing because applyColumnWidths passes hidden columns over.
void TDBGrid::columnVisibilityChanged(const TColumn& column)
{
    const int i = IndexOfColumn(&column);
    if (i >= 0) {
        const TDBGridLayout::Scope byProgram(*m_layout);
        setColumnHidden(i, !column.Visible());
        if (column.Visible()) {
            setColumnWidth(i, ShownWidth(column));
        }
    }
}

void TDBGrid::applyColumnWidths()
{
    const TDBGridLayout::Scope byProgram(*m_layout);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i]->Visible()) {
            setColumnWidth(static_cast<int>(i), ShownWidth(*m_columns[i]));
        }
    }
    m_layout->applyOrder();
}

int TDBGrid::ShownWidth(const TColumn& column) const
{
    const int user = m_layout->userWidth(column.FieldName());
    // A user width of 0 or less counts as none: with a design of 98, a user width of 140 shows 140
    // and 0 shows 98.
    return user > 0 ? user : column.Width();
}

// Measures the display texts, so it needs the table's rows to be there already; with none, only
// the title counts. The result becomes the design width, and a width chosen by the user still wins
// in ShownWidth.
void TDBGrid::FitColumnsToContent(int maxWidth)
{
    constexpr int kRowsMeasured = 1000; // enough to see the texts, bounded for long tables
    constexpr int kMargin = 12;         // the cell's text margins and a little air
    const QFontMetrics fm = fontMetrics();
    const int rows = std::min(m_model->rowCount(), kRowsMeasured);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        TColumn& column = *m_columns[i];
        if (!column.Visible()) {
            continue;
        }
        int width = fm.horizontalAdvance(column.Title());
        for (int row = 0; row < rows; ++row) {
            const QString text =
                m_model->data(m_model->index(row, static_cast<int>(i)), Qt::DisplayRole).toString();
            width = std::max(width, fm.horizontalAdvance(text));
        }
        // The limit binds the measured width only: a need of 150 + 12 with maxWidth 120 gives 120,
        // but a column already 140 wide stays at 140.
        column.SetWidth(std::max(column.Width(), std::min(width + kMargin, maxWidth)));
    }
}

void TDBGrid::RestoreColumns()
{
    m_layout->restoreDesign();
}

// The widths are applied before the base class handles the event, so the grid does not appear with
// the design's widths first.
void TDBGrid::showEvent(QShowEvent* event)
{
    // The screen and the grid have their names by now.
    if (m_layout->load()) {
        applyColumnWidths();
    }
    QTableView::showEvent(event);
}

void TDBGrid::SetOptions(TDBGridOptions options)
{
    m_options = options;
    applyOptions();
}

void TDBGrid::SetOption(TDBGridOption option, bool on)
{
    TDBGridOptions options = m_options;
    options.setFlag(option, on);
    SetOptions(options);
}

void TDBGrid::applyOptions()
{
    horizontalHeader()->setVisible(m_options.testFlag(TDBGridOption::dgTitles));
    // Qt draws column and row lines together; either option shows the grid lines.
    setShowGrid(m_options.testFlag(TDBGridOption::dgColLines) ||
                m_options.testFlag(TDBGridOption::dgRowLines));
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(TDBGridOption::dgColumnResize)
                                                 ? QHeaderView::Interactive
                                                 : QHeaderView::Fixed);
    // One option governs both resizing and moving, so a grid without dgColumnResize has a fixed
    // layout for the user.
    horizontalHeader()->setSectionsMovable(m_options.testFlag(TDBGridOption::dgColumnResize));
    setTabKeyNavigation(m_options.testFlag(TDBGridOption::dgTabs));
    setSelectionBehavior(m_options.testFlag(TDBGridOption::dgRowSelect)
                             ? QAbstractItemView::SelectRows
                             : QAbstractItemView::SelectItems);
    QPalette pal = palette();
    if (m_options.testFlag(TDBGridOption::dgAlwaysShowSelection)) {
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        // Without dgAlwaysShowSelection the inactive highlight takes the base and text colours, so
        // the selection blends into the cells when the grid's window is not active.
        pal.setColor(QPalette::Inactive, QPalette::Highlight,
                     pal.color(QPalette::Inactive, QPalette::Base));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     pal.color(QPalette::Inactive, QPalette::Text));
    }
    setPalette(pal);
    if (m_options.testFlag(TDBGridOption::dgEditing)) {
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
    } else {
        // An editor still open when editing is switched off is committed first, so that what was
        // typed reaches the model before the editor closes.
        if (state() == QAbstractItemView::EditingState) {
            if (QWidget* editor = indexWidget(currentIndex())) {
                commitData(editor);
                closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
        }
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void TDBGrid::SetColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
    applyOptions(); // the unfocused selection may follow the base colour
}

platform::TField* TDBGrid::SelectedField() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_columns.size())) {
        return nullptr;
    }
    return m_columns[static_cast<size_t>(m_selectedIndex)]->Field();
}

// An index out of range is ignored. Without an active table on a record only the number is kept,
// and followTable uses it once there is a row.
void TDBGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size())) {
        return;
    }
    // Set before setCurrentIndex on purpose: currentChanged then finds old and new column equal
    // and does not fire OnColExit.
    m_selectedIndex = index;
    const TClientDataSet* ds = m_model->dataSet();
    if (ds && ds->Active() && ds->RecNo() > 0) {
        setCurrentIndex(m_model->index(m_model->rowOf(ds->RecNo()), index));
    }
}

void TDBGrid::FocusField(const std::string& fieldName)
{
    // An unknown field leaves the selection alone, but the grid still takes the focus and may open
    // the editor of the current cell.
    if (TColumn* column = ColumnByField(fieldName)) {
        SetSelectedIndex(IndexOfColumn(column));
    }
    setFocus(Qt::OtherFocusReason);
    const QModelIndex current = currentIndex();
    if (current.isValid() && (m_model->flags(current) & Qt::ItemIsEditable)) {
        // Qualified because the three-argument override hides this overload; the call still comes
        // through that override, which lets the cell pass when it is in the selected column.
        QTableView::edit(current);
    }
    // A focus handler that failed on the way (kept by the event framework) ends the caller's
    // action here, not only when its handler returns.
    HostEvents::rethrowPending();
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only the cell of the selected column on the table's current row may get an editor.
    if (trigger != QAbstractItemView::NoEditTriggers && index.isValid() &&
        index.column() != m_selectedIndex) {
        return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::followTable()
{
    const TClientDataSet* ds = m_model->dataSet();
    // Without an active table, a current record, rows or columns there is nothing to follow, and
    // the view stays as it is.
    if (!ds || !ds->Active() || ds->RecNo() <= 0 || m_model->rowCount() == 0 || m_columns.empty()) {
        return;
    }
    const int row = m_model->rowOf(ds->RecNo());
    const int column = std::max(0, m_selectedIndex);
    const QModelIndex target = m_model->index(row, column);
    if (!target.isValid()) {
        return;
    }
    // Tells currentChanged that this move comes from the table; without it, the move would be
    // treated as the user's and followTable would be entered again from there.
    m_following = true;
    if (currentIndex() != target) {
        selectionModel()->setCurrentIndex(target,
                                          QItemSelectionModel::ClearAndSelect |
                                              (m_options.testFlag(TDBGridOption::dgRowSelect)
                                                   ? QItemSelectionModel::Rows
                                                   : QItemSelectionModel::NoUpdate));
    }
    m_following = false;
    scrollTo(target);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Every cell of the old and the new current row changes its look, not only the two cells.
    if (previous.row() != current.row()) {
        viewport()->update();
    }
    // Moves made by followTable and moves during a model reset are not the user's, and must not
    // change the table's record or the selected column.
    if (m_following || !current.isValid() || m_model->isResetting()) {
        return;
    }
    const int oldColumn = m_selectedIndex;
    m_selectedIndex = current.column();
    HostEvents::fireFromSignal(
        [&] {
            TClientDataSet* ds = m_model->dataSet();
            // A move within the same row leaves the record number alone, so it does not make the
            // table post.
            if (ds && ds->Active() && ds->RecNo() != m_model->recNoOf(current.row())) {
                // Moving to another row posts a row that was edited (the table does it).
                ds->SetRecNo(m_model->recNoOf(current.row()));
            }
        },
        this);
    // A move the table refused (a post that failed) leaves the view on the table's row.
    followTable();
    // Tested after the row move has been settled, so the handler sees the table on its final
    // record and the new column already selected.
    if (oldColumn != m_selectedIndex && OnColExit) {
        HostEvents::fireFromSignal([&] { OnColExit(*this); }, this);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown) {
        HostEvents::fireFromSignal([&] { OnKeyDown(*this, event->key(), event->modifiers()); },
                                   this);
    }
    const QString text = event->text();
    // Arrow and function keys carry no text, and Enter, Tab and Escape no printable one, so they
    // reach OnKeyDown but not OnKeyPress.
    if (OnKeyPress && text.size() == 1 && text.at(0).isPrint()) {
        QChar key = text.at(0);
        HostEvents::fireFromSignal([&] { OnKeyPress(*this, key); }, this);
        if (key.isNull()) {
            event->accept();
            return;
        }
        if (key != text.at(0)) {
            // A character the handler replaced, say "." by ",", goes on as a new event with the
            // new text but the original key code. Its accepted state is copied back, because Qt
            // looks at the original event to decide on passing it to the parent.
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(key),
                              event->isAutoRepeat(), event->count());
            QTableView::keyPressEvent(&changed);
            event->setAccepted(changed.isAccepted());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class goes first, so with editing on an editor may already be open when OnDblClick
    // runs.
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick) {
        HostEvents::fireFromSignal([&] { OnDblClick(*this); }, this);
    }
}

void TDBGrid::setCellPicture(const QRect& rect, const QPixmap& picture)
{
    m_pictureRect = rect;
    m_picture = picture;
}

QPixmap TDBGrid::takeCellPicture(QRect& rect)
{
    rect = m_pictureRect;
    // Hands the picture over once: the next call returns a null pixmap until setCellPicture is
    // called again, while rect would still give the last rectangle. Callers must therefore test
    // the pixmap and not the rectangle.
    QPixmap picture = std::move(m_picture);
    m_picture = QPixmap();
    return picture;
}
