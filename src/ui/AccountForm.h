// The frame that the account dialogs share: labelled fields in a column, an "OK" button
// (the default, which closes the dialog only when its request succeeds) and a "Cancel"
// button, centred on the screen. It also holds what the dialogs do alike: the authority
// gate on showing and the account request itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/HttpClient.h"
#include "platform/ui/UserInterface.h"
#include "service/ServiceAddress.h"
#include "ui/ModalForm.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace zelvanto {

// One account request: where it goes, what it sends and how its outcome reads.
struct TAccountRequest {
    std::string Endpoint;  // "add-user"
    TQuery Values;         // query names and values, in order, URL-encoded
    std::string SuccessText;
    std::string FailurePrefix;  // before the address in the log and the error box
    std::string Separator;      // between the failure text and the failure's message
    // Leave the query out of the address that is logged and shown (it carries a password).
    bool HideQuery = false;
    // Shown in an error box for an answer 401, when set; otherwise 401 is any other status.
    std::string UnauthorizedText = {};
};

class TAccountForm : public TModalForm {
    Q_OBJECT

  public:
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

  protected:
    TAccountForm(QWidget* owner, const QString& caption);

    QLineEdit* AddEdit(const char* name, const char* label);
    QLineEdit* AddPasswordEdit(const char* name, const char* label);
    QComboBox* AddComboBox(const char* name, const char* label);
    // Adds the buttons under the fields; call once all fields are there.
    void AddButtons();

    // The OK button's work: true closes the dialog with OK.
    virtual bool RunRequest() = 0;

    // Reloads the service configuration under the hourglass and checks that the user holds
    // one of the two authorities. When not (or when the load fails) it tells the user why,
    // closes the dialog with Cancel and answers false.
    bool PassesGate(std::string_view authority, std::string_view ownerAuthority,
                    const std::string& refusal);
    // Sends the request with a new client from `makeClient` and tells the user its outcome;
    // true on status 200. A client that cannot be made is a failed request like any other.
    using TClientMaker = std::function<std::unique_ptr<platform::http::HttpClient>()>;
    static bool SendAccountRequest(const TAccountRequest& request, const TClientMaker& makeClient);
    // An error box with OK; answers false, so that a field check can return it.
    static bool Refuse(const std::string& message);

  private:
    void OKButtonClick();

    QFormLayout* FFields = nullptr;
};

}  // namespace zelvanto
