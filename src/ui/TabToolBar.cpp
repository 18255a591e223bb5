/*
 * Makes the toolbars of the tabs. NewTabToolBar returns a toolbar subclass that removes its
 * layout's margins when it is built and again after each style change. AddToolBarButton appends
 * 35-pixel square buttons with 24-pixel icons, taken from the image list module only while that
 * module exists.
 */
#include "ui/TabToolBar.h"

#include <QEvent>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>

#include "ui/ImageList.h"

namespace zelvanto {

namespace {

// The toolbar's layout takes its margins from the style, anew at every change of style.
class TTabToolBar : public QToolBar {
  public:
    explicit TTabToolBar(QWidget* Parent) : QToolBar(Parent) {
        setFixedHeight(35);
        DropMargins();
    }

  protected:
    void changeEvent(QEvent* Event) override {
        QToolBar::changeEvent(Event);
        // A style change gives the layout the style's margins again, so they are removed once more
        // after the base handler has run; removing them only in the constructor would not hold.
        if (Event->type() == QEvent::StyleChange) DropMargins();
    }

  private:
    void DropMargins() { layout()->setContentsMargins(0, 0, 0, 0); }
};

}  // namespace

QToolBar* NewTabToolBar(QWidget* Parent) {
    return new TTabToolBar(Parent);
}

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
