// The shared image lists of the windows hosted in EA, and the process-wide data module that
// holds them from library load to unload.
#pragma once

#include <memory>

#include "ui/ImgList.h"

namespace zelvanto {

class TImageListDataModule {
  public:
    // Loads the pictures and redraws the 16-pixel list for the primary screen's logical
    // pixels per inch (96 when no screen is there).
    TImageListDataModule();
    // The same for a given resolution.
    explicit TImageListDataModule(int PixelsPerInch);

    TImageList ImageList{16, 16, true};         // 8 pictures; redrawn at creation
    TImageList HighDPIImageList{16, 16, true};  // scratch list of the redraw
    TImageList ImageList24{24, 24, true};       // 33 pictures; never redrawn

    // The creation handler: redraws the 16-pixel list.
    void DataModuleCreate(void* Sender);
    // Redraws `ImageList` for the resolution taken at creation: centred unscaled up to
    // 150 %, stretched above; a resolution of 96 leaves everything as loaded.
    void ResizeImageListImagesforHighDPI();

    int PixelsPerInch() const { return FPixelsPerInch; }

  private:
    void LoadPictures();

    int FPixelsPerInch;
};

// The process-wide data module; created by InitializeImageList at library load, before any
// window, and freed by FinalizeImageList at unload.
extern std::unique_ptr<TImageListDataModule> ImageListDataModule;

void InitializeImageList();
void FinalizeImageList();

// The primary screen's logical pixels per inch as the application reports it now, rounded;
// 96 without a GUI application or screen.
int ScreenPixelsPerInch();

}  // namespace zelvanto
