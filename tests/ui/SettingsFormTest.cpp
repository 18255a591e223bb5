// The settings dialog against the reference service: what it shows, what "Check / Save"
// applies, checks and writes to the INI file, and what it leaves alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "base/Logger.h"
#include "jobs/JobSettings.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/win/Folders.h"
#include "platform/win/IniFile.h"
#include "service/Settings.h"
#include "support/DialogTesting.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ServiceDialogTest.h"
#include "ui/PublishForm.h"
#include "ui/SettingsForm.h"

namespace zelvanto {
namespace {

using platform::ui::TMsgDlgType;
using platform::ui::TScriptedUserInterface;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using zelvanto::testing::IsolatedEnvironment;

// Records each change of the hourglass together with how many requests the service had
// received by then, so a test sees that a request ran under the hourglass.
class TBusyRecordingUI : public TScriptedUserInterface {
  public:
    // One record for each SetBusyCursor call, in the order the calls were made.
    struct TBusyChange {
        bool Busy;
        std::size_t RequestsSoFar;
    };
    // Set by the fixture's SetUp; it has to be set before any busy change, because calling an
    // empty std::function throws std::bad_function_call.
    std::function<std::size_t()> RequestCount;
    std::vector<TBusyChange> BusyChanges;

    // Counts folder pickers only, so that a test can tell a folder browse from a file browse.
    int FolderPicks = 0;

    // Counts the call, then delegates so the scripted answer is still returned.
    std::optional<std::string> SelectFolder(const std::string& title,
                                            const std::string& initialDir) override {
        ++FolderPicks;
        return TScriptedUserInterface::SelectFolder(title, initialDir);
    }
    void SetBusyCursor(bool busy) override {
        // The request count is sampled at the moment of the change, so {true, 0} followed by
        // {false, 1} shows that one request ran under the hourglass.
        BusyChanges.push_back({busy, RequestCount()});
        TScriptedUserInterface::SetBusyCursor(busy);
    }
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Uses the recording UI, so every hourglass change and folder pick in a dialog is visible to the
// tests.
class SettingsFormTest : public testing::TServiceDialogTest<TBusyRecordingUI> {
  protected:
    void SetUp() override {
        TServiceDialogTest::SetUp();
        // The service log's length serves as the request counter for the busy records.
        UI->RequestCount = [this] { return Service.Log().Count(); };
        // Saved so that the IniText snapshots start from the fixture's values.
        ZelvantoSettings->SaveConfig();
    }

    // Makes the service answer the configuration request with the given HTTP status.
    void FailConfig(int status) {
        Change([status](refservice::Scenario& s) { s.Faults["config"].Status = status; });
    }

    static std::string IniText() { return testing::ReadWholeFile(ZelvantoSettings->FileName()); }
    // "?" as the fallback tells a missing key apart from a key stored empty.
    static std::string IniValue(const char* section, const char* key) {
        return platform::win::TIniFile(ZelvantoSettings->FileName()).ReadString(section, key, "?");
    }
    static std::string AppValue(const char* key) { return IniValue("app-settings", key); }
    static std::string AppData() {
        return platform::win::GetSpecialFolderPath(platform::win::CSIDL_APPDATA);
    }
    // Counts only the requests whose path ends in "/config"; any other request is ignored.
    std::size_t ConfigRequests() const {
        std::size_t count = 0;
        for (const auto& request : Service.Log().Requests())
            if (request.Path.ends_with("/config")) ++count;
        return count;
    }
};

TEST_F(SettingsFormTest, ShowingLoadsTheConfigurationUnderTheHourglassAndFillsEveryControl) {
    TSettings& settings = *ZelvantoSettings;
    settings.SetProxy("");
    settings.SetDefaultPropertiesFilePath("C:\\temp\\a.properties");
    settings.SetDefaultHistoryFilePath("C:\\temp\\b.xls");
    // The mixed-case "%AppData%" must be expanded just like "%appdata%".
    settings.SetModelDocPath("%AppData%\\docs");
    settings.SetResultsPath("%appdata%\\TessivarSolutions\\EAZelvantoAddin\\Results");
    settings.SetTimeOutInSeconds(42);
    settings.SetRetryInterval(7);
    settings.SetIncludeDiagrams(true);
    // Created after the settings are changed, so the dialog shows these values.
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Zelvanto Settings");
        EXPECT_EQ(form.ZelvantoURLEdit->text(), Q(Service.BaseUrl()));
        EXPECT_EQ(form.ProxyEdit->text(), "");
        EXPECT_EQ(form.UsernameEdit->text(), "user");
        EXPECT_EQ(form.PasswordEdit->text(), "secret");
        EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
        // Both lists come from the service's default scenario, loaded when the dialog opens.
        EXPECT_THAT(Items(form.ProcessComboBox), ElementsAre("Release 2024.1", "Release 2024.2"));
        EXPECT_THAT(Items(form.PropertiesComboBox), ElementsAre("Validate", "Publish"));
        EXPECT_EQ(form.PropertiesFileEdit->text(), "C:\\temp\\a.properties");
        EXPECT_EQ(form.HistoryFileEdit->text(), "C:\\temp\\b.xls");
        // The folders as the add-in uses them: "%appdata%" expanded, "\\" as "/".
        EXPECT_EQ(form.ModelDocFolderEdit->text(), Q(AppData() + "/docs"));
        EXPECT_EQ(form.ResultsFolderEdit->text(),
                  Q(AppData() + "/TessivarSolutions/EAZelvantoAddin/Results"));
        EXPECT_EQ(form.TimeoutEdit->text(), "42");
        EXPECT_EQ(form.RefreshIntervalEdit->text(), "7");
        EXPECT_TRUE(form.IncludeDiagramCheckBox->isChecked());
        // The URL field has the focus when the dialog opens.
        EXPECT_EQ(form.focusWidget(), form.ZelvantoURLEdit);
    });
    // Showing made exactly one configuration request.
    EXPECT_EQ(ConfigRequests(), 1u);
    // Two hourglass changes: on before any request, off after the single one.
    ASSERT_EQ(UI->BusyChanges.size(), 2u);
    EXPECT_TRUE(UI->BusyChanges[0].Busy);
    EXPECT_EQ(UI->BusyChanges[0].RequestsSoFar, 0u);
    EXPECT_FALSE(UI->BusyChanges[1].Busy);
    EXPECT_EQ(UI->BusyChanges[1].RequestsSoFar, 1u);
    EXPECT_EQ(UI->BusyDepth(), 0);
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(SettingsFormTest, EmptyDefaultsTakeTheFirstProcessAndModeInMemoryOnly) {
    // The fixture's file holds no default process or mode, so the dialog picks the first of each
    // in memory; the file must stay as it was.
    const std::string saved = IniText();
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        EXPECT_EQ(form.ProcessComboBox->currentText(), "Release 2024.1");
        EXPECT_EQ(form.PropertiesComboBox->currentText(), "Validate");
    });
    EXPECT_EQ(ZelvantoSettings->DefaultProcessName(), "Release 2024.1");
    EXPECT_EQ(ZelvantoSettings->DefaultProperties(), "Validate");
    EXPECT_EQ(IniText(), saved);
}

