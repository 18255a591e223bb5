// The job list as EA drives it: the add-in object's "&Joblist" command creates the real main
// panel, whose opener adds the real job-list tab in the host's model; the tab lists the
// reference service's jobs, sorts them, opens a report in the report tab and saves an archive;
// closing the model removes the tab, and the add-in's end empties it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "JobTestRig.h"
#include "addin/Addin.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "platform/com/Dispatch.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "support/IsolatedEnvironment.h"
#include "support/ReportFrmDouble.h"
#include "support/ZipReading.h"
#include "ui/JobListForm.h"
#include "ui/ZelvantoForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ui = platform::ui;
using com::ComPtr;
using com::Variant;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::TReportFrmDouble;

class JobListEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        FPreviousUI = ui::SetUserInterface(std::move(scripted));
        FPreviousShell = platform::win::SetShellHandler(
            [this](const platform::win::TShellRequest& r) { Opened.push_back(r.file); });
        ConfigureLog(testing::IsolatedEnvironment::Root() / "log");
        ZelvantoSettings = std::make_unique<TSettings>();
        Rig.Service.ChangeScenario([](refservice::Scenario& s) {
            s.UserAuthorities["user"] = {"JOB-LIST-ALL", "RELEASE-ZIP-ALL"};
        });
        Rig.Repository->SetControlFactory(
            [this](const std::string& progId) -> ComPtr<com::IDispatch> {
                ProgIds.push_back(progId);
                if (progId == "EAZelvantoAddin.ZelvantoFrm64") {
                    Panel = CreateWindowControl<TZelvantoFrm>();
                    return Panel.As<com::IDispatch>();
                }
                if (progId == "EAZelvantoAddin.JobListFrm64")
                    return CreateWindowControl<TJobListFrm>().As<com::IDispatch>();
                if (progId == "EAZelvantoAddin.ReportFrm64") {
                    Report = com::MakeCom<TReportFrmDouble>();
                    return ComPtr<com::IDispatch>(static_cast<IReportFrm*>(Report.Get()));
                }
                return {};
            });
        Addin = com::MakeCom<TAddin>();
        Addin->Initialize();
        Call("EA_Connect", {RepositoryArg()});
        Call("EA_FileOpen", {RepositoryArg()});
    }
    void TearDown() override {
        Addin.Reset();
        Panel.Reset();
        Report.Reset();
        ZelvantoSettings.reset();
        platform::sync::SetWakeMainThread({});
        platform::win::SetShellHandler(std::move(FPreviousShell));
        ui::SetUserInterface(std::move(FPreviousUI));
    }

    Variant RepositoryArg() { return Variant::FromDispatch(Rig.Repository.Get()); }
    Variant Call(const char* method, std::vector<Variant> args) {
        return com::CallMethod(static_cast<IAddin*>(Addin.Get()), method, std::move(args));
    }
    void JobListCommand() {
        Call("EA_MenuClick", {RepositoryArg(), Variant::FromString(""),
                              Variant::FromString(menuMain), Variant::FromString(menuJobList)});
    }
    // The job-list window of the tab the host holds.
    TJobListFrm& Tab() {
        for (const auto& tab : Rig.Repository->Tabs())
            if (tab.name == "Zelvanto Joblist")
                return *static_cast<TJobListFrm*>(tab.control.As<IJobListFrm>().Get());
        throw std::runtime_error("the job-list tab is not open");
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        QTreeWidget* list = Tab().JobListView;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            cells.push_back(list->topLevelItem(i)->text(column).toStdString());
        return cells;
    }
    void ClickHeader(int column) {
        QHeaderView* header = Tab().JobListView->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    std::size_t JobListRequests() { return Rig.RequestsTo("job-list").size(); }

    testing::JobTestRig Rig;
    ui::TScriptedUserInterface* UI = nullptr;
    ComPtr<TAddin> Addin;
    ComPtr<com::IUnknown> Panel;
    ComPtr<TReportFrmDouble> Report;
    std::vector<std::string> ProgIds;
    std::vector<std::string> Opened;

  private:
    std::unique_ptr<ui::TUserInterface> FPreviousUI;
    platform::win::TShellHandler FPreviousShell;
};

TEST_F(JobListEndToEndTest, TheMenuCommandListsSortsOpensAReportAndSavesAnArchive) {
    JobListCommand();
    EXPECT_THAT(ProgIds,
                ElementsAre("EAZelvantoAddin.ZelvantoFrm64", "EAZelvantoAddin.JobListFrm64"));
    ASSERT_TRUE(JobListFrm);
    Tab().resize(1000, 400);
    Tab().show();
    EXPECT_EQ(Column(6), (std::vector<std::string>{"job-3", "job-2"}));  // the last 30 days
    EXPECT_EQ(Tab().JobListView->columnCount(), 10);
    EXPECT_TRUE(Tab().DownloadJobZipMenuItem->isEnabled());

    ClickHeader(2);
    EXPECT_EQ(Column(2), (std::vector<std::string>{"12", "3"}));

    Tab().JobListView->setCurrentItem(Tab().JobListView->topLevelItem(1));
    Tab().OpenReportMenuItem->trigger();
    ASSERT_TRUE(Report);
    EXPECT_THAT(Report->Navigated, ElementsAre(Rig.Service.ServiceUrl() +
                                               "download/dat/job-3/work/app/doc/index.html"));

    const std::filesystem::path chosen = Rig.ResultsFolder() / "job-3.zip";
    UI->ChooseNext(chosen.string());
    Tab().DownloadJobZipMenuItem->trigger();
    EXPECT_EQ(testing::ReadZipEntries(chosen).at("job.txt"), "Job job-3\n");
    EXPECT_THAT(Opened, ElementsAre(chosen.string()));
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());

    // While the tab is open the command only activates it.
    JobListCommand();
    EXPECT_EQ(JobListRequests(), 1u);
    EXPECT_EQ(Rig.Repository->ActiveTab(), "Zelvanto Joblist");

    // Closing the model removes the tabs and forgets them.
    Call("EA_FileClose", {RepositoryArg()});
    EXPECT_FALSE(JobListFrm);
    EXPECT_FALSE(ReportFrm);
    EXPECT_TRUE(Rig.Repository->Tabs().empty());
}

TEST_F(JobListEndToEndTest, TheAddinsEndEmptiesTheOpenListAndForgetsIt) {
    JobListCommand();
    ASSERT_EQ(Tab().JobListView->topLevelItemCount(), 2);
    Addin.Reset();
    EXPECT_FALSE(JobListFrm);
    EXPECT_EQ(Tab().JobListView->topLevelItemCount(), 0);  // the host still shows the tab
}

}  // namespace
}  // namespace zelvanto
