/*
 * Tests the image-list data module. It checks the counts and sizes of the two lists as loaded,
 * that each picture has a shape and differs from the others, how the small list is redrawn for a
 * given pixels-per-inch, the creation and freeing of the shared module, and MulDiv rounding. A
 * single module built at 96 serves as the reference that each redrawn list is compared against
 * pixel by pixel. Each redraw case maps every target pixel back to a source pixel either by a
 * fixed offset, which centres or crops the picture, or by stretching, as chosen in the TDpiCase
 * table.
 */
#include "ui/ImageList.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "platform/win/MulDiv.h"
#include "ui/ImageListPictures.h"

namespace zelvanto {
namespace {

// White in a mask means transparent, so pixels the redraw adds around a picture must be white in
// its mask.
constexpr QRgb White = 0xFFFFFFFF;

// A mask pixel counts as opaque when its grey level is under 128, so black (0) is opaque and white
// (255) is not.
bool Opaque(const QImage& mask, int x, int y) {
    return qGray(mask.pixel(x, y)) < 128;
}

// Both images are converted to one format first, so only their pixel values decide the result, not
// the format each was stored in.
bool SamePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// The lists as loaded, before any redraw.
const TImageListDataModule& Original() {
    // Built once, on first use, and shared by every test in the process; at 96 the small list
    // keeps its 16 by 16 size and is not redrawn.
    static const TImageListDataModule original(96);
    return original;
}

// ---- the pictures -------------------------------------------------------------------------

TEST(ImageListPicturesTest, ListsHoldTheirPicturesAtTheirSizes) {
    const TImageListDataModule& module = Original();
    EXPECT_EQ(module.ImageList.Count(), 8);
    EXPECT_EQ(module.ImageList.Width(), 16);
    EXPECT_EQ(module.ImageList.Height(), 16);
    EXPECT_TRUE(module.ImageList.Masked());
    EXPECT_EQ(module.ImageList24.Count(), 33);
    EXPECT_EQ(module.ImageList24.Width(), 24);
    EXPECT_EQ(module.ImageList24.Height(), 24);
    EXPECT_TRUE(module.ImageList24.Masked());
}

// A picture passes when its mask has at least one opaque and one transparent pixel and it differs
// from each earlier picture, so n pictures take n(n-1)/2 comparisons, for example 528 for the 33
// large ones.
void ExpectDistinctPicturesWithShapes(const TImageList& list) {
    for (int i = 0; i < list.Count(); ++i) {
        const QImage mask = list.Mask(i);
        int opaque = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) opaque += Opaque(mask, x, y) ? 1 : 0;
        EXPECT_GT(opaque, 0) << "picture " << i << " is empty";
        EXPECT_LT(opaque, mask.width() * mask.height())
            << "picture " << i << " has no transparent pixel";
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(SamePixels(list.Picture(i), list.Picture(j)))
                << "pictures " << j << " and " << i << " are the same";
    }
}

TEST(ImageListPicturesTest, EverySmallPictureIsDistinctAndHasAShape) {
    ExpectDistinctPicturesWithShapes(Original().ImageList);
}

TEST(ImageListPicturesTest, EveryLargePictureIsDistinctAndHasAShape) {
    ExpectDistinctPicturesWithShapes(Original().ImageList24);
}

TEST(ImageListPicturesTest, AboutIconIsDrawn) {
    const QImage icon = AboutIconPicture();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(icon.pixel(16, 4)), 255);
}

// ---- the redraw for the screen's resolution -----------------------------------------------

struct TDpiCase {
    // size is the expected side of each redrawn picture, and stretched picks scaling over the
    // fixed offset.
    int ppi;
    int size;
    bool stretched;
    int offset;  // of the unscaled picture inside the redrawn one
};

// gtest prints this in failure messages, so each case is named by its resolution.
void PrintTo(const TDpiCase& c, std::ostream* os) {
    *os << c.ppi << " pixels per inch";
}

class ImageListDpiTest : public ::testing::TestWithParam<TDpiCase> {};

TEST_P(ImageListDpiTest, SmallListIsRedrawnForTheResolution) {
    const TDpiCase& c = GetParam();
    const TImageListDataModule module(c.ppi);
    const TImageList& original = Original().ImageList;
    const TImageList& redrawn = module.ImageList;
    EXPECT_EQ(module.PixelsPerInch(), c.ppi);
    ASSERT_EQ(redrawn.Count(), 8);
    EXPECT_EQ(redrawn.Width(), c.size);
    EXPECT_EQ(redrawn.Height(), c.size);
    for (int i = 0; i < redrawn.Count(); ++i) {
        const QImage image = redrawn.Image(i);
        const QImage mask = redrawn.Mask(i);
        const QImage sourceImage = original.Image(i);
        const QImage sourceMask = original.Mask(i);
        ASSERT_EQ(image.size(), QSize(c.size, c.size));
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                // With an offset, target x maps to x - offset: at 120 ppi (size 20, offset 2), x =
                // 2 gives source 0 and x = 18 gives 16, which is outside, so columns 0, 1, 18 and
                // 19 form the border.
                int sx = x - c.offset;
                int sy = y - c.offset;
                if (c.stretched) {
                    // Integer division picks the source pixel: at 168 ppi (size 28), x = 1 gives 0
                    // and x = 27 gives 27*16/28 = 15, so every target pixel falls inside and there
                    // is no border.
                    sx = x * 16 / c.size;
                    sy = y * 16 / c.size;
                }
                const bool inside = sx >= 0 && sx < 16 && sy >= 0 && sy < 16;
                if (!inside) {
                    EXPECT_EQ(mask.pixel(x, y), White)
                        << "border pixel " << x << "," << y << " of " << i;
                    continue;
                }
                ASSERT_EQ(Opaque(mask, x, y), Opaque(sourceMask, sx, sy))
                    << "mask pixel " << x << "," << y << " of " << i;
                // Image pixels are compared only where the mask is opaque, because colour under a
                // transparent mask pixel is never drawn.
                if (Opaque(mask, x, y)) {
                    ASSERT_EQ(image.pixel(x, y), sourceImage.pixel(sx, sy))
                        << "image pixel " << x << "," << y << " of " << i;
                }
            }
    }
}

