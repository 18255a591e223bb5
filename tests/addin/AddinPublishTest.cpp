// Publishing through the add-in object: the process check, the publish dialog, the jobs
// started on their own workers against the reference service, the one-at-a-time export
// queue and retry. The panel is a stand-in that keeps the jobs it is given; the test's
// thread is the UI thread and serves the workers' hand-overs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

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
#include "support/ZelvantoControlDouble.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ea = platform::ea;
namespace ui = platform::ui;
using com::ComPtr;
using com::Variant;
using refservice::JobScenario;
using ::testing::ElementsAre;

// The stand-in panel, noting at each AddJob the statuses of the jobs it already lists.
class TRecordingPanel : public testing::TZelvantoControlDouble {
  public:
    // One entry per AddJob call, holding the statuses of the jobs listed at that moment, in list
    // order. The export-queue test reads it to see what was running when each job joined the list.
    std::vector<std::vector<std::string>> EarlierStatuses;
    // The statuses are read before the job is forwarded, so the job being added is not among them.
    void AddJob(std::unique_ptr<TJob> Job) override {
        std::vector<std::string> statuses;
        for (const auto& job : Jobs) statuses.push_back(job->Status());
        EarlierStatuses.push_back(std::move(statuses));
        TZelvantoControlDouble::AddJob(std::move(Job));
    }
};

// Runs the SQL on the file and returns the first column of the first row whose value is not null,
// or an empty string. Statements with no rows, such as DELETE, return empty. sqlite3_exec runs
// every statement of a ";"-separated text, and errors are not reported.
std::string ExecSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string first;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
            auto& text = *static_cast<std::string*>(out);
            // Once text is set, later rows leave it alone; only the first non-null value is kept.
            if (text.empty() && values[0]) text = values[0];
            return 0;
        },
        &first, nullptr);
    sqlite3_close(db);
    return first;
}

// The three statuses after which a job's worker has nothing more to do.
bool IsEnded(const TJob& job) {
    const std::string status = job.Status();
    return status == "Finished" || status == "Error" || status == "Cancelled";
}

class AddinPublishTest : public ::testing::Test {
  protected:
    // The order matters. The scripted UI is installed first, so every message is recorded. The
    // settings are read from the rig's saved file before the add-in connects. The control factory
    // is set before EA_Connect, so the add-in's panel is this test's panel.
    void SetUp() override {
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        FPreviousUI = ui::SetUserInterface(std::move(scripted));
        ConfigureLog(testing::IsolatedEnvironment::Root() / "log");
        ZelvantoSettings = std::make_unique<TSettings>();  // reads what the rig saved
        // The factory ignores the requested name and always returns the same panel object.
        Rig.Repository->SetControlFactory([this](const std::string&) {
            return ComPtr<com::IDispatch>(static_cast<IZelvantoFrm*>(Panel.Get()));
        });
        Addin = com::MakeCom<TAddin>();
        Addin->Initialize();
        Call("EA_Connect", {RepositoryArg()});
        Call("EA_FileOpen", {RepositoryArg()});
    }
    void TearDown() override {
        // Every job ends before the objects go, so no worker outlives the test's service.
        WaitUntil([&] { return AllEnded(); });
        Addin.Reset();
        // The host's window list keeps the stand-in, whose jobs keep the repository: the
        // jobs go first, as they would with the window.
        Panel->Jobs.clear();
        Panel.Reset();
        ZelvantoSettings.reset();
        // One last pass over any queued hand-overs, without waiting, before the previous user
        // interface comes back.
        platform::sync::CheckSynchronize(0);
        ui::SetUserInterface(std::move(FPreviousUI));
    }

