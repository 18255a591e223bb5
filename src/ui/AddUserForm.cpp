/*
 * Builds the Add User dialog's fields on the account form and installs a key filter on the user id
 * field. When the dialog is shown, it passes the permission gate, fetches the owners list from the
 * service as XML, preselects the settings' owner and offers roles according to the user's
 * authority. Sending checks the three text fields, then posts the five values to the add-user
 * endpoint through the shared account request. The key filter refuses any typed character other
 * than an ASCII letter, digit, underscore or backspace, and shows a message instead.
 */
#include "ui/AddUserForm.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "base/FailedRequest.h"
#include "base/Logger.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/xml/XmlDocument.h"
#include "service/Settings.h"

namespace zelvanto {

using platform::ui::mbOK;
using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

namespace {

// Shown each time the user id filter discards a key press.
constexpr const char* UserIdCharactersText =
    "In a user id only normal letters, numbers and underscores are allowed (a-z, A-Z, 0-9, _)";

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}
std::string TextOf(const QComboBox* box) {
    return box->currentText().toStdString();
}

// Keys that move the focus or press a dialog's buttons, and Delete, which types no character
// (Qt gives it the text DEL): they behave as in any other field.
bool IsNavigationOrDialogKey(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            return true;
        default:
            return false;
    }
}

// The character a key press types: its text, or for Ctrl with a letter the control
// character it stands for (the clipboard shortcuts); 0 for keys that type nothing.
char32_t TypedCharacter(const QKeyEvent& key) {
    // Delete's text is the DEL character, which AllowedInUserId would refuse, so these keys return
    // 0 and pass through unfiltered.
    if (IsNavigationOrDialogKey(key.key())) return 0;
    // The letter's offset plus one gives the control character: Ctrl+C gives 3, and Ctrl+H gives
    // 8, the backspace.
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return static_cast<char32_t>(key.key() - Qt::Key_A + 1);
    // Only the first code point of the text is checked; toUcs4 gives a character outside the basic
    // plane as one value rather than two surrogate halves.
    if (!key.text().isEmpty()) return key.text().toUcs4().value(0);
    return 0;
}

// The ranges are ASCII only, so an accented letter such as é is refused like any other symbol.
bool AllowedInUserId(char32_t c) {
    return c == U'\b' || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= U'0' && c <= U'9') || c == U'_';
}

}  // namespace

TAddUserFrm::TAddUserFrm(QWidget* owner) : TAccountForm(owner, "Add User") {
    UserIdEdit = AddEdit("UserIdEdit", "User id");
    OwnerComboBox = AddComboBox("OwnerComboBox", "Owner");
    UserNameEdit = AddEdit("UserNameEdit", "User name");
    UserEMailEdit = AddEdit("UserEMailEdit", "User email");
    AuthorizationComboBox = AddComboBox("AuthorizationComboBox", "Authorization");
    AddButtons();
    UserIdEdit->installEventFilter(this);
}

void TAddUserFrm::FormShow() {
    // On refusal, nothing is loaded and both lists stay as they are.
    if (!PassesGate("ADD-USER", "ADD-OWNER-USER",
                    "You do not have sufficient permissions to add a new user"))
        return;
    LoadData();
    // Must run after LoadData, because it searches the items LoadData added; an empty or unmatched
    // owner keeps the first item LoadData selected.
    SelectOwner(ZelvantoSettings->Owner());
    FillAuthorizations();
}

void TAddUserFrm::SelectOwner(const std::string& owner) {
    if (owner.empty()) return;
    for (int i = 0; i < OwnerComboBox->count(); ++i) {
        // The first matching item is selected and the search stops, so a duplicate owner name
        // further down is never chosen.
        if (platform::SameText(OwnerComboBox->itemText(i).toStdString(), owner)) {
            OwnerComboBox->setCurrentIndex(i);
            return;
        }
    }
}