TEST_F(SettingsFormTest, StoredDefaultsAreSelectedWhateverTheirCase) {
    ZelvantoSettings->SetDefaultProcessName("release 2024.2");
    ZelvantoSettings->SetDefaultProperties("PUBLISH");
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        EXPECT_EQ(form.ProcessComboBox->currentText(), "Release 2024.2");
        EXPECT_EQ(form.PropertiesComboBox->currentText(), "Publish");
    });
}

TEST_F(SettingsFormTest, WithoutFullCredentialsTheDialogShowsTheListsInMemoryUnasked) {
    // The lists are loaded into memory and the log is cleared first, so an empty log later proves
    // the dialog made no request of its own.
    ZelvantoSettings->LoadAvailableConfigs();
    Service.Log().Clear();
    // Two incomplete credential pairs: a name without a password and a password without a name.
    for (auto [user, password] : {std::pair{"user", ""}, std::pair{"", "secret"}}) {
        SCOPED_TRACE(std::string("user '") + user + "' password '" + password + "'");
        ZelvantoSettings->SetUsername(user);
        ZelvantoSettings->SetPassword(password);
        TSettingsFrm form(nullptr);
        ShowWith(form, [&] {
            EXPECT_THAT(Items(form.ProcessComboBox),
                        ElementsAre("Release 2024.1", "Release 2024.2"));
            EXPECT_THAT(Items(form.PropertiesComboBox), ElementsAre("Validate", "Publish"));
        });
        EXPECT_EQ(Service.Log().Count(), 0u);
        // Without a request there is no hourglass either.
        EXPECT_THAT(UI->BusyChanges, IsEmpty());
    }
}

TEST_F(SettingsFormTest, AFailedLoadOnShowIsToldAndTheDialogOpensWithEmptyLists) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        // The refused connection's text goes on with details from the system, so that case is
        // matched by its prefix only.
        bool exact;
    };
    const std::vector<Case> cases = {
        {"401", [&] { FailConfig(401); }, "Invalid username and/or password", true},
        {"500", [&] { FailConfig(500); },
         "Error communicating with Zelvanto SaaS; HTTP status code: 500", true},
        {"refused", [&] { Service.Stop(); }, "Error communicating with Zelvanto SaaS; ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are filled before the fault is arranged, so their emptiness can only come from
        // the failed load.
        ZelvantoSettings->LoadAvailableConfigs();  // lists that the failure must empty
        c.arrange();
        UI->BusyChanges.clear();
        // Messages pile up across the cases, so the count before this case is taken.
        const std::size_t shownBefore = UI->MessageTexts().size();
        TSettingsFrm form(nullptr);
        bool opened = false;
        ShowWith(form, [&] {
            opened = form.isVisible();
            EXPECT_EQ(form.ProcessComboBox->count(), 0);
            EXPECT_EQ(form.PropertiesComboBox->count(), 0);
            // The stored user name is still shown in spite of the failure.
            EXPECT_EQ(form.UsernameEdit->text(), "user");
        });
        EXPECT_TRUE(opened);
        const auto messages = UI->Messages();
        ASSERT_EQ(messages.size(), shownBefore + 1);
        if (c.exact)
            EXPECT_EQ(messages.back().text, c.message);
        else
            EXPECT_THAT(messages.back().text, StartsWith(c.message));
        EXPECT_EQ(messages.back().type, TMsgDlgType::mtInformation);
        EXPECT_EQ(messages.back().buttons, platform::ui::mbOK);
        EXPECT_EQ(UI->BusyChanges.size(), 2u);
        EXPECT_EQ(UI->BusyDepth(), 0);
        // Restores the default scenario for the next case.
        Service.SetScenario(refservice::Scenario::Default());
    }
}

