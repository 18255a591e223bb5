// Publishing end to end as EA drives it: the add-in object creates the real main panel as
// its add-in window, the menu command shows the real publish dialog, the job runs against
// the reference service on the generated model, and the panel's wake-up brings every worker
// event to the UI thread while Qt's event loop runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "JobTestRig.h"
#include "addin/Addin.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "platform/com/Dispatch.h"
#include "platform/ea/Calls.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "service/Settings.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "ui/PublishForm.h"
#include "ui/ZelvantoForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ea = platform::ea;
namespace ui = platform::ui;
using com::ComPtr;
using com::Variant;
using refservice::JobScenario;

class ZelvantoFormPublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        FPreviousUI = ui::SetUserInterface(std::move(scripted));
        ConfigureLog(testing::IsolatedEnvironment::Root() / "log");
        ZelvantoSettings = std::make_unique<TSettings>();
        Rig.Repository->SetControlFactory([this](const std::string& progId) {
            ProgIds.push_back(progId);
            Control = CreateWindowControl<TZelvantoFrm>();
            return Control.As<com::IDispatch>();
        });
        Addin = com::MakeCom<TAddin>();
        Addin->Initialize();
        Call("EA_Connect", {RepositoryArg()});
        Call("EA_FileOpen", {RepositoryArg()});
    }
    void TearDown() override {
        if (Control) {
            WaitUntil([&] { return AllEnded(); });
            // The host's window list keeps the panel, whose jobs keep the repository: the
            // rows and their jobs go first, as they would with the window.
            Panel().JobListView->clear();
            QApplication::processEvents();
        }
        Addin.Reset();
        Control.Reset();
        ZelvantoSettings.reset();
        platform::sync::SetWakeMainThread({});
        ui::SetUserInterface(std::move(FPreviousUI));
    }

    Variant RepositoryArg() { return Variant::FromDispatch(Rig.Repository.Get()); }
    Variant Call(const char* method, std::vector<Variant> args) {
        return com::CallMethod(static_cast<IAddin*>(Addin.Get()), method, std::move(args));
    }
    void SelectPackage(const std::string& guid) {
        ASSERT_TRUE(Rig.Repository->SelectPackage(guid));
        Call("EA_OnContextItemChanged",
             {RepositoryArg(), Variant::FromString(guid), Variant::FromI4(ea::otPackage)});
    }
    // The menu command, with the publish dialog answered by its OK button (or Cancel).
    void PublishWithDialog(bool accept = true) {
        QTimer::singleShot(0, [this, accept] {
            auto* dialog = qobject_cast<TPublishFrm*>(QApplication::activeModalWidget());
            if (!dialog) return;
            DialogOwners.push_back(dialog->parentWidget());
            DialogModes.push_back(dialog->PropertiesComboBox->currentText().toStdString());
            QTest::mouseClick(accept ? dialog->OKButton : dialog->CancelButton, Qt::LeftButton);
        });
        Call("EA_MenuClick", {RepositoryArg(), Variant::FromString(""),
                              Variant::FromString(menuMain), Variant::FromString(menuPublish)});
    }
    void SetJobs(JobScenario jobs) {
        refservice::Scenario scenario = Rig.Service.CurrentScenario();
        scenario.Jobs = std::move(jobs);
        Rig.Service.SetScenario(std::move(scenario));
    }
    TZelvantoFrm& Panel() { return *static_cast<TZelvantoFrm*>(Control.As<IZelvantoFrm>().Get()); }
    TJob* JobInRow(int row) {
        QTreeWidgetItem* item = Panel().JobListView->topLevelItem(row);
        Panel().JobListView->setCurrentItem(item);
        return Panel().SelectedJob();
    }
    std::string Cell(int row) {
        return Panel().JobListView->topLevelItem(row)->text(1).toStdString();
    }
    int Rows() { return Panel().JobListView->topLevelItemCount(); }
    bool AllEnded() {
        if (Addin->WaitingJobCount() > 0) return false;
        for (int row = 0; row < Rows(); ++row) {
            const std::string cell = Cell(row);
            if (cell.rfind("Finished", 0) != 0 && cell.rfind("Error", 0) != 0) return false;
        }
        return true;
    }
    // Runs Qt's event loop, and with it the panel's wake-ups, until `done` holds.
    template <class Done>
    void WaitUntil(Done done) {
        ASSERT_TRUE(QTest::qWaitFor(done, 120000));
    }

    testing::JobTestRig Rig;
    ui::TScriptedUserInterface* UI = nullptr;
    ComPtr<com::IUnknown> Control;
    ComPtr<TAddin> Addin;
    std::vector<std::string> ProgIds;
    std::vector<QWidget*> DialogOwners;
    std::vector<std::string> DialogModes;

  private:
    std::unique_ptr<ui::TUserInterface> FPreviousUI;
};

