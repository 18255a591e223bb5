// How the dialogs' owner-drawn lists draw their items: plain black text on the window
// background, padded from the item's edges, whatever the item's state (a selected item is
// not highlighted). The publish and settings dialogs draw their lists alike through it.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QComboBox;

namespace zelvanto {

// Draws the items of a combo box's list through a routine of the form.
class TComboBoxItemDelegate : public QStyledItemDelegate {
  public:
    using TDrawItem = std::function<void(QPainter&, const QRect&, const QString&)>;
    TComboBoxItemDelegate(QObject* parent, TDrawItem DrawItem);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The text's height with the padding above and below it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    TDrawItem FDrawItem;
};

// One item: the rectangle filled with the window background, the text in black inside it,
// padded from its left edge and centred in its height.
void DrawPlainComboItem(QPainter& Canvas, const QRect& Rect, const QString& Text);

// Gives `box` the delegate with `DrawItem` as its item routine.
void SetComboBoxDrawItem(QComboBox* box, TComboBoxItemDelegate::TDrawItem DrawItem);

}  // namespace zelvanto