TEST_F(SettingsFormTest, CheckSaveAppliesEveryFieldAndWritesTheFile) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        // The base URL without its last character; after the check the field shows the full base
        // URL again.
        form.ZelvantoURLEdit->setText(Q(Service.BaseUrl().substr(0, Service.BaseUrl().size() - 1)));
        form.UsernameEdit->setText("user");
        form.PasswordEdit->setText("secret");
        form.ProcessComboBox->setCurrentIndex(1);
        form.PropertiesComboBox->setCurrentIndex(1);
        form.PropertiesFileEdit->setText("/data/x.properties");
        form.HistoryFileEdit->setText("/data/x.xlsx");
        form.ModelDocFolderEdit->setText("/data/docs");
        form.TimeoutEdit->setText("20000");  // typed by hand: above the arrows' range
        form.RefreshIntervalEdit->setText("9");
        form.ResultsFolderEdit->setText("/data/results");
        form.IncludeDiagramCheckBox->setChecked(true);
        // Cleared here so that only the check's request and hourglass changes are counted.
        UI->BusyChanges.clear();
        Service.Log().Clear();
        form.CheckButton->click();
        EXPECT_TRUE(form.isVisible());  // the dialog stays open after a check
        EXPECT_EQ(form.ZelvantoURLEdit->text(), Q(Service.BaseUrl()));
    });
    EXPECT_EQ(ConfigRequests(), 1u);
    ASSERT_EQ(UI->BusyChanges.size(), 2u);
    // The hourglass went off after exactly one request, the check's.
    EXPECT_EQ(UI->BusyChanges[1].RequestsSoFar, 1u);
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());

    const TSettings& settings = *ZelvantoSettings;
    EXPECT_EQ(settings.ZelvantoURL(), Service.BaseUrl());
    EXPECT_EQ(settings.DefaultProcessName(), "Release 2024.2");
    EXPECT_EQ(settings.DefaultProperties(), "Publish");
    EXPECT_EQ(settings.TimeOutInSeconds(), 20000);
    EXPECT_EQ(settings.RetryInterval(), 9);
    EXPECT_TRUE(settings.IncludeDiagrams());

    EXPECT_EQ(AppValue("zelvantoURL"), Service.BaseUrl());
    EXPECT_EQ(AppValue("username"), "user");
    EXPECT_NE(AppValue("password"), "secret");  // enciphered
    // A fresh TSettings reads the file back and deciphers the password.
    EXPECT_EQ(TSettings().Password(), "secret");
    EXPECT_EQ(AppValue("defaultProcessName"), "Release 2024.2");
    EXPECT_EQ(AppValue("defaultProperties"), "Publish");
    EXPECT_EQ(AppValue("defaultPropertiesFilePath"), "/data/x.properties");
    EXPECT_EQ(AppValue("defaultHistoryFilePath"), "/data/x.xlsx");
    EXPECT_EQ(AppValue("modelDocPath"), "/data/docs");
    EXPECT_EQ(AppValue("timeOutInSeconds"), "20000");
    EXPECT_EQ(AppValue("retryInterval"), "9");
    EXPECT_EQ(AppValue("resultsPath"), "/data/results");
    // A true flag is stored as "-1".
    EXPECT_EQ(AppValue("includeDiagrams"), "-1");
    // The proxy that was left empty is stored empty.
    EXPECT_EQ(AppValue("proxy"), "");
}

TEST_F(SettingsFormTest, TimeoutTextsAreConvertedOnApplying) {
    struct Case {
        const char* typed;
        std::int32_t applied;  // after the first application
        std::int32_t saved;    // after the check's second application
        const char* refilled;  // what the field shows after the check
    };
    // "0" is applied as 1 right away; "00" is applied as 0 at first, the check then saves 1, and
    // the field shows "0".
    const std::vector<Case> cases = {
        {"0", 1, 1, "1"},
        {"00", 0, 1, "0"},
        {"20000", 20000, 20000, "20000"},
        {"600", 600, 600, "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TSettingsFrm form(nullptr);
        ShowWith(form, [&] {
            form.TimeoutEdit->setText(c.typed);
            // UnloadData applies the fields to the settings without checking or saving.
            form.UnloadData();
            EXPECT_EQ(ZelvantoSettings->TimeOutInSeconds(), c.applied);
            // Typed again so the check starts from the same text.
            form.TimeoutEdit->setText(c.typed);
            form.CheckButton->click();
            EXPECT_EQ(form.TimeoutEdit->text(), c.refilled);
        });
        EXPECT_EQ(ZelvantoSettings->TimeOutInSeconds(), c.saved);
        EXPECT_EQ(AppValue("timeOutInSeconds"), std::to_string(c.saved));
    }
}

// The settings file is shared with Windows users: a folder the user left alone keeps its
// stored text, a folder the user changed is stored as typed.
TEST_F(SettingsFormTest, UnchangedFoldersKeepTheirStoredTextAndChangedOnesAreStoredAsTyped) {
    // The upper-case variable checks that the stored text is kept exactly, not normalised.
    ZelvantoSettings->SetResultsPath("%APPDATA%\\Results\\Sub");
    ZelvantoSettings->SetModelDocPath("%appdata%\\docs");
    ZelvantoSettings->SaveConfig();
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        // A check with both folders untouched writes back their stored texts, not the expanded
        // forms shown in the fields.
        form.CheckButton->click();
        EXPECT_EQ(AppValue("resultsPath"), "%APPDATA%\\Results\\Sub");
        EXPECT_EQ(AppValue("modelDocPath"), "%appdata%\\docs");

        form.ModelDocFolderEdit->setText("/data/model docs");
        form.CheckButton->click();
        // The typed folder stays in the field as typed.
        EXPECT_EQ(form.ModelDocFolderEdit->text(), "/data/model docs");
        // A second check must not turn the typed folder into some other form.
        form.CheckButton->click();
    });
    EXPECT_EQ(AppValue("resultsPath"), "%APPDATA%\\Results\\Sub");
    EXPECT_EQ(AppValue("modelDocPath"), "/data/model docs");
    // In memory the results folder is expanded, though the file keeps its original text.
    EXPECT_EQ(ZelvantoSettings->ResultsPath(), AppData() + "/Results/Sub");
}