    Variant RepositoryArg() { return Variant::FromDispatch(Rig.Repository.Get()); }
    // Goes through the IAddin dispatch, as the host does. A failing method surfaces as an
    // exception from CallMethod.
    Variant Call(const char* method, std::vector<Variant> args) {
        return com::CallMethod(static_cast<IAddin*>(Addin.Get()), method, std::move(args));
    }
    // Selecting the package in the repository is not enough on its own. The add-in learns of the
    // choice only through EA_OnContextItemChanged, with the package object type.
    void SelectPackage(const std::string& guid) {
        ASSERT_TRUE(Rig.Repository->SelectPackage(guid));
        Call("EA_OnContextItemChanged",
             {RepositoryArg(), Variant::FromString(guid), Variant::FromI4(ea::otPackage)});
    }
    void MenuPublish() {
        Call("EA_MenuClick", {RepositoryArg(), Variant::FromString(""),
                              Variant::FromString(menuMain), Variant::FromString(menuPublish)});
    }
    void SelectAndPublish() {
        SelectPackage(Rig.Facts.publishedPackageGuid);
        MenuPublish();
    }
    void SetJobs(JobScenario jobs) {
        refservice::Scenario scenario = Rig.Service.CurrentScenario();
        scenario.Jobs = std::move(jobs);
        Rig.Service.SetScenario(std::move(scenario));
    }
    // Serves the workers' hand-overs, one batch at a time, until `done` holds.
    template <class Done>
    void WaitUntil(Done done) {
        // At most 100000 passes, each serving one batch of hand-overs with a wait bound of 20. The
        // final ASSERT turns a timeout into a failure instead of a hang.
        for (int i = 0; i < 100000 && !done(); ++i) platform::sync::CheckSynchronize(20);
        ASSERT_TRUE(done());
    }
    // Waiting jobs are not in the panel's list, so the waiting count must also be zero before
    // every job counts as ended.
    bool AllEnded() {
        return Addin->WaitingJobCount() == 0 &&
               std::all_of(Panel->Jobs.begin(), Panel->Jobs.end(),
                           [](const auto& job) { return IsEnded(*job); });
    }
    // Lets the last hand-overs (the completion events) run.
    void Drain() {
        // Keeps serving until a pass with a wait bound of 200 runs nothing. This lets completion
        // events that arrive after the status change still reach the panel.
        while (platform::sync::CheckSynchronize(200)) {
        }
    }

    testing::JobTestRig Rig;
    ui::TScriptedUserInterface* UI = nullptr;
    // Created before SetUp runs, so the control factory's lambda can hand it out from EA_Connect
    // onward.
    ComPtr<TRecordingPanel> Panel = com::MakeCom<TRecordingPanel>();
    ComPtr<TAddin> Addin;

  private:
    std::unique_ptr<ui::TUserInterface> FPreviousUI;
};

TEST_F(AddinPublishTest, APublicationRunsToFinishedWithTheDownloadedArchive) {
    SelectAndPublish();

    ASSERT_EQ(Panel->Jobs.size(), 1u);
    // The publish dialog is opened once, with an empty tagged-value project.
    EXPECT_THAT(Panel->PublishDialogProjects, ElementsAre(""));
    TJob& job = *Panel->Jobs[0];
    EXPECT_EQ(ea::PackageGUID(job.SourcePackage().Get()), Rig.Facts.publishedPackageGuid);
    EXPECT_EQ(job.Settings().DefaultProcessName(), "Release 2024.1");
    WaitUntil([&] { return AllEnded(); });
    Drain();

    EXPECT_EQ(job.Status(), "Finished");
    EXPECT_EQ(testing::ReadWholeFile(job.DownloadPath()), JobScenario::Compiled().ResultArchive);
    // The finished job no longer blocks the export slot, so a new job could start.
    EXPECT_TRUE(Addin->CanJobStart());
    // Every progress report and the completion refreshed the job's row.
    EXPECT_GE(std::count(Panel->Refreshed.begin(), Panel->Refreshed.end(), &job), 5);
    EXPECT_TRUE(std::find(Panel->Refreshed.begin(), Panel->Refreshed.end(), nullptr) ==
                Panel->Refreshed.end());
    EXPECT_TRUE(UI->MessageTexts().empty());
}

// An empty process name and a whitespace-only one both count as unset. Each attempt only shows the
// information message, and no dialog opens.
TEST_F(AddinPublishTest, WithoutProcessOnlyAMessageIsShown) {
    for (const char* process : {"", " \t "}) {
        ZelvantoSettings->SetDefaultProcessName(process);
        SelectAndPublish();
    }
    EXPECT_THAT(UI->MessageTexts(),
                ElementsAre("Please set the \"Process\" in the Settings dialog first",
                            "Please set the \"Process\" in the Settings dialog first"));
    EXPECT_EQ(UI->Messages()[0].type, ui::TMsgDlgType::mtInformation);
    EXPECT_TRUE(Panel->PublishDialogProjects.empty());
    EXPECT_TRUE(Panel->Jobs.empty());
}

