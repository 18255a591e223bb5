#include "ui/TabToolBar.h"

#include <QToolBar>
#include <QToolButton>

#include "ui/ImageList.h"

namespace zelvanto {

QToolButton* AddToolBarButton(QToolBar& ToolBar, const QString& Hint, int ImageIndex) {
    auto* button = new QToolButton(&ToolBar);
    button->setToolTip(Hint);
    button->setFixedSize(35, 35);
    button->setIconSize(QSize(24, 24));
    if (ImageListDataModule) button->setIcon(ImageListDataModule->ImageList24.Icon(ImageIndex));
    ToolBar.addWidget(button);
    return button;
}

}  // namespace zelvanto