TEST_F(SettingsFormTest, CheckSaveLeavesTheHiddenSettingsAsTheyAre) {
    // The service now answers only under this post-fix, so the check succeeds only if the kept
    // post-fix is used.
    Change([](refservice::Scenario& s) { s.PathPostFix = "other-executor/"; });
    TSettings& settings = *ZelvantoSettings;
    settings.SetUrlPostFix("other-executor/");
    settings.SetZelvantoStereotypes("alpha,beta");
    settings.SetUseOAuth2(false);
    settings.SetAuthURL("https://idp.example/auth");
    settings.SetTokenURL("https://idp.example/token");
    settings.SetRedirectURL("http://127.0.0.1:9000/cb");
    settings.SetGrantType("auth2ClientCredentials");
    settings.SetScope("openid email");
    settings.SetClientId("client-7");
    settings.SetSecret("s3cr3t");
    settings.SetSSL(true);
    settings.SetIP("127.0.0.2");
    settings.SetPort(9000);
    settings.SaveConfig();
    // Every key of the OAuth2 section, compared as raw text before and after the check.
    const auto oauth2Keys = {"useOAuth2", "authURL", "tokenURL", "redirectURL",
                             "grantType", "scope",   "clientId", "secret",
                             "ssl",       "ip",      "port"};
    std::vector<std::string> before;
    for (const char* key : oauth2Keys) before.push_back(IniValue("oauth2-settings", key));

    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        form.IncludeDiagramCheckBox->setChecked(true);
        form.CheckButton->click();
    });
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());  // the check went to the kept post-fix
    EXPECT_EQ(AppValue("includeDiagrams"), "-1");
    EXPECT_EQ(AppValue("urlPostFix"), "other-executor/");
    EXPECT_EQ(AppValue("zelvantoStereotypes"), "alpha,beta");
    std::vector<std::string> after;
    for (const char* key : oauth2Keys) after.push_back(IniValue("oauth2-settings", key));
    EXPECT_EQ(after, before);
    // A fresh object reads the file back, so the secret, port and SSL flag are checked through the
    // normal loading path.
    const TSettings reread;
    EXPECT_EQ(reread.Secret(), "s3cr3t");
    EXPECT_EQ(reread.Port(), 9000);
    EXPECT_TRUE(reread.SSL());
}

TEST_F(SettingsFormTest, AFailedCheckKeepsTheAppliedValuesButWritesNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"401", [&] { FailConfig(401); }, "Invalid username and/or password"},
        {"500", [&] { FailConfig(500); },
         "Error communicating with Zelvanto SaaS; HTTP status code: 500"},
        {"refused", [&] { Service.Stop(); }, "Error communicating with Zelvanto SaaS; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = IniText();
        TSettingsFrm form(nullptr);
        ShowWith(form, [&] {
            // The fault is arranged after the dialog opened, so the load on showing succeeded and
            // filled the lists.
            c.arrange();
            UI->BusyChanges.clear();
            form.HistoryFileEdit->setText("/new/history.xls");
            // Typed "0" is applied as 1, as the time-out test shows.
            form.TimeoutEdit->setText("0");
            form.CheckButton->click();
            EXPECT_TRUE(form.isVisible());
            // The lists keep what they showed, though the lists in memory are empty.
            EXPECT_THAT(Items(form.ProcessComboBox),
                        ElementsAre("Release 2024.1", "Release 2024.2"));
            // The failed check emptied the lists in memory, while the combo boxes keep their
            // items.
            EXPECT_THAT(ZelvantoSettings->AvailableProcesses(), IsEmpty());
        });
        ASSERT_FALSE(UI->Messages().empty());
        EXPECT_THAT(UI->Messages().back().text, StartsWith(c.message));
        EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtInformation);
        EXPECT_EQ(UI->BusyChanges.size(), 2u);
        EXPECT_EQ(UI->BusyDepth(), 0);
        EXPECT_EQ(ZelvantoSettings->DefaultHistoryFilePath(), "/new/history.xls");
        EXPECT_EQ(ZelvantoSettings->TimeOutInSeconds(), 1);
        // Values are applied in memory, yet the file is not written.
        EXPECT_EQ(IniText(), saved);
        // "refused" is the last case, so the loop ends here without restoring the stopped service.
        if (c.name == std::string("refused")) break;
        Service.SetScenario(refservice::Scenario::Default());
    }
}

