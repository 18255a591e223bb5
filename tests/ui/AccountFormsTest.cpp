// The account dialogs against the reference service: what each sends, what the user sees,
// and when the dialog closes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "base/Logger.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "service/Settings.h"
#include "support/DialogTesting.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ServiceDialogTest.h"
#include "ui/AddUserForm.h"
#include "ui/ChangePasswordForm.h"
#include "ui/DeleteUserForm.h"
#include "ui/ResetPasswordForm.h"

namespace zelvanto {
namespace {

using platform::ui::TMsgDlgType;
using platform::ui::TScriptedUserInterface;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

class AccountFormsTest : public testing::TServiceDialogTest<> {
  protected:
    // Replaces the scenario's authorities, so the configuration the dialogs load grants only
    // these.
    void GrantOnly(std::vector<std::string> authorities) {
        Change([&](refservice::Scenario& s) { s.Authorities = std::move(authorities); });
    }

    // The account requests the service received (the configuration and owners left out).
    std::vector<refservice::LoggedRequest> AccountRequests() const {
        // The method alone selects: every POST the service logged counts, in the order received.
        std::vector<refservice::LoggedRequest> found;
        for (auto& request : Service.Log().Requests())
            if (request.Method == "POST") found.push_back(request);
        return found;
    }
    // No separator is added, so expected messages hold the service URL with the endpoint appended
    // directly.
    std::string Address(const std::string& endpoint) const {
        return Service.ServiceUrl() + endpoint;
    }
    static std::string ReadLog() { return testing::ReadWholeFile(LogFilePath()); }
};

TEST_F(AccountFormsTest, AddUserSendsEveryFieldEncodedAndClosesWithOk) {
    GrantOnly({"ADD-USER"});
    Change([](refservice::Scenario& s) { s.Owners = {"Gemeente Zuidwest", "TESSIVAR"}; });
    TAddUserFrm form(nullptr);
    // ShowWith runs the callback while the dialog is shown and answers the dialog's modal result.
    const auto result = ShowWith(form, [&] {
        EXPECT_THAT(Items(form.OwnerComboBox), ElementsAre("Gemeente Zuidwest", "TESSIVAR"));
        // The configuration's owner "Tessivar" is chosen, whatever its case.
        EXPECT_EQ(form.OwnerComboBox->currentText(), "TESSIVAR");
        EXPECT_THAT(Items(form.AuthorizationComboBox),
                    ElementsAre("baseuser", "administrator", "superuser"));
        EXPECT_EQ(form.AuthorizationComboBox->currentText(), "baseuser");
        form.UserIdEdit->setText("jan_2");
        // The user name mixes a blank, a plus, an ampersand, a slash and a non-ASCII character
        // given as two UTF-8 bytes, so the query shows each encoding: the blank as +, the reserved
        // signs and both bytes as percent escapes.
        form.UserNameEdit->setText(QString::fromUtf8("a b+c&d/\xC3\xA9"));
        // The tilde is escaped as %7E while the @ is left as it is.
        form.UserEMailEdit->setText("jan~x@example.org");
        form.AuthorizationComboBox->setCurrentIndex(2);
        form.OKButton->click();
    });
    EXPECT_EQ(result, platform::ui::mrOk);
    const auto requests = AccountRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Every field travels in the query, in the order userId, owner, userName, email,
    // authorization, and the body stays empty.
    EXPECT_EQ(requests[0].Path, "/zelvanto-executor/add-user");
    EXPECT_EQ(requests[0].Query,
              "userId=jan_2&owner=TESSIVAR&userName=a+b%2Bc%26d%2F%C3%A9&email=jan%7Ex@example.org"
              "&authorization=superuser");
    EXPECT_EQ(requests[0].BodySize, 0u);
    EXPECT_EQ(UI->MessageTexts().back(),
              "User added successfully.\r\nThe user will receive an e-mail with instructions.");
}

TEST_F(AccountFormsTest, OwnerAdministratorMayGrantOnlyTheBaseRole) {
    // Given in lower case, the owner authority is still recognised: the form opens without a
    // refusal and offers only baseuser.
    GrantOnly({"add-owner-user"});
    TAddUserFrm form(nullptr);
    ShowWith(form,
             [&] { EXPECT_THAT(Items(form.AuthorizationComboBox), ElementsAre("baseuser")); });
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

// One gated dialog: a factory for a fresh instance, the authorities any one of which lets it open,
// and the refusal text shown otherwise.
struct GateCase {
    const char* name;
    std::function<std::unique_ptr<TAccountForm>()> make;
    std::vector<std::string> enough;
    const char* refusal;
};

TEST_F(AccountFormsTest, GatesCloseTheDialogUnlessTheUserHoldsOneOfTheirAuthorities) {
    const GateCase cases[] = {
        {"add user",
         [] { return std::make_unique<TAddUserFrm>(nullptr); },
         {"ADD-USER", "ADD-OWNER-USER"},
         "You do not have sufficient permissions to add a new user"},
        {"delete user",
         [] { return std::make_unique<TDeleteUserFrm>(nullptr); },
         {"DELETE-USER", "DELETE-OWNER-USER"},
         "You do not have sufficient permissions to delete a user"},
        {"reset password",
         [] { return std::make_unique<TResetPasswordFrm>(nullptr); },
         {"RESET-PASSWORD", "RESET-OWNER-PASSWORD"},
         "You do not have sufficient permissions to reset a user's password"},
    };
    for (const auto& c : cases) {
        // An authority unrelated to the three gates, so each dialog must refuse.
        GrantOnly({"JOB-LIST-OWNER"});
        const auto before = UI->Messages().size();
        // A fresh dialog for each run, since a refused one has already closed itself.
        auto refused = c.make();
        bool sawFields = false;
        // The refusal comes before the dialog becomes visible, so the callback sees it hidden and
        // the result is mrCancel.
        EXPECT_EQ(ShowWith(*refused, [&] { sawFields = refused->isVisible(); }),
                  platform::ui::mrCancel)
            << c.name;
        EXPECT_FALSE(sawFields) << c.name << ": the dialog stayed open for input";
        ASSERT_EQ(UI->Messages().size(), before + 1) << c.name;
        EXPECT_EQ(UI->Messages().back().text, c.refusal);
        EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtInformation);
        // Each authority on its own must be enough to open the dialog.
        for (const auto& authority : c.enough) {
            GrantOnly({authority});
            auto allowed = c.make();
            bool open = false;
            ShowWith(*allowed, [&] { open = allowed->isVisible(); });
            EXPECT_TRUE(open) << c.name << " with " << authority;
        }
        // Every busy indicator raised while loading has been lowered again, whether the dialog
        // opened or was refused.
        EXPECT_EQ(UI->BusyDepth(), 0);
    }
    EXPECT_THAT(AccountRequests(), IsEmpty());
}

TEST_F(AccountFormsTest, FailedConfigurationLoadShowsItsOwnMessageAndCloses) {
    // A wrong stored password makes the configuration load fail before the dialog shows, so the
    // only message is the service's authentication text as an information box.
    ZelvantoSettings->SetPassword("wrong");
    TDeleteUserFrm form(nullptr);
    EXPECT_EQ(ShowWith(form, nullptr), platform::ui::mrCancel);
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtInformation);
    EXPECT_THAT(UI->Messages()[0].text, HasSubstr("Invalid username and/or password"));
    EXPECT_EQ(UI->BusyDepth(), 0);
}

TEST_F(AccountFormsTest, EmptyFieldsAreRefusedInOrderAndNothingIsSent) {
    TAddUserFrm addUser(nullptr);
    // With every field empty the first check, on the user id, refuses; each later call fills one
    // more field so the next check in order is reached.
    EXPECT_FALSE(addUser.AddUser());
    addUser.UserIdEdit->setText("x");
    EXPECT_FALSE(addUser.AddUser());
    // So the third refusal is about the e-mail, not the name.
    addUser.UserNameEdit->setText(" ");  // a blank is not empty
    EXPECT_FALSE(addUser.AddUser());

    TChangePasswordFrm change(nullptr);
    EXPECT_FALSE(change.ChangePassword());
    change.UserIdEdit->setText("user");
    EXPECT_FALSE(change.ChangePassword());
    change.CurrentPasswordEdit->setText("secret");
    EXPECT_FALSE(change.ChangePassword());
    // The two new passwords differ only in case, which already counts as a mismatch.
    change.NewPasswordEdit->setText("Neu");
    change.NewPasswordEdit2->setText("neu");
    EXPECT_FALSE(change.ChangePassword());

    TResetPasswordFrm reset(nullptr);
    // The reset form's own text spells "User Id" with a capital I, as the expected list shows.
    EXPECT_FALSE(reset.ResetPassword());

    EXPECT_THAT(UI->MessageTexts(),
                ElementsAre("User id cannot be empty", "User name cannot be empty",
                            "User email cannot be empty", "User id cannot be empty",
                            "Current password cannot be empty", "New password cannot be empty",
                            "Passwords do not match", "User Id cannot be empty"));
    // Every local refusal is an error box, unlike the gate refusals, which are information boxes.
    for (const auto& message : UI->Messages()) EXPECT_EQ(message.type, TMsgDlgType::mtError);
    EXPECT_THAT(AccountRequests(), IsEmpty());
}

TEST_F(AccountFormsTest, MismatchedNewPasswordsKeepTheDialogOpen) {
    TChangePasswordFrm form(nullptr);
    bool stillOpen = false;
    ShowWith(form, [&] {
        form.UserIdEdit->setText("user");
        form.CurrentPasswordEdit->setText("secret");
        form.NewPasswordEdit->setText("one");
        form.NewPasswordEdit2->setText("two");
        form.OKButton->click();
        // Read inside the callback, right after the click, while the modal run is still going.
        stillOpen = form.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    // The new password field masks its input.
    EXPECT_EQ(form.NewPasswordEdit->echoMode(), QLineEdit::Password);
}

TEST_F(AccountFormsTest, DeleteUserWithAnEmptyIdStillAsksTheService) {
    GrantOnly({"DELETE-USER"});
    TDeleteUserFrm form(nullptr);
    // OK with an empty id is not refused locally: the request goes out with an empty userId and
    // the service's answer is shown.
    ShowWith(form, [&] { form.OKButton->click(); });
    const auto requests = AccountRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/zelvanto-executor/delete-user");
    EXPECT_EQ(requests[0].Query, "userId=");
    // The service's own refusal, as an information box; nothing in the log.
    EXPECT_EQ(UI->Messages().back().text, "User  does not exist");
    EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtInformation);
    // The service's refusal is shown but not written to the log file.
    EXPECT_THAT(ReadLog(), Not(HasSubstr("delete-user")));
}

TEST_F(AccountFormsTest, ChangePasswordUsesTheEnteredCredentials) {
    TChangePasswordFrm form(nullptr);
    form.UserIdEdit->setText("user");
    form.CurrentPasswordEdit->setText("secret");
    // The blank becomes + and the two UTF-8 bytes become percent escapes in the query.
    form.NewPasswordEdit->setText("n\xC3\xAAw pass");
    form.NewPasswordEdit2->setText(form.NewPasswordEdit->text());
    // Set after the fields are filled: the request must use the entered user and current password,
    // and the stored password must stay as it was.
    ZelvantoSettings->SetPassword("stored-but-not-used");
    EXPECT_TRUE(form.ChangePassword());
    const auto requests = AccountRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query, "newPassword=n%C3%AAw+pass");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
    EXPECT_EQ(UI->MessageTexts().back(), "Password change successful");
    EXPECT_EQ(ZelvantoSettings->Password(), "stored-but-not-used");
}

TEST_F(AccountFormsTest, WrongCurrentPasswordGetsItsOwnText) {
    TChangePasswordFrm form(nullptr);
    form.UserIdEdit->setText("user");
    form.CurrentPasswordEdit->setText("not-it");
    form.NewPasswordEdit->setText("new");
    form.NewPasswordEdit2->setText("new");
    EXPECT_FALSE(form.ChangePassword());
    // A wrong current password gets a text of its own, as an error box, instead of the generic
    // request failure.
    EXPECT_EQ(UI->Messages().back().text, "Your user id and/or current password are not correct");
    EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtError);
}

