// The "Reset Password" dialog: the service mails the user new instructions.
#pragma once

#include "ui/AccountForm.h"

namespace zelvanto {

class TResetPasswordFrm : public TAccountForm {
    Q_OBJECT

  public:
    explicit TResetPasswordFrm(QWidget* owner);

    QLineEdit* UserIdEdit;

    bool ResetPassword();

  protected:
    void FormShow() override;
    bool RunRequest() override { return ResetPassword(); }
};

}  // namespace zelvanto