TEST_F(SettingsFormTest, ANumberFieldWithoutAWholeNumberStopsTheCheckAtThatField) {
    struct Case {
        const char* name;
        const char* timeout;
        const char* interval;
        bool timeoutApplied;
    };
    // The fields are applied in order up to the first invalid number: the history path comes
    // before it and is applied, the results folder comes after it and is not, and the retry
    // interval is never applied.
    const std::vector<Case> cases = {
        {"empty time-out", "", "5", false},
        {"time-out out of range", "99999999999", "5", false},
        {"empty interval", "30", "", true},
        {"letters in the interval", "30", "5x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelvantoSettings->SetTimeOutInSeconds(600);
        ZelvantoSettings->SetRetryInterval(3);
        ZelvantoSettings->SetResultsPath("old-results");
        ZelvantoSettings->SaveConfig();
        const std::string saved = IniText();
        TSettingsFrm form(nullptr);
        ShowWith(form, [&] {
            Service.Log().Clear();
            UI->BusyChanges.clear();
            form.HistoryFileEdit->setText("/typed/history.xls");
            form.ResultsFolderEdit->setText("/typed/results");
            form.TimeoutEdit->setText(c.timeout);
            form.RefreshIntervalEdit->setText(c.interval);
            form.CheckButton->click();
            EXPECT_TRUE(form.isVisible());
        });
        ASSERT_FALSE(UI->Messages().empty());
        EXPECT_THAT(UI->Messages().back().text, HasSubstr("is not a valid integer value"));
        EXPECT_EQ(UI->Messages().back().type, TMsgDlgType::mtError);
        // The check stops before any request and without an hourglass.
        EXPECT_EQ(Service.Log().Count(), 0u);
        EXPECT_THAT(UI->BusyChanges, IsEmpty());
        EXPECT_EQ(ZelvantoSettings->DefaultHistoryFilePath(), "/typed/history.xls");
        EXPECT_EQ(ZelvantoSettings->TimeOutInSeconds(), c.timeoutApplied ? 30 : 600);
        EXPECT_EQ(ZelvantoSettings->RetryInterval(), 3);
        EXPECT_EQ(ZelvantoSettings->GetResultsPath(), "old-results");
        EXPECT_EQ(IniText(), saved);
    }
}

TEST_F(SettingsFormTest, AFailedWriteIsToldAndTheOldFileStays) {
    const std::filesystem::path file = ZelvantoSettings->FileName();
    // A folder in the file's place: the new file cannot replace it, even for root.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    // The child makes the directory non-empty; afterwards it must still be there.
    std::filesystem::create_directory(file / "keep");
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        form.CheckButton->click();
        EXPECT_TRUE(form.isVisible());
    });
    ASSERT_EQ(UI->Messages().size(), 1u);
    // The message names the file that could not be written.
    EXPECT_THAT(UI->Messages()[0].text, HasSubstr(file.string()));
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtInformation);
    EXPECT_TRUE(std::filesystem::is_directory(file / "keep"));
}

TEST_F(SettingsFormTest, AStoredDefaultProcessThatIsNotListedShowsNoSelection) {
    ZelvantoSettings->SetDefaultProcessName("Release 2023.9");
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        // A stored process the list lacks leaves no selection (-1) and is kept in memory as it
        // was.
        EXPECT_EQ(form.ProcessComboBox->currentIndex(), -1);
        EXPECT_EQ(form.PropertiesComboBox->currentText(), "Validate");
    });
    EXPECT_EQ(ZelvantoSettings->DefaultProcessName(), "Release 2023.9");
}

TEST_F(SettingsFormTest, ADefaultProcessTheNewConfigurationDropsIsSavedEmptyThenReplaced) {
    ZelvantoSettings->SetDefaultProcessName("Release 2024.2");
    ZelvantoSettings->SetDefaultProperties("Publish");
    {
        TSettingsFrm form(nullptr);
        ShowWith(form, [&] {
            EXPECT_EQ(form.ProcessComboBox->currentText(), "Release 2024.2");
            // The served releases change while the dialog is open, dropping the stored default.
            Change([](refservice::Scenario& s) { s.Releases = {"Release 2025.1"}; });
            form.CheckButton->click();
            EXPECT_THAT(Items(form.ProcessComboBox), ElementsAre("Release 2025.1"));
            // The reloaded list has no selection, so the check saves an empty default process; the
            // mode is kept.
            EXPECT_EQ(form.ProcessComboBox->currentIndex(), -1);
            EXPECT_EQ(form.PropertiesComboBox->currentText(), "Publish");
        });
    }
    EXPECT_EQ(ZelvantoSettings->DefaultProcessName(), "");
    EXPECT_EQ(AppValue("defaultProcessName"), "");
    EXPECT_EQ(AppValue("defaultProperties"), "Publish");
    TSettingsFrm again(nullptr);
    // Reopening with an empty default takes the first release, in memory.
    ShowWith(again, [&] { EXPECT_EQ(again.ProcessComboBox->currentText(), "Release 2025.1"); });
    EXPECT_EQ(ZelvantoSettings->DefaultProcessName(), "Release 2025.1");
}

TEST_F(SettingsFormTest, ChangedCredentialsAreUsedForTheCheck) {
    // A second account on the service, so only the typed credentials can pass.
    Change([](refservice::Scenario& s) { s.Accounts["anna"] = "pa55"; });
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        form.UsernameEdit->setText("anna");
        form.PasswordEdit->setText("pa55");
        // The user name's change resets the defaults; the lists' choices win all the same.
        form.ProcessComboBox->setCurrentIndex(1);
        form.PropertiesComboBox->setCurrentIndex(1);
        Service.Log().Clear();
        form.CheckButton->click();
    });
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
    const auto requests = Service.Log().Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The request carries Basic authentication built from the typed name and password, not the
    // stored ones.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic YW5uYTpwYTU1");
    EXPECT_EQ(AppValue("username"), "anna");
    EXPECT_EQ(AppValue("defaultProcessName"), "Release 2024.2");
    EXPECT_EQ(AppValue("defaultProperties"), "Publish");
    // The new password is stored enciphered and reads back as typed.
    EXPECT_EQ(TSettings().Password(), "pa55");
}