TEST_F(AccountFormsTest, FailedChangeNeverShowsOrLogsTheNewPassword) {
    Service.Stop();  // nothing listens: the request itself fails
    TChangePasswordFrm form(nullptr);
    form.UserIdEdit->setText("user");
    form.CurrentPasswordEdit->setText("secret");
    form.NewPasswordEdit->setText("TopSecret1");
    form.NewPasswordEdit2->setText("TopSecret1");
    EXPECT_FALSE(form.ChangePassword());
    // The message names the endpoint without its query, so the new password appears neither on
    // screen nor in the log.
    const std::string expected =
        "Error changing password executing \"" + Address("change-password") + "\"";
    const auto shown = UI->Messages().back();
    EXPECT_EQ(shown.type, TMsgDlgType::mtError);
    // A blank follows the quoted address, then the failure's own text.
    EXPECT_THAT(shown.text, ::testing::StartsWith(expected + " "));
    EXPECT_THAT(shown.text, Not(HasSubstr("TopSecret1")));
    EXPECT_THAT(ReadLog(), HasSubstr(expected));
    EXPECT_THAT(ReadLog(), Not(HasSubstr("TopSecret1")));
}

TEST_F(AccountFormsTest, AnswerThatIsNotXmlIsAFailedRequest) {
    // Status 500 with a body that cannot be read as XML.
    Change([](refservice::Scenario& s) {
        s.Faults["reset-password"].Status = 500;
        s.Faults["reset-password"].MalformedBody = true;
    });
    TResetPasswordFrm form(nullptr);
    form.UserIdEdit->setText("user");
    EXPECT_FALSE(form.ResetPassword());
    const std::string failure =
        "Error resetting password executing \"" + Address("reset-password?userId=user") + "\"";
    EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtError);
    EXPECT_THAT(UI->Messages().back().text, ::testing::StartsWith(failure + ": "));
    EXPECT_THAT(UI->Messages().back().text, HasSubstr("500"));
    // the log's record holds no exception text: it names the answer's status itself
    EXPECT_THAT(ReadLog(), HasSubstr(failure + " (HTTP status code: 500)\r\n"));
}

