#include "ui/ModalForm.h"

#include <QScreen>

#include "service/Settings.h"

namespace zelvanto {

TModalForm::TModalForm(QWidget* owner, const QString& caption) : QDialog(owner) {
    setWindowTitle(caption);
    // Only the system menu and its close icon: no minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

platform::ui::TModalResult TModalForm::ShowModal() {
    FClosing = false;
    FormShow();
    if (FClosing) return platform::ui::mrCancel;
    // Sized once the show handler has filled the dialog: a dialog with a designed size keeps
    // it, the others take the size their contents need.
    if (const QScreen* screen = this->screen()) {
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        move(screen->availableGeometry().center() - rect().center());
    }
    return exec() == QDialog::Accepted ? platform::ui::mrOk : platform::ui::mrCancel;
}

void TModalForm::CloseWithCancel() {
    FClosing = true;
    setResult(QDialog::Rejected);
}

bool LoadConfigurationOrTell(TSettings& settings) {
    try {
        platform::ui::THourglass hourglass;
        settings.LoadAvailableConfigs();
        return true;
    } catch (const std::exception& error) {
        platform::ui::MessageDlg(error.what(), platform::ui::TMsgDlgType::mtInformation,
                                 platform::ui::mbOK);
        return false;
    }
}

}  // namespace zelvanto
