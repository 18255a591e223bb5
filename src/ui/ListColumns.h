// Column widths of the tabs' lists: the columns share the list's width by what their contents
// need, and nothing of a column's header or short values is cut while there is room for it.
#pragma once

#include <QString>
#include <vector>

class QTreeView;

namespace zelvanto {

// The widths of columns that share `Width` pixels. `Stages` holds one width per column for each
// stage: the first what shows every column whole, each later one what the columns may shrink to
// next (no column wider than in the stage before). When the whole widths fit, every column gets
// its whole width and an equal share of what is left, so that the widths add up to `Width`.
// Otherwise the columns shrink from the last stage that does not fit toward the first that does,
// each in proportion to what it can give, again to exactly `Width`; when not even the last stage
// fits, its widths stand (the list then scrolls).
std::vector<int> FitColumnWidths(const std::vector<std::vector<int>>& Stages, int Width);

// The width a cell of `View` needs to show `Text` whole, with an icon of the view's icon size
// when `WithIcon`: the view's own style measures it, as for the view's cells.
int CellWidth(const QTreeView& View, const QString& Text, bool WithIcon);

}  // namespace zelvanto
