// The modal about dialog: the add-in's name, its version and a link to the product's page.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "platform/win/Version.h"

namespace zelvanto {

// The address that the link shows and opens.
std::string ProductPageUrl();

class TAboutFrm : public QDialog {
    Q_OBJECT

  public:
    // `Module` is the module whose version the dialog shows; null is the add-in's own. The
    // dialog frees itself when it is closed.
    explicit TAboutFrm(QWidget* AOwner, platform::win::HMODULE Module = nullptr);

    // Creates the dialog owned by `AOwner` and shows it modally; it is gone afterwards.
    static int Execute(QWidget* AOwner, platform::win::HMODULE Module = nullptr);

    QLabel Label1;
    QLabel Label2;
    QLabel VersionLabel;
    QLabel LinkLabel1;
    QPushButton OKButton;

    void FormShow();
    void FormClose(QCloseEvent& Event);
    void OKButtonClick();
    void LinkLabel1Click(const QString& Link);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void PlaceOKButton();
    void CentreOnScreen();

    platform::win::HMODULE FModule;
};

}  // namespace zelvanto
