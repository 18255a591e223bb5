// An image list: pictures of one size, each an image with a mask (black where the picture
// is drawn, white where it is transparent), drawn by index as the windows' rows and
// buttons need them. Images are kept as QImage, so the lists work without a screen.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

#include "platform/Exception.h"

namespace zelvanto {

class EImageListError : public platform::Exception {
  public:
    using Exception::Exception;
};

// How Draw puts a picture on a bitmap (the image list drawing styles the add-in uses).
enum class TDrawingStyle {
    dsNormal,  // the image where the mask is black; the bitmap stays where it is white
    dsMask,    // the mask itself
};

class TImageList {
  public:
    TImageList(int AWidth, int AHeight, bool AMasked = true);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Masked() const { return FMasked; }
    int Count() const { return static_cast<int>(FImages.size()); }

    // Gives the list a new size; like every size change of an image list it empties it.
    void SetSize(int AWidth, int AHeight);
    void Clear();

    // Adds a picture of the list's size and answers its index. The mask is read as black
    // (dark) or white (light); an unmasked list keeps no mask.
    int Add(const QImage& Image, const QImage& Mask);
    // Adds a picture from an image with transparency: alpha below half is transparent.
    int AddTransparent(const QImage& Picture);

    // The stored image and mask (RGB32; an unmasked list answers an all-black mask).
    QImage Image(int Index) const;
    QImage Mask(int Index) const;

    // Draws picture `Index` on `Target` at (X, Y), clipped to the target.
    void Draw(QImage& Target, int X, int Y, int Index, TDrawingStyle Style) const;

    // The picture with transparency from its mask, for widgets.
    QImage Picture(int Index) const;
    QIcon Icon(int Index) const;

  private:
    struct TEntry {
        QImage image;
        QImage mask;
    };
    const TEntry& Entry(int Index) const;
    void CheckSize(const QImage& image, const char* what) const;

    int FWidth;
    int FHeight;
    bool FMasked;
    std::vector<TEntry> FImages;
};

// A bitmap of the given size filled with white.
QImage WhiteBitmap(int Width, int Height);
// Copies `Source` onto `Target` with its top-left corner at (X, Y), clipped to the target.
void DrawBitmap(QImage& Target, int X, int Y, const QImage& Source);
// Stretches `Source` over the whole of `Target`, each target pixel taking the source pixel
// it falls on (no smoothing, so masks stay black and white).
void StretchDrawBitmap(QImage& Target, const QImage& Source);

}  // namespace zelvanto