TEST_F(AddinPublishTest, ACancelledDialogStartsNothing) {
    // Answering false to the dialog: the dialog is shown once, but no job is listed or queued.
    Panel->PublishDialogAnswer = false;
    SelectAndPublish();
    EXPECT_EQ(Panel->PublishDialogProjects.size(), 1u);
    EXPECT_TRUE(Panel->Jobs.empty());
    EXPECT_EQ(Addin->WaitingJobCount(), 0u);
}

// The query picks the first non-root package other than the published one, which the add-in must
// refuse. The menu command and a direct PublishClick must both do nothing, not even show a
// message.
TEST_F(AddinPublishTest, APackageThatMayNotBePublishedIsIgnoredSilently) {
    // A package of the model with neither stereotype nor tagged value.
    const std::string other =
        ExecSql(Rig.Repository->Store().File(),
                "SELECT ea_guid FROM t_package WHERE Parent_ID <> 0 AND ea_guid <> '" +
                    Rig.Facts.publishedPackageGuid + "' ORDER BY Package_ID LIMIT 1");
    ASSERT_FALSE(other.empty());
    const ComPtr<ea::IDualPackage> package = ea::GetPackageByGuid(Rig.Repository.Get(), other);
    ASSERT_FALSE(Addin->CanBePublished(package.Get()));
    SelectPackage(other);
    MenuPublish();
    Addin->PublishClick(nullptr);
    EXPECT_TRUE(Panel->PublishDialogProjects.empty());
    EXPECT_TRUE(Panel->Jobs.empty());
    EXPECT_TRUE(UI->MessageTexts().empty());
}

TEST_F(AddinPublishTest, ThePanelsPublishButtonPublishesTheSelectedPackage) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    ASSERT_TRUE(Panel->OnPublishClick);
    Panel->OnPublishClick(nullptr);
    EXPECT_EQ(Panel->Jobs.size(), 1u);
}

// No job has reported exporting yet, so CanJobStart stays true, and both publications start at
// once without queueing.
TEST_F(AddinPublishTest, PublicationsBeforeTheFirstReportAllStart) {
    SelectAndPublish();
    MenuPublish();
    EXPECT_EQ(Panel->Jobs.size(), 2u);
    EXPECT_EQ(Addin->WaitingJobCount(), 0u);
    WaitUntil([&] { return AllEnded(); });
    for (const auto& job : Panel->Jobs) EXPECT_EQ(job->Status(), "Finished");
}

TEST_F(AddinPublishTest, PublicationsDuringAnExportWaitAndStartOneByOneInOrder) {
    SelectAndPublish();
    ASSERT_EQ(Panel->Jobs.size(), 1u);
    // Waits until the first job reports its export, which closes the slot; the next three
    // publications must then queue.
    WaitUntil([&] { return !Addin->CanJobStart(); });  // the first job's export report came
    MenuPublish();
    MenuPublish();
    MenuPublish();

    EXPECT_EQ(Panel->Jobs.size(), 1u);  // waiting jobs are not shown
    EXPECT_EQ(Addin->WaitingJobCount(), 3u);
    WaitUntil([&] { return AllEnded(); });

    ASSERT_EQ(Panel->Jobs.size(), 4u);
    // Each job started only when no listed job was exporting.
    for (const auto& statuses : Panel->EarlierStatuses)
        for (const std::string& status : statuses)
            EXPECT_NE(status.rfind("Exporting", 0), 0u) << status;
    // First in, first out: the job numbers rise in the order the jobs were listed.
    for (std::size_t i = 1; i < Panel->Jobs.size(); ++i)
        EXPECT_LT(Panel->Jobs[i - 1]->JobNumber(), Panel->Jobs[i]->JobNumber());
    for (const auto& job : Panel->Jobs) EXPECT_EQ(job->Status(), "Finished");
}

