// The pictures of the shared image lists and the about dialog's icon, drawn in code (the
// add-in's own simple glyphs). Each picture is an ARGB image; transparent where alpha is 0.
#pragma once

#include <QImage>

#include <vector>

namespace zelvanto {

// The 8 pictures of 16 by 16 pixels: model, package, attribute, element, method, connector,
// other item, refresh.
std::vector<QImage> SmallPictures();
inline constexpr int SmallPictureCount = 8;

// The 33 pictures of 24 by 24 pixels; among them copy (5), refresh (12), download (23), open
// report (26), increase size (27), decrease size (28), back (29), forward (30), refresh (31)
// and stop (32).
std::vector<QImage> LargePictures();
inline constexpr int LargePictureCount = 33;

// The about dialog's icon, 32 by 32 pixels.
QImage AboutIconPicture();

}  // namespace zelvanto
