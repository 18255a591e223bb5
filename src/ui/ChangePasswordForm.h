// The "Change Password" dialog: the user's own password, sent with the current one as
// the request's credentials. The stored password is not changed.
#pragma once

#include "ui/AccountForm.h"

namespace zelvanto {

class TChangePasswordFrm : public TAccountForm {
    Q_OBJECT

  public:
    explicit TChangePasswordFrm(QWidget* owner);

    QLineEdit* UserIdEdit;
    QLineEdit* CurrentPasswordEdit;
    QLineEdit* NewPasswordEdit;
    QLineEdit* NewPasswordEdit2;

    bool ChangePassword();

  protected:
    bool RunRequest() override { return ChangePassword(); }
};

}  // namespace zelvanto