TEST_F(ZelvantoFormPublishTest, APackageIsPublishedFromTheMenuToFinishedWithItsArchive) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    ASSERT_EQ(ProgIds, (std::vector<std::string>{"EAZelvantoAddin.ZelvantoFrm64"}));
    EXPECT_EQ(Panel().SelectedPackageLabel->text().toStdString(),
              "Package: " + Rig.Facts.publishedPackageName);
    EXPECT_TRUE(Panel().PublishButton->isEnabled());

    PublishWithDialog();

    ASSERT_EQ(DialogOwners, (std::vector<QWidget*>{&Panel()}));
    EXPECT_EQ(DialogModes, (std::vector<std::string>{"Validate"}));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Panel().JobListView->topLevelItem(0)->text(0).toStdString(),
              Rig.Facts.publishedPackageName);
    WaitUntil([&] { return AllEnded(); });

    EXPECT_EQ(Cell(0), "Finished (Job compiled)");
    TJob* job = JobInRow(0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(testing::ReadWholeFile(job->DownloadPath()), JobScenario::Compiled().ResultArchive);
    EXPECT_TRUE(Panel().ResultsButton->isEnabled());
    EXPECT_TRUE(Panel().ReportButton->isEnabled());
    EXPECT_EQ(Panel().JobIDEdit->text().toStdString(), "job-1");
    EXPECT_TRUE(UI->MessageTexts().empty()) << UI->MessageTexts().front();
}

TEST_F(ZelvantoFormPublishTest, ACancelledDialogAddsNoRow) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    PublishWithDialog(false);
    EXPECT_EQ(DialogOwners.size(), 1u);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(ZelvantoFormPublishTest, ThePublishButtonAndARetryOfAFailedJobGoThroughThePanel) {
    SetJobs(JobScenario::Failed());
    SelectPackage(Rig.Facts.publishedPackageGuid);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<TPublishFrm*>(QApplication::activeModalWidget()))
            QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    QTest::mouseClick(Panel().PublishButton, Qt::LeftButton);
    ASSERT_EQ(Rows(), 1);
    WaitUntil([&] { return AllEnded(); });
    EXPECT_EQ(Cell(0), "Error (see log file for more information)");
    JobInRow(0);
    ASSERT_TRUE(Panel().RetryButton->isEnabled());
    EXPECT_FALSE(Panel().ReportButton->isEnabled());

    SetJobs(JobScenario::Compiled());
    QTest::mouseClick(Panel().RetryButton, Qt::LeftButton);  // no dialog for a retry

    ASSERT_EQ(Rows(), 2);
    WaitUntil([&] { return AllEnded(); });
    EXPECT_EQ(Cell(0), "Finished (Job compiled)");
    EXPECT_EQ(Cell(1), "Error (see log file for more information)");
    EXPECT_TRUE(UI->MessageTexts().empty());
}

// Reports refused with 503 on every poll: the row does not sit at "Upload Finished" but shows
// the seconds the job has waited, growing, until the time-out ends it in "Error".
TEST_F(ZelvantoFormPublishTest, ARowWhoseReportsAreRefusedShowsTheSecondsItWaits) {
    refservice::ReportStep busy;
    busy.HttpStatus = 503;
    JobScenario refused = JobScenario::Compiled();
    refused.Reports = {busy};
    SetJobs(refused);
    ZelvantoSettings->SetTimeOutInSeconds(3);
    SelectPackage(Rig.Facts.publishedPackageGuid);
    PublishWithDialog();
    ASSERT_EQ(Rows(), 1);

    std::vector<int> seconds;
    const std::regex waiting(R"(Upload Finished \((\d+) seconds\))");
    WaitUntil([&] {
        std::smatch match;
        const std::string cell = Cell(0);
        if (std::regex_match(cell, match, waiting)) {
            const int shown = std::stoi(match[1]);
            if (seconds.empty() || seconds.back() != shown) seconds.push_back(shown);
        }
        return AllEnded();
    });

    EXPECT_EQ(Cell(0), "Error (see log file for more information)");
    EXPECT_GE(seconds.size(), 2u) << ::testing::PrintToString(seconds);
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()))
        << ::testing::PrintToString(seconds);
}

TEST_F(ZelvantoFormPublishTest, APublicationDuringAnExportShowsUpWhenTheExportIsOver) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    PublishWithDialog();
    // One batch of hand-overs at a time, so that the closed gate is seen before the
    // job's next report opens it again.
    while (Addin->CanJobStart()) platform::sync::CheckSynchronize(20);
    // Without the dialog, whose own event loop would let the export end meanwhile.
    Addin->Publish(ea::GetPackageByGuid(Rig.Repository.Get(), Rig.Facts.publishedPackageGuid),
                   std::make_unique<TJobSettings>(*ZelvantoSettings));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Addin->WaitingJobCount(), 1u);

    WaitUntil([&] { return Rows() == 2; });
    EXPECT_NE(Cell(1).rfind("Exporting", 0), 0u);  // the first job had left its export
    WaitUntil([&] { return AllEnded(); });
    EXPECT_EQ(Cell(0), "Finished (Job compiled)");
    EXPECT_EQ(Cell(1), "Finished (Job compiled)");
}

}  // namespace
}  // namespace zelvanto
