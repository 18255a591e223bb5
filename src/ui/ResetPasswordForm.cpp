/*
 * Resets a user's password through a "reset-password" account request built from the user id
 * field.
 */
#include "ui/ResetPasswordForm.h"

#include <QLineEdit>

#include "service/Settings.h"

namespace zelvanto {

TResetPasswordFrm::TResetPasswordFrm(QWidget* owner) : TAccountForm(owner, "Reset Password") {
    UserIdEdit = AddEdit("UserIdEdit", "User id");
    AddButtons();
}

void TResetPasswordFrm::FormShow() {
    // FormShow checks the two permission codes, with this refusal text when neither is granted.
    PassesGate("RESET-PASSWORD", "RESET-OWNER-PASSWORD",
               "You do not have sufficient permissions to reset a user's password");
}

bool TResetPasswordFrm::ResetPassword() {
    // An empty user id is refused before any request is sent.
    if (UserIdEdit->text().isEmpty()) return Refuse("User Id cannot be empty");
    const TAccountRequest request{
        .Endpoint = "reset-password",
        .Values = {{"userId", UserIdEdit->text().toStdString()}},
        .SuccessText =
            "Password reset successful. The user will receive an e-mail with instructions.",
        .FailurePrefix = "Error resetting password executing ",
        .Separator = ": ",
    };
    // The HTTP client is passed as a function that fetches it from the global settings.
    return SendAccountRequest(request, [] { return ZelvantoSettings->GetHttpClient(); });
}

}  // namespace zelvanto