TEST_F(SettingsFormTest, CloseEndsTheDialogWithOkAndAppliesNothing) {
    const std::string saved = IniText();
    TSettingsFrm form(nullptr);
    const auto result = ShowWith(form, [&] {
        form.UsernameEdit->setText("someone-else");
        form.TimeoutEdit->setText("5");
        // Close ends with mrOk but applies nothing: the typed name and time-out are lost.
        form.CloseButton->click();
    });
    EXPECT_EQ(result, platform::ui::mrOk);
    EXPECT_EQ(ZelvantoSettings->Username(), "user");
    // The time-out is unchanged from the value the fixture saved.
    EXPECT_EQ(ZelvantoSettings->TimeOutInSeconds(), 600);
    EXPECT_EQ(IniText(), saved);
}

TEST_F(SettingsFormTest, TheCloseIconEndsTheDialogWithCancelAndEscapeDoesNot) {
    TSettingsFrm form(nullptr);
    bool openAfterEscape = false;
    const auto result = ShowWith(form, [&] {
        QTest::keyClick(&form, Qt::Key_Escape);
        openAfterEscape = form.isVisible();
        // close() acts like the title bar's close icon.
        form.close();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(result, platform::ui::mrCancel);
}

TEST_F(SettingsFormTest, EditsAfterTheLastCheckAreDiscardedOnClose) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        // A check applies and saves this path; the next edit has no check after it.
        form.HistoryFileEdit->setText("/checked.xls");
        form.CheckButton->click();
        form.HistoryFileEdit->setText("/not-checked.xls");
        form.CloseButton->click();
    });
    EXPECT_EQ(ZelvantoSettings->DefaultHistoryFilePath(), "/checked.xls");
    EXPECT_EQ(AppValue("defaultHistoryFilePath"), "/checked.xls");
}

TEST_F(SettingsFormTest, OpenedAsTheMainPanelOpensItTheDialogFreesItself) {
    QPointer<TSettingsFrm> shown;
    // A zero-delay timer runs once Execute's modal loop is spinning; it finds the visible settings
    // dialog among the top-level windows and clicks Close.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TSettingsFrm*>(widget); form && form->isVisible())
                shown = form;
        if (shown) shown->CloseButton->click();
    });
    // Execute creates the dialog itself, so the test can reach it only through the timer.
    const auto result = TSettingsFrm::Execute(nullptr);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(result, platform::ui::mrOk);
    // Deferred deletions are processed so the dialog's self-deletion takes effect and the QPointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(SettingsFormTest, BrowseButtonsPutAConfirmedChoiceIntoTheirFieldAndKeepItOnCancel) {
    struct Case {
        const char* button;
        // A pointer to member, so that each case can pick its line edit from the one form.
        QLineEdit* TSettingsFrm::*field;
        bool folder;
        const char* filter;
    };
    const std::vector<Case> cases = {
        {"BrowsePropertiesFileButton", &TSettingsFrm::PropertiesFileEdit, false,
         "Properties Files (.properties)|*.properties"},
        {"BrowseHistoryFileButton", &TSettingsFrm::HistoryFileEdit, false,
         "History files|*.xls;*.xlsx"},
        {"BrowseModelDocFolderButton", &TSettingsFrm::ModelDocFolderEdit, true, ""},
        {"BrowseResultsFolderButton", &TSettingsFrm::ResultsFolderEdit, true, ""},
    };
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            // The button is found by its object name, which the case also uses as the chosen path.
            auto* button = form.findChild<QPushButton*>(c.button);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), "...");
            QLineEdit* field = form.*(c.field);
            const std::size_t dialogsBefore = UI->FileDialogs().size();
            const int picksBefore = UI->FolderPicks;
            UI->ChooseNext(std::string("/chosen/") + c.button);
            button->click();
            EXPECT_EQ(field->text(), QString("/chosen/") + c.button);
            // A confirmed choice moves the focus to the field.
            EXPECT_EQ(form.focusWidget(), field);
            // Every browse records one file dialog; folder browses record it with an empty filter.
            ASSERT_EQ(UI->FileDialogs().size(), dialogsBefore + 1);
            EXPECT_EQ(UI->FileDialogs().back().filter, c.filter);
            // Folder buttons also open the folder picker, once per click; file buttons never do.
            EXPECT_EQ(UI->FolderPicks - picksBefore, c.folder ? 1 : 0);
            // A cancelled pick leaves the field's text as it was.
            UI->ChooseNext(std::nullopt);
            button->click();
            EXPECT_EQ(field->text(), QString("/chosen/") + c.button);
        }
    });
    // Nothing chosen is applied until "Check / Save".
    EXPECT_NE(ZelvantoSettings->DefaultPropertiesFilePath(), "/chosen/BrowsePropertiesFileButton");
}

