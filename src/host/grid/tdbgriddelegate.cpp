#include "tdbgriddelegate.h"

#include "hostevents.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>
#include <QtDebug>
#include <algorithm>

namespace {
//! Background of the cells of the current row beside the current cell: the selection colour
//! faded into the grid's background.
QColor CurrentRowColor(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor highlight = palette.color(group, QPalette::Highlight);
    const QColor base = palette.color(group, QPalette::Base);
    constexpr float kShare = 0.3F; // of the selection colour: a tint that dark text reads on
    auto mix = [&](float h, float b) { return b + (h - b) * kShare; };
    return QColor::fromRgbF(mix(highlight.redF(), base.redF()),
                            mix(highlight.greenF(), base.greenF()),
                            mix(highlight.blueF(), base.blueF()));
}

//! Tells the model which row a ReadRecord scope is held on, for as long as the scope lives.
class ScopedRowMark
{
public:
    ScopedRowMark(TDBGridModel& model, int row) : m_model(model) { m_model.setScopedRow(row); }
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
        if (ds && ds->Active() && !model.isEditedRow(index.row())) {
            // The draw event reads the fields of the row being drawn, as the toolkit's grids
            // make that row the table's active one while a cell is painted.
            auto scope = ds->ReadRecord(model.recNoOf(index.row()));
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

TDBGridDelegate::CellLook TDBGridDelegate::lookOf(const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QModelIndex current = m_grid.currentIndex();
    const bool currentRow = current.isValid() && current.row() == index.row();
    // On the current row only the current cell is in the selection colours, with row select too.
    const bool selected = currentRow ? current.column() == index.column()
                                     : option.state.testFlag(QStyle::State_Selected);
    QColor background = option.palette.color(group, QPalette::Base);
    if (selected) {
        background = option.palette.color(group, QPalette::Highlight);
    } else if (currentRow) {
        background = CurrentRowColor(option.palette, group);
    }
    return {selected, background,
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text)};
}

void TDBGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const CellLook look = lookOf(*option, index);
    option->state.setFlag(QStyle::State_Selected, look.selected);
    if (!look.selected && m_grid.currentIndex().row() == index.row()) {
        option->backgroundBrush = look.background;
    }
}

void TDBGridDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);

    const CellLook look = lookOf(option, index);
    const QColor background = look.background;
    if (!m_grid.OnDrawColumnCell) {
        return;
    }
    TGridDrawState state;
    state.setFlag(TGridDrawStateFlag::gdSelected, option.state.testFlag(QStyle::State_Selected));
    state.setFlag(TGridDrawStateFlag::gdFocused,
                  option.state.testFlag(QStyle::State_HasFocus) && m_grid.hasFocus());
    TColumn& column = *m_grid.Columns()[static_cast<size_t>(index.column())];

    painter->save();
    painter->setClipRect(option.rect);
    painter->setBrush(background);
    painter->setPen(look.text);
    painter->setFont(option.font);
    m_grid.OnDrawColumnCell(m_grid, *painter, option.rect, index.column(), column, state);
    painter->restore();

    QRect pictureRect;
    const QPixmap picture = m_grid.takeCellPicture(pictureRect);
    if (!picture.isNull()) {
        painter->save();
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, background);
        const QSize size = picture.deviceIndependentSize().toSize();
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
    // A thin frame in the selection colour shows it as an editor and leaves the row's height to
    // the text.
    editor->setStyleSheet(QStringLiteral("QLineEdit#edtInplace { border: 1px solid "
                                         "palette(highlight); padding: 0px 1px; }"));
    editor->setAlignment(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                         Qt::AlignHorizontal_Mask);
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && !line->isModified()) {
        line->setText(index.data(Qt::EditRole).toString());
    }
}

void TDBGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
        return;
    }
    // Qt calls this from inside the view's own code, which no exception may cross.
    HostEvents::fireFromSignal([&] { model->setData(index, line->text(), Qt::EditRole); }, &m_grid);
}

bool TDBGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // The draw event may write the text in bold, 3 pixels in from the cell's edge.
    QFont bold = option.font;
    bold.setBold(true);
    const int needed = std::max(QFontMetrics(option.font).horizontalAdvance(text),
                                QFontMetrics(bold).horizontalAdvance(text)) +
                       6;
    if (text.isEmpty() || needed <= option.rect.width()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}
