// Paints and edits the cells of a TDBGrid: the default look first (the current row marked, its
// current cell in the selection colours), then the grid's per-cell draw event on a canvas
// prepared with the cell's background, text colour and font; a tooltip with the whole text of a
// cell that cuts it; the in-place editor, framed, reads the field's edit text and writes back
// through the model.
#pragma once

#include <QStyledItemDelegate>

class TDBGrid;

class TDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TDBGridDelegate(TDBGrid& grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct CellLook
    {
        bool selected;     //!< drawn in the selection colours
        QColor background; //!< what the draw event's brush holds
        QColor text;       //!< what the draw event's pen holds
    };
    CellLook lookOf(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;

    TDBGrid& m_grid;
};
