/*
 * Tests TImageList and the free bitmap helpers on tiny hand-made pictures. Each image is paired
 * with a mask, where black marks pixels that are drawn and white marks pixels that leave the
 * target showing. The tests check how adding, drawing, reading back and resizing treat that
 * pairing, including clipping at target edges, grey and alpha input, unmasked lists, and
 * exceptions for bad sizes and indexes.
 */
#include "ui/ImgList.h"

#include <gtest/gtest.h>

namespace zelvanto {
namespace {

constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Red = 0xFFFF0000;
constexpr QRgb Blue = 0xFF0000FF;

// A 4 by 4 picture: red in the left half, transparent in the right half.
QImage HalfImage() {
    // The image is red everywhere; only HalfMask makes its right half transparent.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Red);
    return image;
}
QImage HalfMask() {
    // Columns 0 and 1 turn black (drawn), while columns 2 and 3 stay white (transparent).
    QImage mask = WhiteBitmap(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) mask.setPixel(x, y, Black);
    return mask;
}

TEST(ImgListTest, NormalDrawingKeepsTheTargetWhereTheMaskIsWhite) {
    TImageList list(4, 4);
    ASSERT_EQ(list.Add(HalfImage(), HalfMask()), 0);
    QImage target(6, 6, QImage::Format_RGB32);
    target.fill(Blue);
    // Drawn at (1, 1), image column 2 lands on target column 3, where the mask is white, so the
    // blue there remains.
    list.Draw(target, 1, 1, 0, TDrawingStyle::dsNormal);
    EXPECT_EQ(target.pixel(1, 1), Red);
    EXPECT_EQ(target.pixel(2, 4), Red);
    EXPECT_EQ(target.pixel(3, 1), Blue);  // transparent half
    EXPECT_EQ(target.pixel(0, 0), Blue);  // outside the picture
}

TEST(ImgListTest, MaskDrawingDrawsTheMaskAndClipsAtTheTarget) {
    TImageList list(4, 4);
    list.Add(HalfImage(), HalfMask());
    QImage target = WhiteBitmap(3, 3);
    target.fill(Blue);
    // At (-1, -1), target (0, 0) shows mask pixel (1, 1), which is black, and target (1, 0) shows
    // mask column 2, which is white; the row and column falling off the target are clipped without
    // error.
    list.Draw(target, -1, -1, 0, TDrawingStyle::dsMask);
    EXPECT_EQ(target.pixel(0, 0), Black);
    EXPECT_EQ(target.pixel(1, 0), White);
    EXPECT_EQ(target.pixel(2, 2), White);
}

TEST(ImgListTest, PictureIsTransparentWhereTheMaskIsWhite) {
    TImageList list(4, 4);
    list.Add(HalfImage(), HalfMask());
    // The picture's alpha comes from the mask: 255 where the mask is black and 0 where it is
    // white.
    const QImage picture = list.Picture(0);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 255);
    EXPECT_EQ(picture.pixel(0, 0), Red);
    EXPECT_EQ(qAlpha(picture.pixel(3, 3)), 0);
    EXPECT_FALSE(list.Icon(0).isNull());
}

TEST(ImgListTest, GreyMasksAreReadAsBlackOrWhite) {
    TImageList list(4, 4);
    QImage mask(4, 4, QImage::Format_RGB32);
    // Grey 100 is stored as black and grey 200 as white, so masks are reduced to two values on
    // Add.
    mask.fill(qRgb(100, 100, 100));
    mask.setPixel(0, 0, qRgb(200, 200, 200));
    list.Add(HalfImage(), mask);
    EXPECT_EQ(list.Mask(0).pixel(1, 1), Black);
    EXPECT_EQ(list.Mask(0).pixel(0, 0), White);
}

TEST(ImgListTest, TransparentPictureGivesImageAndMask) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixel(2, 1, qRgba(0, 255, 0, 255));
    // A fully opaque pixel gives a black mask and keeps its colour, while alpha 60 gives a white
    // mask pixel.
    picture.setPixel(3, 3, qRgba(0, 0, 255, 60));  // mostly transparent
    TImageList list(4, 4);
    list.AddTransparent(picture);
    EXPECT_EQ(list.Mask(0).pixel(2, 1), Black);
    EXPECT_EQ(list.Image(0).pixel(2, 1), qRgb(0, 255, 0));
    EXPECT_EQ(list.Mask(0).pixel(3, 3), White);
    EXPECT_EQ(list.Mask(0).pixel(0, 0), White);
}

TEST(ImgListTest, UnmaskedListDrawsTheWholeImage) {
    // The false argument makes the list unmasked: an empty mask is accepted, the whole image is
    // drawn, and Mask reports every pixel as black.
    TImageList list(4, 4, false);
    list.Add(HalfImage(), QImage());
    QImage target = WhiteBitmap(4, 4);
    list.Draw(target, 0, 0, 0, TDrawingStyle::dsNormal);
    EXPECT_EQ(target.pixel(3, 3), Red);
    EXPECT_EQ(list.Mask(0).pixel(3, 3), Black);
}

TEST(ImgListTest, SetSizeEmptiesTheList) {
    TImageList list(4, 4);
    list.Add(HalfImage(), HalfMask());
    // Changing the size discards every stored picture.
    list.SetSize(8, 8);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Width(), 8);
    EXPECT_EQ(list.Height(), 8);
}

TEST(ImgListTest, WrongSizesAndIndexesRaise) {
    TImageList list(4, 4);
    // An image or mask whose size differs from the list's size throws, as does any index outside 0
    // to Count() - 1 and any zero or negative dimension.
    EXPECT_THROW(list.Add(WhiteBitmap(5, 4), HalfMask()), EImageListError);
    EXPECT_THROW(list.Add(HalfImage(), WhiteBitmap(4, 3)), EImageListError);
    EXPECT_THROW(list.Image(0), EImageListError);
    list.Add(HalfImage(), HalfMask());
    EXPECT_THROW(list.Mask(1), EImageListError);
    EXPECT_THROW(list.Mask(-1), EImageListError);
    EXPECT_THROW(list.SetSize(0, 4), EImageListError);
    EXPECT_THROW(TImageList(4, -1), EImageListError);
}

TEST(ImgListTest, DrawBitmapCopiesAtAnOffsetAndClips) {
    QImage source(2, 2, QImage::Format_RGB32);
    source.fill(Red);
    QImage target = WhiteBitmap(3, 3);
    // At offset (2, -1), source pixel (0, 1) lands on target (2, 0), and the rest of the source
    // falls outside the target.
    DrawBitmap(target, 2, -1, source);
    EXPECT_EQ(target.pixel(2, 0), Red);
    EXPECT_EQ(target.pixel(2, 1), White);
    EXPECT_EQ(target.pixel(1, 0), White);
}

TEST(ImgListTest, StretchDrawTakesTheSourcePixelEachTargetPixelFallsOn) {
    QImage source = WhiteBitmap(2, 2);
    source.setPixel(1, 1, Black);
    QImage target = WhiteBitmap(5, 5);
    StretchDrawBitmap(target, source);
    // Source column and row 1 cover target 3 and 4 (x * 2 / 5 >= 1).
    EXPECT_EQ(target.pixel(2, 2), White);
    EXPECT_EQ(target.pixel(3, 3), Black);
    EXPECT_EQ(target.pixel(4, 4), Black);
    EXPECT_EQ(target.pixel(4, 2), White);
}

}  // namespace
}  // namespace zelvanto
