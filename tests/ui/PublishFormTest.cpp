// The publish dialog against the reference service: which processing modes it offers, what
// it preselects and what "OK" writes into the job's settings (and nowhere else).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "jobs/JobSettings.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "support/DialogTesting.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ServiceDialogTest.h"
#include "ui/PublishForm.h"

namespace zelvanto {
namespace {

using platform::ui::TScriptedUserInterface;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

// Each test starts from a saved configuration whose default mode is "Publish" and works on Job, a
// TJobSettings copied from the global settings. The assertions then tell what the dialog wrote
// into that copy apart from what stayed in ZelvantoSettings and in the INI file.
class PublishFormTest : public testing::TServiceDialogTest<> {
  protected:
    void SetUp() override {
        TServiceDialogTest::SetUp();
        // The project values differ from one another only in case and padding ("myproject" against
        // "MYPROJECT " with a trailing blank), so the matching tests show that the comparison
        // trims blanks and ignores ASCII case.
        ServeRunTypes(
            {{"Check", "", "myproject"}, {"Other", "", "Other"}, {"Publish", "", "MYPROJECT "}});
        ZelvantoSettings->SetDefaultProperties("Publish");
        ZelvantoSettings->SetDefaultPropertiesFilePath("/props/run.properties");
        ZelvantoSettings->SetDefaultHistoryFilePath("history.xlsx");
        ZelvantoSettings->SetModelDocPath("%appdata%\\modeldoc");
        // Saved so that the INI snapshot taken by the OK test already holds these values and any
        // later write would show as a difference.
        ZelvantoSettings->SaveConfig();
        // Built after SaveConfig, so the job's copy starts from exactly the values just set; later
        // writes to Job must not reach ZelvantoSettings.
        Job = std::make_unique<TJobSettings>(*ZelvantoSettings);
    }

    // Taken by value so the lambda can move the list into the scenario; the lambda captures it by
    // reference, so it is valid only while this call lasts.
    void ServeRunTypes(std::vector<refservice::RunType> runTypes) {
        Change([&](refservice::Scenario& s) { s.RunTypes = std::move(runTypes); });
    }

    // The processing modes offered for a package with this project tagged value.
    std::vector<std::string> Offered(const std::string& project) {
        // A new form for each call, so each project is matched against the run types being served
        // at that moment.
        TPublishFrm form(nullptr, *Job, project);
        std::vector<std::string> items;
        // The items are read inside ShowWith while the dialog is open; the failed-load test shows
        // that a form which never opens keeps an empty list.
        ShowWith(form, [&] { items = Items(form.PropertiesComboBox); });
        return items;
    }

