#include "ui/ListColumns.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <algorithm>
#include <cstdint>
#include <numeric>

namespace zelvanto {

namespace {

int Sum(const std::vector<int>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

// Every column its width and an equal share of `Spare` pixels; the first columns take the
// pixels that do not divide evenly.
std::vector<int> Spread(std::vector<int> widths, int Spare) {
    const int count = static_cast<int>(widths.size());
    for (int i = 0; i < count; ++i) widths[i] += Spare / count + (i < Spare % count ? 1 : 0);
    return widths;
}

// The columns shrink from `Wider` toward `Narrower` by `Give` pixels in all, each in proportion
// to what it can give; the pixels that rounding leaves go to the largest remainders.
std::vector<int> Shrink(const std::vector<int>& Wider, const std::vector<int>& Narrower, int Give) {
    const std::int64_t room = Sum(Wider) - Sum(Narrower);
    const std::size_t count = Wider.size();
    std::vector<int> widths = Wider;
    std::vector<std::int64_t> remainders(count);
    int given = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t share = std::int64_t{Wider[i] - Narrower[i]} * Give;
        widths[i] -= static_cast<int>(share / room);
        given += static_cast<int>(share / room);
        remainders[i] = share % room;
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t i = 0; given < Give && i < count; ++i, ++given) --widths[order[i]];
    return widths;
}

}  // namespace

std::vector<int> FitColumnWidths(const std::vector<std::vector<int>>& Stages, int Width) {
    if (Stages.empty() || Stages.front().empty()) return {};
    if (Sum(Stages.front()) <= Width) return Spread(Stages.front(), Width - Sum(Stages.front()));
    for (std::size_t stage = 1; stage < Stages.size(); ++stage) {
        if (Sum(Stages[stage]) <= Width)
            return Shrink(Stages[stage - 1], Stages[stage], Sum(Stages[stage - 1]) - Width);
    }
    return Stages.back();
}

int CellWidth(const QTreeView& View, const QString& Text, bool WithIcon) {
    QStyleOptionViewItem option;
    option.initFrom(&View);
    option.widget = &View;
    option.font = View.font();
    option.fontMetrics = View.fontMetrics();
    option.text = Text;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationSize = View.iconSize();
    if (WithIcon) option.features |= QStyleOptionViewItem::HasDecoration;
    return View.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &View).width();
}

}  // namespace zelvanto
