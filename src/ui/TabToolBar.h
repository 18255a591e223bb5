// The toolbars of the tabs hosted in EA: 35 pixels high, holding buttons of 35 by 35 pixels,
// each with its hint and a picture of the 24-pixel image list.
#pragma once

#include <QString>

class QToolBar;
class QToolButton;
class QWidget;

namespace zelvanto {

// A toolbar 35 pixels high without the style's margins around its items, so that its buttons,
// and the frames drawn around them, show whole. `Parent` owns it.
QToolBar* NewTabToolBar(QWidget* Parent);

// Appends a button with `Hint` and picture `ImageIndex` of the 24-pixel list (no picture
// while the image lists do not exist) to `ToolBar`, which owns it.
QToolButton* AddToolBarButton(QToolBar& ToolBar, const QString& Hint, int ImageIndex);

}  // namespace zelvanto
