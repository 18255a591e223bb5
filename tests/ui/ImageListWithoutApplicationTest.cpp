// The image lists at library load in a process that has no GUI application (yet).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/ImageList.h"

namespace zelvanto {
namespace {

// Requires that no QCoreApplication exist in this process; ScreenPixelsPerInch then answers 96, so
// the shared module is built at the design size with an empty scratch list.
TEST(ImageListWithoutApplicationTest, ListsAreMadeAtTheDesignResolution) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
    InitializeImageList();
    ASSERT_NE(ImageListDataModule, nullptr);
    EXPECT_EQ(ImageListDataModule->PixelsPerInch(), 96);
    EXPECT_EQ(ImageListDataModule->ImageList.Count(), 8);
    EXPECT_EQ(ImageListDataModule->ImageList.Width(), 16);
    EXPECT_EQ(ImageListDataModule->HighDPIImageList.Count(), 0);
    EXPECT_EQ(ImageListDataModule->ImageList24.Count(), 33);
    FinalizeImageList();
    EXPECT_EQ(ImageListDataModule, nullptr);
}

// A resolution passed in explicitly is honoured without any screen: at 144 the small list is 24
// wide and the scratch list holds its eight originals.
TEST(ImageListWithoutApplicationTest, RedrawNeedsNoScreen) {
    const TImageListDataModule module(144);
    EXPECT_EQ(module.ImageList.Width(), 24);
    EXPECT_EQ(module.ImageList.Count(), 8);
    EXPECT_EQ(module.HighDPIImageList.Count(), 8);
}

}  // namespace
}  // namespace zelvanto
