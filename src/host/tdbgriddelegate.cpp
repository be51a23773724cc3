/*
 * Paints the cells of a TDBGrid and supplies its in-place line editor. For painting, paint first
 * places the table on the row being drawn where needed, then paintCell draws the standard cell,
 * the grid's OnDrawColumnCell handler and an optional picture, each over the one before. For
 * editing, text goes from the model to the editor and back through the model's setData.
 */
#include "tdbgriddelegate.h"

#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QLineEdit>
#include <QPainter>
#include <QtDebug>

namespace {
//! Tells the model which row a ReadRecord scope is held on, for as long as the scope lives.
class ScopedRowMark
{
public:
    ScopedRowMark(TDBGridModel& model, int row) : m_model(model) { m_model.setScopedRow(row); }
    // Row -1 stands for no scope. The destructor resets it even when painting throws; copying is
    // disabled because a destroyed copy would clear the mark too early.
    ~ScopedRowMark() { m_model.setScopedRow(-1); }
    ScopedRowMark(const ScopedRowMark&) = delete;
    ScopedRowMark& operator=(const ScopedRowMark&) = delete;

private:
    TDBGridModel& m_model;
};
} // namespace

TDBGridDelegate::TDBGridDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

void TDBGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    TDBGridModel& model = m_grid.model();
    platform::TClientDataSet* ds = model.dataSet();
    try {
        // The edited row is painted without a ReadRecord scope, as are all rows when there is no
        // open table.
        if (ds && ds->Active() && !model.isEditedRow(index.row())) {
            // The draw event reads the fields of the row being drawn, as the toolkit's grids
            // make that row the table's active one while a cell is painted.
            auto scope = ds->ReadRecord(model.recNoOf(index.row()));
            // Declared after scope and so destroyed before it: the model is never told of a scope
            // that has already ended.
            ScopedRowMark mark(model, index.row());
            paintCell(painter, option, index);
        } else {
            paintCell(painter, option, index);
        }
    } catch (const std::exception& e) {
        // A paint cannot show a dialog (it would paint again under it); the cell stays as drawn.
        qWarning("TDBGrid %s: cell (%d, %d) not drawn: %s", qPrintable(m_grid.objectName()),
                 index.row(), index.column(), e.what());
    }
}

void TDBGridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor background =
        option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
    // Without a handler the standard drawing stands, and no cell picture is looked for either.
    if (!m_grid.OnDrawColumnCell) {
        return;
    }
    TGridDrawState state;
    state.setFlag(TGridDrawStateFlag::gdSelected, selected);
    state.setFlag(TGridDrawStateFlag::gdFocused,
                  option.state.testFlag(QStyle::State_HasFocus) && m_grid.hasFocus());
    TColumn& column = *m_grid.Columns()[static_cast<size_t>(index.column())];

    // Saving and restoring keeps the handler's pen, font and clipping from leaking into the next
    // cell.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setBrush(background);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    m_grid.OnDrawColumnCell(m_grid, *painter, option.rect, index.column(), column, state);
    painter->restore();

    QRect pictureRect;
    const QPixmap picture = m_grid.takeCellPicture(pictureRect);
    if (!picture.isNull()) {
        painter->save();
        painter->setClipRect(option.rect);
        // The picture replaces the cell's content: this fill covers both the standard text and
        // what the handler drew.
        painter->fillRect(option.rect, background);
        const QSize size = picture.deviceIndependentSize().toSize();
        // QRect::center rounds down, hence the + 1. In a rectangle 20 wide starting at 0 the
        // centre is 9, so a picture 16 wide starts at 9 - 8 + 1 = 2 and leaves 2 pixels on each
        // side.
        const QPoint topLeft(pictureRect.center().x() - size.width() / 2 + 1,
                             pictureRect.center().y() - size.height() / 2 + 1);
        painter->drawPixmap(topLeft, picture);
        painter->restore();
    }
}

QWidget* TDBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("edtInplace"));
    editor->setFrame(false);
    // Takes the cell's horizontal alignment so the text does not jump sideways when editing
    // starts; the vertical part is masked out.
    editor->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                         Qt::AlignHorizontal_Mask);
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Qt calls this again when the model's data changes under an open editor. Once the user has
    // typed, the typed text must win over that refresh; setText itself leaves the editor
    // unmodified, so refreshes go on until then.
    if (line && !line->isModified()) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void TDBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const
{
    // Any editor other than a line edit is ignored, and the model keeps its value.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        return;
    }
    // Qt calls this from inside the view's own code, which no exception may cross.
    HostEvents::fireFromSignal([&] { model->setData(index, line->text(), Qt::EditRole); }, &m_grid);
}
