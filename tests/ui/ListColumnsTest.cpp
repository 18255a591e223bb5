// How the tabs' list columns share a width, and the cell widths they are measured by.
#include "ui/ListColumns.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QTreeWidget>
#include <numeric>

namespace zelvanto {
namespace {

using Widths = std::vector<int>;

struct FitCase {
    const char* name;
    std::vector<Widths> stages;
    int width;
    Widths expected;
};
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitColumnWidthsTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitColumnWidthsTest, WidthsAsTheColumnsShareTheList) {
    const FitCase& c = GetParam();
    EXPECT_EQ(FitColumnWidths(c.stages, c.width), c.expected);
}

// Three columns: the first kept whole longest (its width is the same in the first three
// stages), the others giving way first to their values, then to a least width of 10.
const std::vector<Widths> Stages = {{50, 40, 30}, {50, 20, 25}, {50, 10, 10}, {10, 10, 10}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FitColumnWidthsTest,
    ::testing::Values(
        FitCase{"ExactlyWhole", Stages, 120, {50, 40, 30}},
        // 11 spare pixels: 3 each, and the first two one more.
        FitCase{"SpareSharedEquallyFirstColumnsFirst", Stages, 131, {54, 44, 33}},
        // 25 of the 25 pixels that the second stage saves, in proportion 20:5.
        FitCase{"HeadersGiveWayInProportion", Stages, 95, {50, 20, 25}},
        // 15 pixels to give of 25: 12 and 3.
        FitCase{"BetweenTheFirstTwoStages", Stages, 105, {50, 28, 27}},
        // 10 of 25 pixels: 4 and 6 by proportion (10 of 10:15).
        FitCase{"ValuesGiveWayBeforeTheKeptColumn", Stages, 85, {50, 16, 19}},
        // 7 of 40 pixels from the kept column alone.
        FitCase{"TheKeptColumnGivesWayLast", Stages, 63, {43, 10, 10}},
        FitCase{"TooNarrowForTheLeastWidths", Stages, 20, {10, 10, 10}},
        // Rounding: 10 pixels to give in proportion 1:1:1; the one left over from the first.
        FitCase{"RoundingGivesTheLeftOverPixelsInOrder",
                {{20, 20, 20}, {10, 10, 10}},
                50,
                {16, 17, 17}},
        FitCase{"NoColumns", {{}}, 100, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CellWidthTest, IsWhatTheListMeasuresForItsCells) {
    QTreeWidget view;
    QFont font("Tahoma");
    font.setPixelSize(13);
    view.setFont(font);
    view.setIconSize(QSize(16, 16));
    view.setRootIsDecorated(false);
    view.setColumnCount(2);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    auto* row = new QTreeWidgetItem(&view, QStringList{"warning", "Persoon has no definition"});
    row->setIcon(0, QIcon(picture));
    const auto& list = static_cast<const QAbstractItemView&>(view);
    EXPECT_EQ(CellWidth(view, "warning", true), list.sizeHintForColumn(0));
    EXPECT_EQ(CellWidth(view, "Persoon has no definition", false), list.sizeHintForColumn(1));
    EXPECT_LT(CellWidth(view, "warning", false), CellWidth(view, "warning", true));
}

}  // namespace
}  // namespace zelvanto