    // Created in SetUp once the global settings exist, and owned by the fixture for the length of
    // the test.
    std::unique_ptr<TJobSettings> Job;
};

TEST_F(PublishFormTest, OffersTheRunTypesOfThePackagesProject) {
    // Each case pairs a project tagged value with the names expected, in the service's order. "
    // MyProject " matches both "myproject" and "MYPROJECT ", "other" matches "Other", and an empty
    // or unknown project offers all three.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {" MyProject ", {"Check", "Publish"}},
        {"other", {"Other"}},
        {"", {"Check", "Other", "Publish"}},
        // Nothing names it: every run type.
        {"Elsewhere", {"Check", "Other", "Publish"}},
    };
    // The project is streamed into the failure text so a failing case names itself.
    for (const auto& [project, offered] : cases)
        EXPECT_THAT(Offered(project), ElementsAreArray(offered)) << "project \"" << project << "\"";
}

TEST_F(PublishFormTest, OnlyAsciiLettersAreComparedWithoutCase) {
    // Replaces the three fixture run types with one whose project starts with a non-ASCII letter
    // and one plain entry.
    ServeRunTypes({{"Umlaut", "", "\xC3\xA4projekt"}, {"Plain", "", "x"}});
    // Upper-case A with diaeresis against the lower-case one: no match, so all are offered.
    EXPECT_THAT(Offered("\xC3\x84PROJEKT"), ElementsAre("Umlaut", "Plain"));
    // The same bytes for the first letter, with the ASCII rest differing only in case: a match, so
    // only "Umlaut" is offered.
    EXPECT_THAT(Offered("\xC3\xA4PROJEKT"), ElementsAre("Umlaut"));
}

TEST_F(PublishFormTest, ShowsTheJobsSettingsAndPreselectsTheDefaultModeIgnoringCase) {
    // The stored default is in lower case, yet the list must preselect the item spelled "Publish".
    Job->SetDefaultProperties("publish");
    TPublishFrm form(nullptr, *Job, "");
    ShowWith(form, [&] {
        EXPECT_EQ(form.PropertiesComboBox->currentText(), "Publish");
        EXPECT_EQ(form.PropertiesFileEdit->text(), "/props/run.properties");
        EXPECT_EQ(form.HistoryFileEdit->text(), "history.xlsx");
        // The model-documentation folder as its getter gives it: %appdata% expanded.
        EXPECT_EQ(form.ModelDocFolderEdit->text().toStdString(), Job->ModelDocPath());
        EXPECT_THAT(form.ModelDocFolderEdit->text().toStdString(), Not(HasSubstr("%appdata%")));
    });
    // A default that no run type names falls back to the first item, "Check".
    Job->SetDefaultProperties("not offered");
    TPublishFrm other(nullptr, *Job, "");
    ShowWith(other, [&] { EXPECT_EQ(other.PropertiesComboBox->currentText(), "Check"); });
}

TEST_F(PublishFormTest, OkWritesTheJobsSettingsOnlyAsTyped) {
    // Snapshot of the INI file; the last assertion compares against it to prove that OK writes
    // nothing to disk.
    const std::string fileBefore = testing::ReadWholeFile(ZelvantoSettings->FileName());
    TPublishFrm form(nullptr, *Job, "myproject");
    const auto result = ShowWith(form, [&] {
        // Index 0 is "Check": for "myproject" the list offers "Check" and "Publish", in that
        // order.
        form.PropertiesComboBox->setCurrentIndex(0);
        // An emptied path must be stored empty, not replaced by the earlier value.
        form.PropertiesFileEdit->setText("");
        form.HistoryFileEdit->setText("/nowhere/h.xls");
        // The trailing blank is part of the typed text and must survive into the job's settings.
        form.ModelDocFolderEdit->setText("%appdata%\\docs ");
        form.OKButton->click();
    });
    EXPECT_EQ(result, platform::ui::mrOk);
    EXPECT_EQ(Job->DefaultProperties(), "Check");
    EXPECT_EQ(Job->DefaultPropertiesFilePath(), "");
    EXPECT_EQ(Job->DefaultHistoryFilePath(), "/nowhere/h.xls");
    // A separate TSettings expands the same text, so the expected folder is computed rather than
    // written into the test.
    TSettings expansion;
    expansion.SetModelDocPath("%appdata%\\docs ");
    EXPECT_EQ(Job->ModelDocPath(), expansion.ModelDocPath());
    // Neither the settings object the copy came from nor the file changed.
    EXPECT_EQ(ZelvantoSettings->DefaultProperties(), "Publish");
    EXPECT_EQ(ZelvantoSettings->DefaultHistoryFilePath(), "history.xlsx");
    EXPECT_EQ(testing::ReadWholeFile(ZelvantoSettings->FileName()), fileBefore);
}

TEST_F(PublishFormTest, WithoutRunTypesOkSavesAnEmptyMode) {
    // No run types at all, so the list stays empty.
    ServeRunTypes({});
    TPublishFrm form(nullptr, *Job, "myproject");
    ShowWith(form, [&] {
        EXPECT_EQ(form.PropertiesComboBox->count(), 0);
        form.OKButton->click();
    });
    // An empty list gives an empty mode rather than keeping the job's earlier "Publish".
    EXPECT_EQ(Job->DefaultProperties(), "");
}

TEST_F(PublishFormTest, CancelAndEscapeLeaveTheJobsSettingsAlone) {
    TPublishFrm form(nullptr, *Job, "");
    bool openAfterEscape = false;
    const auto result = ShowWith(form, [&] {
        form.HistoryFileEdit->setText("changed.xls");
        // Escape must not close the dialog, so visibility is read right after the key press.
        QTest::keyClick(&form, Qt::Key_Escape);
        openAfterEscape = form.isVisible();
        // Cancel then ends the dialog; the typed history path must be discarded.
        form.CancelButton->click();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(result, platform::ui::mrCancel);
    EXPECT_EQ(Job->DefaultHistoryFilePath(), "history.xlsx");
}

TEST_F(PublishFormTest, FailedConfigurationLoadClosesUnfilledWithCancel) {
    // A wrong password makes the service reject the configuration request, so the dialog cannot be
    // filled.
    Job->SetPassword("wrong");
    TPublishFrm form(nullptr, *Job, "");
    bool shown = false;
    // The callback never runs: the dialog closes with mrCancel before it is shown.
    EXPECT_EQ(ShowWith(form, [&] { shown = true; }), platform::ui::mrCancel);
    EXPECT_FALSE(shown);
    // Exactly one information box with only an OK button tells the user about the credentials.
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].type, platform::ui::TMsgDlgType::mtInformation);
    EXPECT_EQ(UI->Messages()[0].buttons, platform::ui::mbOK);
    EXPECT_EQ(UI->Messages()[0].text, "Invalid username and/or password");
    // The controls stay unfilled, and the hourglass depth is back to zero after the failure.
    EXPECT_EQ(form.PropertiesComboBox->count(), 0);
    EXPECT_EQ(form.HistoryFileEdit->text(), "");
    EXPECT_EQ(UI->BusyDepth(), 0);
}

TEST_F(PublishFormTest, BrowseStartsInTheEditsFolderWhenItExists) {
    // The folder really exists on disk, so the dialog takes the branch that starts browsing inside
    // the edit's folder.
    const auto folder = IsolatedEnvironment::TempDir() / "histories";
    std::filesystem::create_directories(folder);
    TPublishFrm form(nullptr, *Job, "");
    ShowWith(form, [&] {
        // The edit names a file that need not exist; only its folder is used, which ends up as
        // initialDir with a trailing "/".
        form.HistoryFileEdit->setText(QString::fromStdString((folder / "old.xls").string()));
        UI->ChooseNext((folder / "new.xlsx").string());
        form.BrowseHistoryFileButton->click();
        EXPECT_EQ(form.HistoryFileEdit->text().toStdString(), (folder / "new.xlsx").string());

        form.PropertiesFileEdit->setText("bare.properties");
        UI->ChooseNext(std::nullopt);  // cancelled: the edit keeps its text
        // The scripted cancel leaves the bare name in place; having no existing folder, it gives
        // an empty initialDir.
        form.BrowsePropertiesFileButton->click();
        EXPECT_EQ(form.PropertiesFileEdit->text(), "bare.properties");

        UI->ChooseNext("/data/docs");
        form.BrowseModelDocFolderButton->click();
        EXPECT_EQ(form.ModelDocFolderEdit->text(), "/data/docs");
    });
    // One record for each of the three browse clicks, in click order, the cancelled one included.
    const auto dialogs = UI->FileDialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    // The history browse uses the history filter and starts in the existing folder.
    EXPECT_EQ(dialogs[0].filter, "History files|*.xls;*.xlsx");
    EXPECT_EQ(dialogs[0].initialDir, folder.string() + "/");
    // The properties browse uses the properties filter; the bare file name yields no starting
    // folder.
    EXPECT_EQ(dialogs[1].filter, "Properties Files (.properties)|*.properties");
    EXPECT_EQ(dialogs[1].initialDir, "");
    EXPECT_EQ(dialogs[2].initialDir, "");
}

}  // namespace
}  // namespace zelvanto
