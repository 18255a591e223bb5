/*
 * Builds the Delete User dialog, runs the permission gate when the dialog is shown, and on send
 * posts the typed user id to the delete-user endpoint through the shared account request.
 */
#include "ui/DeleteUserForm.h"

#include <QLineEdit>

#include "service/Settings.h"

namespace zelvanto {

TDeleteUserFrm::TDeleteUserFrm(QWidget* owner) : TAccountForm(owner, "Delete User") {
    UserIdEdit = AddEdit("UserIdEdit", "User id");
    AddButtons();
}

void TDeleteUserFrm::FormShow() {
    PassesGate("DELETE-USER", "DELETE-OWNER-USER",
               "You do not have sufficient permissions to delete a user");
}

bool TDeleteUserFrm::DeleteUser() {
    const TAccountRequest request{
        .Endpoint = "delete-user",
        .Values = {{"userId", UserIdEdit->text().toStdString()}},
        .SuccessText = "User deleted successfully",
        .FailurePrefix = "Error deleting user executing ",
        .Separator = " ",
    };
    // Uses the client with the settings' stored credentials.
    return SendAccountRequest(request, [] { return ZelvantoSettings->GetHttpClient(); });
}

}  // namespace zelvanto
