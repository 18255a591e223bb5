/*
 * Keeps pictures of one fixed size as RGB32 images, each with an optional mask normalized to pure
 * black (drawn) and white (transparent), and throws EImageListError for any size or index that
 * does not fit. AddTransparent turns an alpha picture into such an image and mask and then goes
 * through Add, so every entry passes the same size check and mask normalization. Draw, Picture and
 * Icon read the mask back with the same gray threshold, so a dark mask pixel always means opaque.
 * Entries are only appended, so an index stays valid until Clear or SetSize empties the list.
 */
#include "ui/ImgList.h"

#include <QPixmap>

#include <string>

namespace zelvanto {

namespace {

constexpr QRgb Black = 0xFF000000;
constexpr QRgb White = 0xFFFFFFFF;

bool IsOpaqueMaskPixel(QRgb pixel) {
    // Gray below 128 counts as black, that is drawn: a pixel 0xFF7F7F7F has gray 127 and is
    // opaque, 0xFF808080 has gray 128 and is transparent.
    return qGray(pixel) < 128;
}

// The mask as pure black and white.
QImage NormalizedMask(const QImage& mask) {
    QImage result(mask.size(), QImage::Format_RGB32);
    // Converting first lets pixel() answer plain RGB whatever format the caller's mask came in,
    // such as mono or indexed.
    const QImage source = mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            result.setPixel(x, y, IsOpaqueMaskPixel(source.pixel(x, y)) ? Black : White);
    return result;
}

QImage BlackBitmap(int width, int height) {
    QImage bitmap(width, height, QImage::Format_RGB32);
    // Black is the image colour under transparent pixels in AddTransparent and the "all opaque"
    // mask that Mask answers for an unmasked list.
    bitmap.fill(Black);
    return bitmap;
}

}  // namespace

TImageList::TImageList(int AWidth, int AHeight, bool AMasked)
    : FWidth(AWidth), FHeight(AHeight), FMasked(AMasked) {
    if (AWidth <= 0 || AHeight <= 0)
        throw EImageListError("An image list needs a positive size, not " + std::to_string(AWidth) +
                              " by " + std::to_string(AHeight));
}

void TImageList::SetSize(int AWidth, int AHeight) {
    if (AWidth <= 0 || AHeight <= 0)
        throw EImageListError("An image list needs a positive size, not " + std::to_string(AWidth) +
                              " by " + std::to_string(AHeight));
    FWidth = AWidth;
    FHeight = AHeight;
    // Stored entries keep the old size, which CheckSize would no longer accept, so they are
    // dropped.
    Clear();
}

void TImageList::Clear() {
    FImages.clear();
}

void TImageList::CheckSize(const QImage& image, const char* what) const {
    // The size must match exactly; nothing is scaled to fit.
    if (image.width() != FWidth || image.height() != FHeight)
        throw EImageListError(std::string("The ") + what + " of " + std::to_string(image.width()) +
                              " by " + std::to_string(image.height()) +
                              " pixels does not fit an image list of " + std::to_string(FWidth) +
                              " by " + std::to_string(FHeight));
}

int TImageList::Add(const QImage& Image, const QImage& Mask) {
    CheckSize(Image, "image");
    TEntry entry;
    entry.image = Image.convertToFormat(QImage::Format_RGB32);
    if (FMasked) {
        // An unmasked list neither checks nor keeps the Mask argument.
        CheckSize(Mask, "mask");
        entry.mask = NormalizedMask(Mask);
    }
    FImages.push_back(std::move(entry));
    // The new entry is the last one, so its index is Count() - 1.
    return Count() - 1;
}

int TImageList::AddTransparent(const QImage& Picture) {
    CheckSize(Picture, "picture");
    const QImage argb = Picture.convertToFormat(QImage::Format_ARGB32);
    // The picture starts fully transparent: black image under a white mask.
    QImage image = BlackBitmap(FWidth, FHeight);
    QImage mask = WhiteBitmap(FWidth, FHeight);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Alpha below 128 stays transparent: alpha 127 is skipped, 128 is drawn with its
            // colour and the alpha dropped.
            if (qAlpha(pixel) < 128) continue;
            image.setPixel(x, y, qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
            mask.setPixel(x, y, Black);
        }
    // On an unmasked list Add drops the mask, so the transparent pixels show as black.
    return Add(image, mask);
}

const TImageList::TEntry& TImageList::Entry(int Index) const {
    // Both negative indexes and indexes past the end throw, and the message names the count held.
    if (Index < 0 || Index >= Count())
        throw EImageListError("The image list has no image " + std::to_string(Index) +
                              " (it holds " + std::to_string(Count()) + ")");
    return FImages[static_cast<std::size_t>(Index)];
}

QImage TImageList::Image(int Index) const {
    return Entry(Index).image;
}

QImage TImageList::Mask(int Index) const {
    const TEntry& entry = Entry(Index);
    // An all-black mask tells callers that every pixel of an unmasked picture is drawn.
    return FMasked ? entry.mask : BlackBitmap(FWidth, FHeight);
}

void TImageList::Draw(QImage& Target, int X, int Y, int Index, TDrawingStyle Style) const {
    const TEntry& entry = Entry(Index);
    if (Style == TDrawingStyle::dsMask) {
        // The mask is copied as it is, clipped but not itself masked.
        DrawBitmap(Target, X, Y, Mask(Index));
        return;
    }
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            if (!Target.valid(X + x, Y + y)) continue;
            // Transparent pixels leave the target's pixel unchanged.
            if (FMasked && !IsOpaqueMaskPixel(entry.mask.pixel(x, y))) continue;
            Target.setPixel(X + x, Y + y, entry.image.pixel(x, y));
        }
}

QImage TImageList::Picture(int Index) const {
    const TEntry& entry = Entry(Index);
    QImage picture(FWidth, FHeight, QImage::Format_ARGB32);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            const bool opaque = !FMasked || IsOpaqueMaskPixel(entry.mask.pixel(x, y));
            // Transparent pixels become fully zero ARGB, so widgets show what lies behind them.
            picture.setPixel(x, y, opaque ? entry.image.pixel(x, y) : qRgba(0, 0, 0, 0));
        }
    return picture;
}

QIcon TImageList::Icon(int Index) const {
    return QIcon(QPixmap::fromImage(Picture(Index)));
}

QImage WhiteBitmap(int Width, int Height) {
    QImage bitmap(Width, Height, QImage::Format_RGB32);
    bitmap.fill(White);
    return bitmap;
}

void DrawBitmap(QImage& Target, int X, int Y, const QImage& Source) {
    for (int y = 0; y < Source.height(); ++y)
        for (int x = 0; x < Source.width(); ++x)
            if (Target.valid(X + x, Y + y)) Target.setPixel(X + x, Y + y, Source.pixel(x, y));
}

void StretchDrawBitmap(QImage& Target, const QImage& Source) {
    // A null source leaves the target as it was.
    if (Source.isNull()) return;
    for (int y = 0; y < Target.height(); ++y)
        for (int x = 0; x < Target.width(); ++x) {
            // Nearest neighbour, rounded down: a 32-wide target over a 16-wide source maps x = 5
            // to 5 * 16 / 32 = 2.
            const int sx = x * Source.width() / Target.width();
            const int sy = y * Source.height() / Target.height();
            Target.setPixel(x, y, Source.pixel(sx, sy));
        }
}

}  // namespace zelvanto
