// The toolbar buttons of the tabs hosted in EA: 35 by 35 pixels, each with its hint and a
// picture of the 24-pixel image list.
#pragma once

#include <QString>

class QToolBar;
class QToolButton;

namespace zelvanto {

// Appends a button with `Hint` and picture `ImageIndex` of the 24-pixel list (no picture
// while the image lists do not exist) to `ToolBar`, which owns it.
QToolButton* AddToolBarButton(QToolBar& ToolBar, const QString& Hint, int ImageIndex);

}  // namespace zelvanto
