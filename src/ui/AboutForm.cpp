/*
 * Builds and runs the modal About dialog. The constructor lays out fixed-position Tahoma labels, a
 * rich-text link and an OK button. Execute shows the dialog modally, and each show the program
 * causes centres it and fills in the module's version. Closing deletes the dialog, the link opens
 * through the shell, and resizing keeps the OK button pinned to the bottom right.
 */
#include "ui/AboutForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "BuildSettings.h"
#include "base/Utils.h"
#include "platform/win/Shell.h"
#include "ui/ImageListPictures.h"

namespace zelvanto {

namespace {

constexpr int ClientWidth = 270;
constexpr int ClientHeight = 216;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonMargin = 12;

// Sized in pixels rather than points, so text height stays in step with the pixel geometry the
// labels are given.
QFont Tahoma(int pixelSize) {
    QFont font("Tahoma");
    font.setPixelSize(pixelSize);
    return font;
}

void SetUpLabel(QLabel& label, const QString& text, int pixelSize, const QRect& geometry) {
    label.setText(text);
    label.setFont(Tahoma(pixelSize));
    label.setGeometry(geometry);
}

}  // namespace

std::string ProductPageUrl() {
    return build::ProductPageUrl;
}

TAboutFrm::TAboutFrm(QWidget* AOwner, platform::win::HMODULE Module)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label1(this),
      Label2(this),
      VersionLabel(this),
      LinkLabel1(this),
      OKButton(this),
      FModule(Module) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("About");
    setWindowIcon(QIcon(QPixmap::fromImage(AboutIconPicture())));
    resize(ClientWidth, ClientHeight);

    SetUpLabel(Label1, "Zelvanto SaaS Addin", 20, QRect(16, 16, 238, 28));
    // Two lines, so the text fits whichever font stands in for Tahoma.
    SetUpLabel(Label2, "Publishes EA models to Zelvanto SaaS", 15, QRect(16, 50, 238, 40));
    Label2.setWordWrap(true);
    SetUpLabel(VersionLabel, "Version", 15, QRect(16, 96, 238, 22));

    // The URL is HTML-escaped because it goes inside an href attribute of rich text. With external
    // links off, a click emits linkActivated, and LinkLabel1Click opens the link through the shell
    // instead of Qt.
    const QString url = QString::fromStdString(ProductPageUrl()).toHtmlEscaped();
    LinkLabel1.setTextFormat(Qt::RichText);
    LinkLabel1.setText("<a href=\"" + url + "\">Zelvanto Homepage</a>");
    LinkLabel1.setOpenExternalLinks(false);
    LinkLabel1.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LinkLabel1.setGeometry(16, 130, 238, 22);
    connect(&LinkLabel1, &QLabel::linkActivated, this, &TAboutFrm::LinkLabel1Click);

    OKButton.setText("OK");
    OKButton.setDefault(true);
    OKButton.setAutoDefault(true);
    connect(&OKButton, &QPushButton::clicked, this, &TAboutFrm::OKButtonClick);
    PlaceOKButton();
}

int TAboutFrm::Execute(QWidget* AOwner, platform::win::HMODULE Module) {
    // Owned by `AOwner` and by itself: it deletes itself when closed.
    QPointer<TAboutFrm> dialog = new TAboutFrm(AOwner, Module);
    // exec blocks until the dialog ends and returns its result code, which is QDialog::Accepted
    // when OK is clicked.
    return dialog->exec();
}

void TAboutFrm::FormShow() {
    // Parts start at 0 so the label shows defined numbers even if GetModuleVersion sets none; with
    // 2, 1, 0 and 15 the label reads Version: 2.1.0.15.
    int major = 0, minor = 0, release = 0, build = 0;
    GetModuleVersion(FModule, major, minor, release, build);
    VersionLabel.setText(
        QString("Version: %1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build));
}

void TAboutFrm::FormClose(QCloseEvent& Event) {
    // Close action "free": the dialog is deleted once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    Event.accept();
}

void TAboutFrm::OKButtonClick() {
    // The button's modal result: the dialog ends with OK.
    done(QDialog::Accepted);
}

void TAboutFrm::LinkLabel1Click(const QString& Link) {
    platform::win::ShellExecute("Open", Link.toStdString());
}

void TAboutFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example restoring a minimised window.
    // Only a show caused by the program recentres the dialog and rereads the version.
    if (event->spontaneous()) return;
    CentreOnScreen();
    FormShow();
}

void TAboutFrm::closeEvent(QCloseEvent* event) {
    FormClose(*event);
    QDialog::closeEvent(event);
}

void TAboutFrm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceOKButton();
}

// Anchored to the bottom right corner.
void TAboutFrm::PlaceOKButton() {
    // With the 270 by 216 client area this gives x = 270 - 12 - 75 = 183 and y = 216 - 12 - 25 =
    // 179.
    OKButton.setGeometry(width() - ButtonMargin - ButtonWidth,
                         height() - ButtonMargin - ButtonHeight, ButtonWidth, ButtonHeight);
}

void TAboutFrm::CentreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame geometry includes the title bar, so the whole window is centred within the
    // screen's available area, not just its client area.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

}  // namespace zelvanto
