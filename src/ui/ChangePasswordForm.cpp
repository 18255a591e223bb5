/*
 * Builds the Change Password dialog. On send, it checks the four fields, then posts only the new
 * password to the change-password endpoint, authenticating with the typed user id and current
 * password rather than the stored credentials.
 */
#include "ui/ChangePasswordForm.h"

#include <QLineEdit>

#include "service/Settings.h"

namespace zelvanto {

TChangePasswordFrm::TChangePasswordFrm(QWidget* owner) : TAccountForm(owner, "Change Password") {
    UserIdEdit = AddEdit("UserIdEdit", "Your user id");
    CurrentPasswordEdit = AddPasswordEdit("CurrentPasswordEdit", "Current password");
    NewPasswordEdit = AddPasswordEdit("NewPasswordEdit", "New password");
    NewPasswordEdit2 = AddPasswordEdit("NewPasswordEdit2", "New password (check)");
    AddButtons();
}

bool TChangePasswordFrm::ChangePassword() {
    if (UserIdEdit->text().isEmpty()) return Refuse("User id cannot be empty");
    if (CurrentPasswordEdit->text().isEmpty()) return Refuse("Current password cannot be empty");
    if (NewPasswordEdit->text().isEmpty()) return Refuse("New password cannot be empty");
    // The comparison is exact, and it runs only after the new password is known to be non-empty.
    if (NewPasswordEdit->text() != NewPasswordEdit2->text())
        return Refuse("Passwords do not match");
    const TAccountRequest request{
        .Endpoint = "change-password",
        .Values = {{"newPassword", NewPasswordEdit->text().toStdString()}},
        .SuccessText = "Password change successful",
        .FailurePrefix = "Error changing password executing ",
        .Separator = " ",
        .HideQuery = true,
        .UnauthorizedText = "Your user id and/or current password are not correct",
    };
    // Kept in locals because the client factory below captures them by reference; the factory must
    // therefore be called before this method returns.
    const std::string userName = UserIdEdit->text().toStdString();
    const std::string password = CurrentPasswordEdit->text().toStdString();
    return SendAccountRequest(request,
                              [&] { return ZelvantoSettings->GetHttpClient(userName, password); });
}

}  // namespace zelvanto