// At 96 the scratch list stays empty; at any other resolution it keeps the eight 16-pixel
// originals unchanged.
TEST_P(ImageListDpiTest, ScratchListHoldsTheOriginalsUnlessAt96) {
    const TDpiCase& c = GetParam();
    const TImageListDataModule module(c.ppi);
    const TImageList& scratch = module.HighDPIImageList;
    if (c.ppi == 96) {
        EXPECT_EQ(scratch.Count(), 0);
        return;
    }
    ASSERT_EQ(scratch.Count(), 8);
    EXPECT_EQ(scratch.Width(), 16);
    for (int i = 0; i < scratch.Count(); ++i) {
        EXPECT_TRUE(SamePixels(scratch.Image(i), Original().ImageList.Image(i))) << i;
        EXPECT_TRUE(SamePixels(scratch.Mask(i), Original().ImageList.Mask(i))) << i;
    }
}

TEST_P(ImageListDpiTest, LargeListIsNeverRedrawn) {
    const TImageListDataModule module(GetParam().ppi);
    const TImageList& large = module.ImageList24;
    ASSERT_EQ(large.Count(), 33);
    EXPECT_EQ(large.Width(), 24);
    for (int i = 0; i < large.Count(); ++i)
        EXPECT_TRUE(SamePixels(large.Picture(i), Original().ImageList24.Picture(i))) << i;
}

// Each size equals MulDiv(16, ppi, 96): 120 gives 20, 100 gives 16.67, which rounds to 17. The
// offsets of the unstretched cases are (size - 16) / 2 rounded toward zero: 72 gives -2, so source
// columns 0, 1, 14 and 15 are cropped, and 100 gives 0, so column and row 16 are border.
INSTANTIATE_TEST_SUITE_P(Resolutions, ImageListDpiTest,
                         ::testing::Values(TDpiCase{96, 16, false, 0},    // unchanged
                                           TDpiCase{120, 20, false, 2},   // 125 %: border of 2
                                           TDpiCase{144, 24, false, 4},   // exactly 150 %: centred
                                           TDpiCase{168, 28, true, 0},    // 175 %: stretched
                                           TDpiCase{72, 12, false, -2},   // the middle 12 by 12
                                           TDpiCase{100, 17, false, 0}),  // one free column and row
                         [](const auto& info) { return "Ppi" + std::to_string(info.param.ppi); });

// The module's default resolution is the primary screen's logical DPI rounded to an integer, and
// the small list's width follows from it through MulDiv.
TEST(ImageListDpiTest, DefaultResolutionIsThePrimaryScreensLogicalDpi) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int ppi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    EXPECT_EQ(ScreenPixelsPerInch(), ppi);
    const TImageListDataModule module;
    EXPECT_EQ(module.PixelsPerInch(), ppi);
    EXPECT_EQ(module.ImageList.Width(), platform::win::MulDiv(16, ppi, 96));
}

// This test starts by requiring the shared module to be null, so each earlier test in the same
// process must have paired InitializeImageList with FinalizeImageList.
TEST(ImageListDataModuleTest, InitializationCreatesAndFinalizationFreesTheSharedModule) {
    ASSERT_EQ(ImageListDataModule, nullptr);
    InitializeImageList();
    ASSERT_NE(ImageListDataModule, nullptr);
    EXPECT_EQ(ImageListDataModule->ImageList.Count(), 8);
    EXPECT_EQ(ImageListDataModule->ImageList24.Count(), 33);
    FinalizeImageList();
    EXPECT_EQ(ImageListDataModule, nullptr);
}

// ---- MulDiv ------------------------------------------------------------------------------

struct TMulDivCase {
    int number, numerator, denominator, expected;
};

void PrintTo(const TMulDivCase& c, std::ostream* os) {
    *os << c.number << " * " << c.numerator << " / " << c.denominator;
}

class MulDivTest : public ::testing::TestWithParam<TMulDivCase> {};

TEST_P(MulDivTest, RoundsToTheNearestAHalfAwayFromZero) {
    const TMulDivCase& c = GetParam();
    EXPECT_EQ(platform::win::MulDiv(c.number, c.numerator, c.denominator), c.expected);
}

// Worked cases: 16*130/96 = 21.67 gives 22, -1/2 = -0.5 gives -1, and 3/-2 = -1.5 gives -2. A zero
// denominator gives -1, and so does 4,000,000,000, which does not fit in an int. 2,000,000,000 * 3
// / 3 still gives 2,000,000,000, so the intermediate product 6,000,000,000 is held wider than an
// int.
INSTANTIATE_TEST_SUITE_P(
    Cases, MulDivTest,
    ::testing::Values(TMulDivCase{16, 96, 96, 16}, TMulDivCase{16, 100, 96, 17},
                      TMulDivCase{16, 120, 96, 20}, TMulDivCase{16, 72, 96, 12},
                      TMulDivCase{1, 1, 2, 1}, TMulDivCase{-1, 1, 2, -1}, TMulDivCase{3, 1, -2, -2},
                      TMulDivCase{16, 130, 96, 22}, TMulDivCase{5, 7, 0, -1},
                      TMulDivCase{2000000000, 2, 1, -1}, TMulDivCase{2000000000, 3, 3, 2000000000}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zelvanto
