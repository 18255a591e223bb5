// The "Add User" dialog: adds a user of an owner with one of the roles the user may grant.
#pragma once

#include "ui/AccountForm.h"

namespace zelvanto {

class TAddUserFrm : public TAccountForm {
    Q_OBJECT

  public:
    explicit TAddUserFrm(QWidget* owner);

    QLineEdit* UserIdEdit;
    QComboBox* OwnerComboBox;
    QLineEdit* UserNameEdit;
    QLineEdit* UserEMailEdit;
    QComboBox* AuthorizationComboBox;

    // Fills the owners list from the service; a failure leaves it empty and is shown.
    void LoadData();
    bool AddUser();

  protected:
    void FormShow() override;
    bool RunRequest() override { return AddUser(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The user id's key filter: true when the typed key is discarded.
    bool UserIdEditKeyPress(const class QKeyEvent& key);
    void FillAuthorizations();
    void SelectOwner(const std::string& owner);
};

}  // namespace zelvanto
