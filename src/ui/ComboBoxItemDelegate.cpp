/*
 * A delegate hands each list item's painting to a caller's routine, wrapped in painter save and
 * restore so the routine's pen and brush changes do not carry over to the next item. Item sizes
 * come from the text's single-line metrics plus fixed padding. SetComboBoxDrawItem installs such a
 * delegate with the box as its parent.
 */
#include "ui/ComboBoxItemDelegate.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>

namespace zelvanto {

namespace {

// Room around an item's text, as the platform's own lists leave it.
constexpr int HorizontalPadding = 6;
constexpr int VerticalPadding = 3;

}  // namespace

TComboBoxItemDelegate::TComboBoxItemDelegate(QObject* parent, TDrawItem DrawItem)
    : QStyledItemDelegate(parent), FDrawItem(std::move(DrawItem)) {}

void TComboBoxItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    FDrawItem(*painter, option.rect, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize TComboBoxItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // For text measuring 40 by 15 pixels, the hint is 52 by 21.
    const QSize text =
        option.fontMetrics.size(Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    return {text.width() + 2 * HorizontalPadding, text.height() + 2 * VerticalPadding};
}

void DrawPlainComboItem(QPainter& Canvas, const QRect& Rect, const QString& Text) {
    // The fill ignores the option's state, so selected and hovered items look the same as the
    // rest.
    Canvas.fillRect(Rect, QGuiApplication::palette().color(QPalette::Base));
    Canvas.setPen(Qt::black);
    Canvas.drawText(Rect.adjusted(HorizontalPadding, 0, -HorizontalPadding, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Text);
}

void SetComboBoxDrawItem(QComboBox* box, TComboBoxItemDelegate::TDrawItem DrawItem) {
    // The box is the delegate's QObject parent and deletes it along with itself.
    box->setItemDelegate(new TComboBoxItemDelegate(box, std::move(DrawItem)));
}

}  // namespace zelvanto
