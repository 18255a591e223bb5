// The "Delete User" dialog.
#pragma once

#include "ui/AccountForm.h"

namespace zelvanto {

class TDeleteUserFrm : public TAccountForm {
    Q_OBJECT

  public:
    explicit TDeleteUserFrm(QWidget* owner);

    QLineEdit* UserIdEdit;

    // An empty user id is sent as it is: the service answers it.
    bool DeleteUser();

  protected:
    void FormShow() override;
    bool RunRequest() override { return DeleteUser(); }
};

}  // namespace zelvanto