TEST_F(AccountFormsTest, ResetOfAKnownUserSucceeds) {
    TResetPasswordFrm form(nullptr);
    form.UserIdEdit->setText("user");
    EXPECT_TRUE(form.ResetPassword());
    EXPECT_EQ(UI->MessageTexts().back(),
              "Password reset successful. The user will receive an e-mail with instructions.");
}

TEST_F(AccountFormsTest, OwnersListFailureIsShownAndLeavesTheListEmpty) {
    // Only the owners request fails; the dialog still opens, with an empty owner list and exactly
    // one error message, also written to the log.
    Change([](refservice::Scenario& s) { s.Faults["owners"].Status = 500; });
    TAddUserFrm form(nullptr);
    bool open = false;
    ShowWith(form, [&] { open = form.isVisible(); });
    EXPECT_TRUE(open);
    EXPECT_EQ(form.OwnerComboBox->count(), 0);
    const std::string message =
        "Error getting owners list executing \"" + Address("owners") + "\" (code: 500)";
    EXPECT_EQ(UI->MessageTexts(), std::vector<std::string>{message});
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_THAT(ReadLog(), HasSubstr(message));
    const auto owners = Service.Log().Requests();
    // The last logged request is the owners call, sent with the HTTP client's default user agent.
    EXPECT_EQ(owners.back().Header("User-Agent"), platform::http::HttpClient::DefaultUserAgent);
}

