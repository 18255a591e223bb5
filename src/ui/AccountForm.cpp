/*
 * Builds the frame the account dialogs share and runs the work they have in common. The
 * constructor puts a form layout inside a vertical column. The Add helpers append labelled rows to
 * that form layout, and AddButtons appends the button box to the column below it, so the buttons
 * go in only after the last field. The OK button calls the subclass's RunRequest and accepts only
 * on true. PassesGate and SendAccountRequest hold the configuration and authority check and the
 * POST with its message boxes.
 */
#include "ui/AccountForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/FailedRequest.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "platform/Exception.h"
#include "platform/xml/XmlDocument.h"
#include "service/Settings.h"

namespace zelvanto {

using platform::ui::mbOK;
using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

namespace {

// The text of the document element of an error answer; raises when the body is not XML.
std::string ErrorDocumentText(const platform::http::HttpResponse& response) {
    platform::xml::TXmlDocument document;
    if (!document.Load(response.Body))
        throw platform::Exception("the service answered with HTTP status code " +
                                  std::to_string(response.StatusCode) +
                                  " and a text that is not an XML document");
    // The document element's text is shown unchanged as the service's explanation, in an
    // information box.
    return document.DocumentElement().Text();
}

}  // namespace

TAccountForm::TAccountForm(QWidget* owner, const QString& caption) : TModalForm(owner, caption) {
    auto* column = new QVBoxLayout(this);
    // FFields is kept so that later rows land in the form layout, while AddButtons adds to
    // layout(), the outer column.
    FFields = new QFormLayout;
    column->addLayout(FFields);
}

QLineEdit* TAccountForm::AddEdit(const char* name, const char* label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    FFields->addRow(QString::fromUtf8(label), edit);
    return edit;
}

QLineEdit* TAccountForm::AddPasswordEdit(const char* name, const char* label) {
    QLineEdit* edit = AddEdit(name, label);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet("QLineEdit { lineedit-password-character: 42 }");  // "*"
    return edit;
}

QComboBox* TAccountForm::AddComboBox(const char* name, const char* label) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(false);
    FFields->addRow(QString::fromUtf8(label), box);
    return box;
}

void TAccountForm::AddButtons() {
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    // OK closes only through its request; Cancel closes with Cancel.
    connect(OKButton, &QPushButton::clicked, this, &TAccountForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout()->addWidget(buttons);
}

void TAccountForm::OKButtonClick() {
    // False leaves the dialog open with the user's entries, so they can be corrected after
    // RunRequest's own message box.
    if (RunRequest()) accept();
}

bool TAccountForm::PassesGate(std::string_view authority, std::string_view ownerAuthority,
                              const std::string& refusal) {
    if (!LoadConfigurationOrTell(*ZelvantoSettings)) {
        CloseWithCancel();
        return false;
    }
    // Either authority is enough; the user is refused only when both are missing.
    if (!ZelvantoSettings->HasAuthority(authority) &&
        !ZelvantoSettings->HasAuthority(ownerAuthority)) {
        MessageDlg(refusal, TMsgDlgType::mtInformation, mbOK);
        CloseWithCancel();
        return false;
    }
    return true;
}

bool TAccountForm::Refuse(const std::string& message) {
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    return false;
}

bool TAccountForm::SendAccountRequest(const TAccountRequest& request,
                                      const TClientMaker& makeClient) {
    const std::string url = ServiceAddress(*ZelvantoSettings, request.Endpoint, request.Values);
    // The POST always goes to the full url, but with HideQuery the logged and shown address is
    // built without the values, so a password never reaches the log or a box.
    const std::string shown =
        request.HideQuery ? ServiceAddress(*ZelvantoSettings, request.Endpoint) : url;
    const std::string failure = FailedRequestText(request.FailurePrefix, shown);
    // Staying 0 until an answer arrives lets the handler tell a failure before any answer (no
    // client, no connection) from one after it, such as a body that is not XML.
    int status = 0;  // the answer's, once there is one
    try {
        const platform::http::HttpResponse response = makeClient()->Post(url);
        status = response.StatusCode;
        if (response.StatusCode == 200) {
            MessageDlg(request.SuccessText, TMsgDlgType::mtInformation, mbOK);
            return true;
        }
        // With UnauthorizedText empty, a 401 falls through to the error-document path like any
        // other status that is not 200.
        if (response.StatusCode == 401 && !request.UnauthorizedText.empty()) {
            MessageDlg(request.UnauthorizedText, TMsgDlgType::mtError, mbOK);
            return false;
        }
        MessageDlg(ErrorDocumentText(response), TMsgDlgType::mtInformation, mbOK);
        return false;
    } catch (const std::exception& error) {
        // For a 500 whose body is not XML, status is 500, so the log gets the failure text with
        // the status added, and the box shows the failure, the Separator and the exception's
        // message.
        Log().Error(status == 0 ? failure : WithHttpStatus(failure, status), error);
        MessageDlg(failure + request.Separator + error.what(), TMsgDlgType::mtError, mbOK);
        return false;
    }
}

}  // namespace zelvanto