TEST_F(SettingsFormTest, UpDownArrowsStepWithinTheirRanges) {
    struct Case {
        TUpDown* TSettingsFrm::*upDown;
        QLineEdit* TSettingsFrm::*field;
        const char* start;
        int delta;
        const char* expected;
    };
    // Steps stop at the limits (10000 and 0; 1 and 60), and a value typed above the maximum steps
    // down from it: 20000 down gives 9999.
    const std::vector<Case> cases = {
        {&TSettingsFrm::UpDown1, &TSettingsFrm::TimeoutEdit, "600", 1, "601"},
        {&TSettingsFrm::UpDown1, &TSettingsFrm::TimeoutEdit, "10000", 1, "10000"},
        {&TSettingsFrm::UpDown1, &TSettingsFrm::TimeoutEdit, "0", -1, "0"},
        {&TSettingsFrm::UpDown1, &TSettingsFrm::TimeoutEdit, "20000", -1, "9999"},
        {&TSettingsFrm::UpDown2, &TSettingsFrm::RefreshIntervalEdit, "1", -1, "1"},
        {&TSettingsFrm::UpDown2, &TSettingsFrm::RefreshIntervalEdit, "60", 1, "60"},
        {&TSettingsFrm::UpDown2, &TSettingsFrm::RefreshIntervalEdit, "3", -1, "2"},
    };
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        EXPECT_EQ(form.UpDown1->Min(), 0);
        EXPECT_EQ(form.UpDown1->Max(), 10000);
        EXPECT_EQ(form.UpDown2->Min(), 1);
        EXPECT_EQ(form.UpDown2->Max(), 60);
        for (const Case& c : cases) {
            QLineEdit* field = form.*(c.field);
            TUpDown* upDown = form.*(c.upDown);
            SCOPED_TRACE(field->objectName().toStdString() + " " + c.start);
            field->setText(c.start);
            (c.delta > 0 ? upDown->UpButton : upDown->DownButton)->click();
            EXPECT_EQ(field->text(), c.expected);
            field->setText(c.start);
            QTest::keyClick(field, c.delta > 0 ? Qt::Key_Up : Qt::Key_Down);
            EXPECT_EQ(field->text(), c.expected);
        }
    });
}

TEST_F(SettingsFormTest, NumberFieldsTakeOnlyDigits) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        for (QLineEdit* field : {form.TimeoutEdit, form.RefreshIntervalEdit}) {
            field->clear();
            // From "1a-2 3." only the digits 1, 2 and 3 remain.
            QTest::keyClicks(field, "1a-2 3.");
            EXPECT_EQ(field->text(), "123");
        }
    });
}

TEST_F(SettingsFormTest, ControlsCarryTheirLabelsInTabOrder) {
    TSettingsFrm form(nullptr);
    const std::vector<std::pair<QWidget*, const char*>> expected = {
        {form.ZelvantoURLEdit, "Zelvanto URL"},
        {form.ProxyEdit, "Proxy"},
        {form.UsernameEdit, "Username"},
        {form.PasswordEdit, "Password"},
        {form.ProcessComboBox, "Process"},
        {form.PropertiesComboBox, "Default Processing Mode"},
        {form.PropertiesFileEdit, "Default Properties File"},
        {form.HistoryFileEdit, "Default History File"},
        {form.ModelDocFolderEdit, "Modeldoc Folder"},
        {form.TimeoutEdit, "Timeout (seconds)"},
        {form.RefreshIntervalEdit, "Refresh interval (seconds)"},
        {form.ResultsFolderEdit, "Results Folder"},
        {form.IncludeDiagramCheckBox, "Include Diagram Images"},
    };
    // Each control's label is found as the QLabel whose buddy it is.
    const auto labels = form.findChildren<QLabel*>();
    for (const auto& [control, text] : expected) {
        SCOPED_TRACE(text);
        // A check box carries its own text, so no label is looked up for it.
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            EXPECT_EQ(box->text(), text);
            continue;
        }
        const auto found = std::find_if(labels.begin(), labels.end(),
                                        [control](QLabel* l) { return l->buddy() == control; });
        ASSERT_NE(found, labels.end());
        EXPECT_EQ((*found)->text(), text);
    }
    // The tab chain visits the thirteen controls in their order, then the buttons.
    std::vector<QWidget*> chain;
    QWidget* widget = form.ZelvantoURLEdit;
    // Fifteen stops: the thirteen controls and then the two buttons.
    for (std::size_t i = 0; i < expected.size() + 2; ++i) {
        chain.push_back(widget);
        // Widgets that take no tab focus, or that belong to another window, are skipped.
        do widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != &form);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(chain[i], expected[i].first) << i;
    EXPECT_EQ(chain[expected.size()], form.CheckButton);
    EXPECT_EQ(chain[expected.size() + 1], form.CloseButton);
    EXPECT_EQ(form.CheckButton->text(), "Check / Save");
    EXPECT_TRUE(form.CheckButton->isDefault());
    EXPECT_EQ(form.CloseButton->text(), "Close");
    // The dialog shows no minimise, maximise or help button.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(form.ProcessComboBox->isEditable());
    EXPECT_FALSE(form.PropertiesComboBox->isEditable());
}

TEST_F(SettingsFormTest, EnlargedTheFieldsKeepToTheTopAndWidenAndTheButtonsToTheBottomRight) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        QList<QWidget*> fields = {form.ProcessComboBox, form.PropertiesComboBox};
        for (QLineEdit* edit : form.findChildren<QLineEdit*>()) fields.append(edit);
        // Two combo boxes and ten line edits.
        ASSERT_EQ(fields.size(), 12);
        std::vector<QRect> before;
        for (QWidget* field : fields) before.push_back(field->geometry());
        const QRect checkBox = form.IncludeDiagramCheckBox->geometry();
        // How far each button lies from the dialog's right and bottom edges.
        const auto offsets = [&](QPushButton* button) {
            const QRect at = button->geometry();
            // right() and bottom() are the last pixels inside the rectangle; this is consistent
            // because both measurements use the same formula.
            return QPoint(form.width() - at.right(), form.height() - at.bottom());
        };
        const QPoint check = offsets(form.CheckButton), close = offsets(form.CloseButton);

        const QSize gained(400, 300);
        form.resize(form.size() + gained);
        // Processing events lets the layout apply the new size.
        QCoreApplication::processEvents();

        for (qsizetype i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(fields[i]->objectName().toStdString());
            // Every field keeps its top-left corner and grows by the whole 400 px gained in width.
            EXPECT_EQ(fields[i]->y(), before[i].y());
            EXPECT_EQ(fields[i]->x(), before[i].x());
            EXPECT_EQ(fields[i]->width(), before[i].width() + gained.width());
        }
        EXPECT_EQ(form.IncludeDiagramCheckBox->geometry().topLeft(), checkBox.topLeft());
        EXPECT_EQ(offsets(form.CheckButton), check);
        EXPECT_EQ(offsets(form.CloseButton), close);
    });
}