// A retry reuses the failed job's own copy of the settings. The later changes to the process
// ("Release 2099.9") and properties ("Other") must not appear; the retry keeps "Release 2024.1"
// and "Validate".
TEST_F(AddinPublishTest, AFailedJobIsRetriedWithItsOwnSettings) {
    SetJobs(JobScenario::Failed());
    SelectAndPublish();
    WaitUntil([&] { return AllEnded(); });
    TJob& failed = *Panel->Jobs[0];
    ASSERT_EQ(failed.Status(), "Error");

    // Later changes of the settings do not reach the retry.
    ZelvantoSettings->SetDefaultProcessName("Release 2099.9");
    ZelvantoSettings->SetDefaultProperties("Other");
    SetJobs(JobScenario::Compiled());
    const std::size_t dialogs = Panel->PublishDialogProjects.size();
    ASSERT_TRUE(Panel->OnRetryClick);
    // A retry must not open the publish dialog, so the dialog count stays unchanged.
    Panel->OnRetryClick(nullptr, &failed);

    ASSERT_EQ(Panel->Jobs.size(), 2u);
    EXPECT_EQ(Panel->PublishDialogProjects.size(), dialogs);  // no dialog for a retry
    TJob& retried = *Panel->Jobs[1];
    EXPECT_EQ(retried.Settings().DefaultProcessName(), "Release 2024.1");
    EXPECT_EQ(retried.Settings().DefaultProperties(), "Validate");
    EXPECT_EQ(retried.SourcePackage().Get(), failed.SourcePackage().Get());
    WaitUntil([&] { return AllEnded(); });
    EXPECT_EQ(retried.Status(), "Finished");
}

TEST_F(AddinPublishTest, RetryOfAPackageNoLongerInTheModelDoesNothing) {
    SelectAndPublish();
    WaitUntil([&] { return AllEnded(); });
    TJob& job = *Panel->Jobs[0];
    // The package is deleted and the model opened again.
    const std::filesystem::path file = Rig.Repository->Store().File();
    const std::string guid = Rig.Facts.publishedPackageGuid;
    // Deleting the package's rows from both tables and reopening the file makes the guid unknown
    // to the new repository.
    ExecSql(file, "DELETE FROM t_object WHERE ea_guid = '" + guid +
                      "'; DELETE FROM t_package WHERE ea_guid = '" + guid + "'");
    ComPtr<modelhost::Repository> reopened = modelhost::Repository::Open(file);
    Call("EA_FileOpen", {Variant::FromDispatch(reopened.Get())});
    ASSERT_FALSE(ea::GetElementByGuid(reopened.Get(), guid));

    // With the source package gone, the retry is ignored silently: no new job and no message.
    Panel->OnRetryClick(nullptr, &job);
    EXPECT_EQ(Panel->Jobs.size(), 1u);
    EXPECT_TRUE(UI->MessageTexts().empty());
}

// Each job command is called with no job and must do nothing. No job-selection handler is
// installed.
TEST_F(AddinPublishTest, JobCommandsWithoutJobDoNothing) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    for (const auto* event : {&Panel->OnRetryClick, &Panel->OnViewWarningsClick,
                              &Panel->OnReportClick, &Panel->OnResultsClick}) {
        ASSERT_TRUE(*event);
        (*event)(nullptr, nullptr);
    }
    EXPECT_FALSE(Panel->OnSelectJob);
    EXPECT_TRUE(Panel->Jobs.empty());
    EXPECT_TRUE(UI->MessageTexts().empty());
}

TEST_F(AddinPublishTest, ACompletionWithoutResultRefreshesEveryRow) {
    SelectPackage(Rig.Facts.publishedPackageGuid);
    // A completion whose result holds no job makes the add-in refresh the whole list, which is
    // recorded as nullptr.
    TRunWorkerCompletedEventArgs empty({}, nullptr, false);
    Addin->BackgroundWorkerRunWorkerCompleted(nullptr, empty);
    EXPECT_THAT(Panel->Refreshed, ElementsAre(nullptr));
}

// With no job, the work handler hands that same null TJob* back as its result.
TEST_F(AddinPublishTest, TheDoWorkHandlerAnswersAnEmptyJobAsItsResult) {
    TDoWorkEventArgs noJob(static_cast<TJob*>(nullptr));
    TAddin::BackgroundWorkerDoWork(nullptr, noJob);
    EXPECT_EQ(std::any_cast<TJob*>(noJob.Result()), nullptr);
}

}  // namespace
}  // namespace zelvanto