TEST_F(AccountFormsTest, UserIdTakesOnlyLettersDigitsAndUnderscores) {
    TAddUserFrm form(nullptr);
    form.show();
    // Letters, digits and underscore pass the filter without a message.
    QTest::keyClicks(form.UserIdEdit, "ab_9");
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
    // Minus, space and the Ctrl+V paste each bring one filter message and leave the text
    // unchanged; backspace is not filtered and removes the 9, leaving "ab_".
    QTest::keyClicks(form.UserIdEdit, "-");
    QTest::keyClick(form.UserIdEdit, Qt::Key_Space);
    QTest::keyClick(form.UserIdEdit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(form.UserIdEdit, Qt::Key_Backspace);
    EXPECT_EQ(form.UserIdEdit->text(), "ab_");
    const std::string filter =
        "In a user id only normal letters, numbers and underscores are allowed (a-z, A-Z, 0-9, _)";
    EXPECT_EQ(UI->MessageTexts(), std::vector<std::string>(3, filter));
    // Text set without typing is not filtered.
    form.UserIdEdit->setText("a-b c");
    EXPECT_EQ(form.UserIdEdit->text(), "a-b c");
}

// Navigation and dialog keys pressed in the user id behave as in every other dialog; the
// filter sees only typed characters.
TEST_F(AccountFormsTest, UserIdLetsTabShiftTabAndDeleteThrough) {
    GrantOnly({"ADD-USER"});
    TAddUserFrm form(nullptr);
    ShowWith(form, [&] {
        form.UserIdEdit->setFocus();
        // Tab moves on to the owner combo box, and Shift with Backtab comes back to the user id.
        QTest::keyClick(form.UserIdEdit, Qt::Key_Tab);
        EXPECT_EQ(form.focusWidget(), form.OwnerComboBox);
        QTest::keyClick(form.OwnerComboBox, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(form.focusWidget(), form.UserIdEdit);
        QTest::keyClicks(form.UserIdEdit, "abc");
        // Home then Delete removes the first letter, a key the filter must let through without a
        // message.
        QTest::keyClick(form.UserIdEdit, Qt::Key_Home);
        QTest::keyClick(form.UserIdEdit, Qt::Key_Delete);
        EXPECT_EQ(form.UserIdEdit->text(), "bc");
    });
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

// A key pressed in the user id, the modal result it should end with, and how many account requests
// it should send.
struct DialogKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    platform::ui::TModalResult result;
    std::size_t requests;
};

TEST_F(AccountFormsTest, ReturnEnterAndEscapeInTheUserIdPressTheDialogsButtons) {
    GrantOnly({"ADD-USER"});
    const DialogKeyCase cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, platform::ui::mrOk, 1},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, platform::ui::mrOk, 1},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, platform::ui::mrCancel, 0},
    };
    for (const auto& c : cases) {
        // Counted as a difference, since earlier cases have already sent their requests.
        const std::size_t before = AccountRequests().size();
        TAddUserFrm form(nullptr);
        const auto result = ShowWith(form, [&] {
            // The other required fields are filled so that OK can send.
            form.UserNameEdit->setText("Jan");
            form.UserEMailEdit->setText("jan@example.org");
            form.UserIdEdit->setFocus();
            QTest::keyClicks(form.UserIdEdit, "jan");
            QTest::keyClick(form.UserIdEdit, c.key, c.modifiers);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(AccountRequests().size() - before, c.requests) << c.name;
    }
    const std::string filter =
        "In a user id only normal letters, numbers and underscores are allowed (a-z, A-Z, 0-9, _)";
    // None of the three keys reaches the filter as a typed character.
    EXPECT_THAT(UI->MessageTexts(), ::testing::Not(::testing::Contains(filter)));
}

}  // namespace
}  // namespace zelvanto