TEST_F(SettingsFormTest, TheReturnKeyRunsCheckSave) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        form.HistoryFileEdit->setText("/by-return.xls");
        Service.Log().Clear();
        // Return in a line edit triggers the default button, "Check / Save", which makes one
        // request and saves.
        QTest::keyClick(form.HistoryFileEdit, Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
    });
    EXPECT_EQ(ConfigRequests(), 1u);
    EXPECT_EQ(AppValue("defaultHistoryFilePath"), "/by-return.xls");
}

TEST_F(SettingsFormTest, ListItemsAreDrawnWithoutASelectionHighlight) {
    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        QComboBox* box = form.ProcessComboBox;
        ASSERT_GT(box->count(), 0);
        QImage image(200, 20, QImage::Format_ARGB32);
        // The red fill shows any pixel the delegate leaves unpainted.
        image.fill(Qt::red);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 200, 20);
            // Selected and focused, a state that would normally be drawn with a highlight.
            option.state = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Enabled;
            option.palette = box->palette();
            box->itemDelegate()->paint(&painter, option, box->model()->index(0, 0));
        }
        const QColor background = QGuiApplication::palette().color(QPalette::Base);
        // The corner shows the palette's Base colour: the background is painted without a
        // highlight.
        EXPECT_EQ(image.pixelColor(199, 19), background);
        bool blackText = false;
        // Somewhere in the left 100 columns the text is drawn in black.
        for (int x = 0; x < 100 && !blackText; ++x)
            for (int y = 0; y < 20 && !blackText; ++y)
                blackText = image.pixelColor(x, y) == QColor(Qt::black);
        EXPECT_TRUE(blackText);
    });
}

// The first item of a list as its delegate draws it, in the height the delegate asks for.
QImage RenderFirstItem(const QComboBox* box, bool selected) {
    QStyleOptionViewItem option;
    // Takes the view's palette and font, as the open popup would use them.
    option.initFrom(box->view());
    option.state = QStyle::State_Enabled;
    if (selected) option.state |= QStyle::State_Selected | QStyle::State_HasFocus;
    const QModelIndex first = box->model()->index(0, 0);
    // The height comes from the delegate's size hint, so the vertical padding can be measured.
    const int height = box->itemDelegate()->sizeHint(option, first).height();
    option.rect = QRect(0, 0, 200, height);
    QImage image(200, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    box->itemDelegate()->paint(&painter, option, first);
    return image;
}

// Returns the first column from the left that holds a pixel with lightness below 128, or -1 if
// none does.
int FirstDarkColumn(const QImage& image) {
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() < 128) return x;
    return -1;
}

// The settings dialog's two lists draw their items as the publish dialog's list does
// (each in its dialog's font): padded from the border, without a highlight.
TEST_F(SettingsFormTest, ListItemsArePaddedLikeThePublishDialogsList) {
    // Both dialogs' lists are served a single "Validate" entry, so the three lists draw the same
    // text.
    Change([](refservice::Scenario& s) { s.RunTypes = {{"Validate", "", ""}}; });
    Change([](refservice::Scenario& s) { s.Releases = {"Validate"}; });
    ZelvantoSettings->SaveConfig();
    TJobSettings jobSettings(*ZelvantoSettings);
    TPublishFrm publish(nullptr, jobSettings, "");
    QImage published;
    int publishedPadding = 0;
    ShowWith(publish, [&] {
        const QComboBox* box = publish.PropertiesComboBox;
        published = RenderFirstItem(box, false);
        // Padding is the item's height minus the font's line height.
        publishedPadding = published.height() - box->fontMetrics().height();
        // The selected item renders identically, so it carries no highlight.
        EXPECT_EQ(RenderFirstItem(box, true), published);
    });
    ASSERT_FALSE(published.isNull());
    // The text starts at least 4 px from the left, and the item is at least 4 px taller than a
    // line of text.
    EXPECT_GE(FirstDarkColumn(published), 4);
    EXPECT_GE(publishedPadding, 4);

    TSettingsFrm form(nullptr);
    ShowWith(form, [&] {
        for (const QComboBox* box : {form.ProcessComboBox, form.PropertiesComboBox}) {
            const std::string name = box->objectName().toStdString();
            ASSERT_EQ(box->itemText(0), "Validate");
            const QImage item = RenderFirstItem(box, false);
            // Each settings list matches the publish list's left offset and padding, measured in
            // its own dialog's font.
            EXPECT_EQ(FirstDarkColumn(item), FirstDarkColumn(published)) << name;
            EXPECT_EQ(item.height() - box->fontMetrics().height(), publishedPadding) << name;
            EXPECT_EQ(RenderFirstItem(box, true), item) << name;
        }
    });
}

}  // namespace
}  // namespace zelvanto
