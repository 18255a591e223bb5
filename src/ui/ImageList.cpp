/*
 * Holds the process-wide 16- and 24-pixel image lists. Construction loads the painted pictures,
 * then redraws the 16-pixel list for the resolution given or read from the screen. The redraw
 * copies each picture and mask into HighDPIImageList, sets ImageList to the scaled size, and adds
 * each picture back scaled in its original order. InitializeImageList and FinalizeImageList create
 * and free the single module.
 */
#include "ui/ImageList.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "platform/win/MulDiv.h"
#include "ui/ImageListPictures.h"

namespace zelvanto {

std::unique_ptr<TImageListDataModule> ImageListDataModule;

namespace {

constexpr int DesignPixelsPerInch = 96;
constexpr int SmallSize = 16;

}  // namespace

int ScreenPixelsPerInch() {
    // Without a QGuiApplication, the screen cannot be queried, so the design resolution is used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return DesignPixelsPerInch;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return DesignPixelsPerInch;
    // For example, 119.6 logical dots per inch round to 120.
    return static_cast<int>(std::lround(screen->logicalDotsPerInch()));
}

TImageListDataModule::TImageListDataModule() : TImageListDataModule(ScreenPixelsPerInch()) {}

TImageListDataModule::TImageListDataModule(int PixelsPerInch) : FPixelsPerInch(PixelsPerInch) {
    LoadPictures();
    DataModuleCreate(this);
}

void TImageListDataModule::LoadPictures() {
    for (const QImage& picture : SmallPictures()) ImageList.AddTransparent(picture);
    for (const QImage& picture : LargePictures()) ImageList24.AddTransparent(picture);
}

void TImageListDataModule::DataModuleCreate(void* /*Sender*/) {
    ResizeImageListImagesforHighDPI();
}

void TImageListDataModule::ResizeImageListImagesforHighDPI() {
    const int PPI = FPixelsPerInch;
    // At 96 the redraw is skipped and HighDPIImageList stays empty.
    if (PPI == DesignPixelsPerInch) return;

    HighDPIImageList.Clear();
    for (int i = 0; i < ImageList.Count(); ++i)
        HighDPIImageList.Add(ImageList.Image(i), ImageList.Mask(i));

    // At 144 PPI, S is 16 × 144 / 96 = 24; at 120 PPI it is 20.
    const int S = platform::win::MulDiv(SmallSize, PPI, DesignPixelsPerInch);
    ImageList.SetSize(S, S);

    // 120 PPI gives 125 and 144 gives 150, both centred; 192 gives 200, which is stretched.
    const double scale = PPI * 100.0 / DesignPixelsPerInch;
    for (int i = 0; i < HighDPIImageList.Count(); ++i) {
        QImage scaledImage = WhiteBitmap(S, S);
        QImage scaledMask = WhiteBitmap(S, S);
        // Each copied picture is drawn back at its original 16 pixels, once as the image and once
        // as the mask.
        QImage image = WhiteBitmap(SmallSize, SmallSize);
        QImage mask = WhiteBitmap(SmallSize, SmallSize);
        HighDPIImageList.Draw(image, 0, 0, i, TDrawingStyle::dsNormal);
        HighDPIImageList.Draw(mask, 0, 0, i, TDrawingStyle::dsMask);
        if (scale <= 150.0) {
            // Integer division truncates toward zero, as the offset must (-2 at 72 PPI).
            const int offset = (S - SmallSize) / 2;
            DrawBitmap(scaledImage, offset, offset, image);
            DrawBitmap(scaledMask, offset, offset, mask);
        } else {
            StretchDrawBitmap(scaledImage, image);
            StretchDrawBitmap(scaledMask, mask);
        }
        // Added in the copy's order, so each picture keeps its index.
        ImageList.Add(scaledImage, scaledMask);
    }
}

void InitializeImageList() {
    ImageListDataModule = std::make_unique<TImageListDataModule>();
}

void FinalizeImageList() {
    ImageListDataModule.reset();
}

}  // namespace zelvanto