void TAddUserFrm::FillAuthorizations() {
    // Cleared first so the list holds exactly these items each time it is filled.
    AuthorizationComboBox->clear();
    AuthorizationComboBox->addItem("baseuser");
    // Without that authority, baseuser is the only choice; with it, baseuser still stays at index
    // 0 and is selected by default.
    if (ZelvantoSettings->HasAuthority("ADD-USER")) {
        AuthorizationComboBox->addItem("administrator");
        AuthorizationComboBox->addItem("superuser");
    }
    AuthorizationComboBox->setCurrentIndex(0);
}

void TAddUserFrm::LoadData() {
    const std::string url = ServiceAddress(*ZelvantoSettings, "owners");
    // Built before the try so that the status path and the exception path report with the same
    // prefix and URL.
    const std::string failure = FailedRequestText("Error getting owners list executing ", url);
    try {
        auto client = ZelvantoSettings->GetHttpClient();
        client->SetUserAgent(std::string(platform::http::HttpClient::DefaultUserAgent));
        const platform::http::HttpResponse response = client->Get(url);
        // Any status other than 200, including other 2xx codes, is logged, shown and ends the load
        // with the list unchanged.
        if (response.StatusCode != 200) {
            const std::string message =
                WithHttpStatus(failure, response.StatusCode, THttpStatusForm::ShortInParentheses);
            Log().Error(message);
            MessageDlg(message, TMsgDlgType::mtError, mbOK);
            return;
        }
        platform::xml::TXmlDocument document;
        // Thrown so the catch below reports an unreadable body like a transport error.
        if (!document.Load(response.Body))
            throw platform::Exception("the owners list is not an XML document");
        // Each child node the node() expression selects under the root element adds one item with
        // that node's text.
        for (const auto& owner : document.DocumentElement().SelectNodes("node()"))
            OwnerComboBox->addItem(QString::fromStdString(owner.Text()));
        if (OwnerComboBox->count() > 0) OwnerComboBox->setCurrentIndex(0);
    } catch (const std::exception& error) {
        Log().Error(failure + ": " + error.what(), error);
        MessageDlg(failure + ": " + error.what(), TMsgDlgType::mtError, mbOK);
    }
}

bool TAddUserFrm::AddUser() {
    // The first empty field's message is the only one shown; the owner and authorization boxes are
    // not checked and are sent as their current text.
    if (UserIdEdit->text().isEmpty()) return Refuse("User id cannot be empty");
    if (UserNameEdit->text().isEmpty()) return Refuse("User name cannot be empty");
    if (UserEMailEdit->text().isEmpty()) return Refuse("User email cannot be empty");
    const TAccountRequest request{
        .Endpoint = "add-user",
        .Values = {{"userId", TextOf(UserIdEdit)},
                   {"owner", TextOf(OwnerComboBox)},
                   {"userName", TextOf(UserNameEdit)},
                   {"email", TextOf(UserEMailEdit)},
                   {"authorization", TextOf(AuthorizationComboBox)}},
        .SuccessText =
            "User added successfully.\r\nThe user will receive an e-mail with instructions.",
        .FailurePrefix = "Error adding user executing ",
        .Separator = " ",
    };
    // The client comes from the settings' stored credentials, fetched when the request is sent.
    return SendAccountRequest(request, [] { return ZelvantoSettings->GetHttpClient(); });
}

// Only key presses on the user id field are intercepted; every other event goes to the base
// filter.
bool TAddUserFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == UserIdEdit && event->type() == QEvent::KeyPress)
        return UserIdEditKeyPress(static_cast<const QKeyEvent&>(*event));
    return TAccountForm::eventFilter(watched, event);
}

bool TAddUserFrm::UserIdEditKeyPress(const QKeyEvent& key) {
    const char32_t typed = TypedCharacter(key);
    // Returning true consumes the event, so the refused character never reaches the line edit.
    if (typed == 0 || AllowedInUserId(typed)) return false;
    MessageDlg(UserIdCharactersText, TMsgDlgType::mtInformation, mbOK);
    return true;
}

}  // namespace zelvanto
