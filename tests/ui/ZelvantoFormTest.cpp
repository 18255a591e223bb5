// The main panel as EA hosts it: created through its control, driven by real jobs that run
// against the reference service on a generated model, with the worker events reaching the
// UI thread through the panel's own wake-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <thread>

#include "JobTestRig.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "support/IsolatedEnvironment.h"
#include "ui/AboutForm.h"
#include "ui/ZelvantoForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace ui = platform::ui;
using com::ComPtr;
using refservice::JobScenario;
using refservice::ReportStep;
using Clock = std::chrono::system_clock;

// ---- the status cell and the column widths ----------------------------------------------

struct StatusCase {
    const char* name;
    TJobStatusFacts facts;
    const char* expected;
};
// Prints only the case's name, so a failing case is reported by that name and the facts need no
// printer of their own.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

// A fixed instant fifty years of 365 days after the clock's epoch, passed to JobStatusText as the
// current time, so the expected texts never depend on the wall clock; each case places its start
// time relative to it.
const Clock::time_point Now = Clock::time_point(std::chrono::hours(24 * 365 * 50));

class JobStatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(JobStatusTextTest, StatusGetsTheSuffixItsRuleCallsFor) {
    EXPECT_EQ(JobStatusText(GetParam().facts, Now), GetParam().expected);
}

using std::chrono::milliseconds;
// The cases pin these rules. A status starting with "Finished" gets its message in parentheses
// when there is one, even when timed out. A status starting with "Error", "Errors" included,
// always gets the log-file suffix. Any other status gets "(Timed Out)" when timed out, and
// otherwise the whole seconds between its start and now when its fourth field is non-zero. Those
// seconds are truncated and taken either way round: 75900 ms gives 75, 2500 ms ahead gives 2, 999
// ms gives 0. "In Progress" instead shows a non-empty message. The prefix match is case-sensitive,
// so "finished" stays bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobStatusTextTest,
    ::testing::Values(
        StatusCase{"FinishedWithMessage",
                   {"Finished", "3 warnings", false, 2, Now},
                   "Finished (3 warnings)"},
        StatusCase{"FinishedWithoutMessage", {"Finished", "", false, 2, Now}, "Finished"},
        StatusCase{"FinishedTimedOut", {"Finished", "done", true, 2, Now}, "Finished (done)"},
        StatusCase{"FinishedPrefix", {"Finished late", "m", false, 0, Now}, "Finished late (m)"},
        StatusCase{
            "Error", {"Error", "any", true, 3, Now}, "Error (see log file for more information)"},
        StatusCase{"ErrorPrefix",
                   {"Errors", "", false, 0, Now},
                   "Errors (see log file for more information)"},
        StatusCase{"QueuedTimedOut", {"Queued", "m", true, 2, Now}, "Queued (Timed Out)"},
        StatusCase{"QueuedWithTries",
                   {"Queued", "", false, 2, Now - milliseconds(75900)},
                   "Queued (75 seconds)"},
        StatusCase{"StartInTheFuture",
                   {"Queued", "", false, 1, Now + milliseconds(2500)},
                   "Queued (2 seconds)"},
        StatusCase{"QueuedWithoutTries", {"Queued", "m", false, 0, Now}, "Queued"},
        StatusCase{"InProgressEmptyMessage", {"In Progress", "", false, 4, Now}, "In Progress"},
        StatusCase{"InProgressWithMessage",
                   {"In Progress", "Validating", false, 4, Now},
                   "In Progress (Validating)"},
        StatusCase{"LowerCaseFinished", {"finished", "m", false, 0, Now}, "finished"},
        StatusCase{"ServiceStatus",
                   {"Paused", "m", false, 1, Now - milliseconds(999)},
                   "Paused (0 seconds)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each column gets its share of the width rounded half to even, less two. For 398: 30% is 119.4,
// so 119 and 117; 70% is 278.6, so 279 and 277. For 15: 4.5 rounds to 4, giving 2, and 10.5 rounds
// to 10, giving 8. A zero width gives -2 for both columns.
TEST(JobListColumnWidthsTest, ThirtyAndSeventyPercentRoundedHalfToEvenLessTwo) {
    EXPECT_EQ(JobListColumnWidths(398), std::make_pair(117, 277));
    EXPECT_EQ(JobListColumnWidths(100), std::make_pair(28, 68));
    EXPECT_EQ(JobListColumnWidths(15), std::make_pair(2, 8));
    EXPECT_EQ(JobListColumnWidths(0), std::make_pair(-2, -2));
}

// ---- the panel ---------------------------------------------------------------------------

class ZelvantoFormTest : public ::testing::Test {
  protected:
    // The scripted interface replaces the global one, so message boxes are recorded in
    // MessageTexts instead of shown. The one it replaces is kept and put back in TearDown.
    void SetUp() override {
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        FPrevious = ui::SetUserInterface(std::move(scripted));
        ConfigureLog(testing::IsolatedEnvironment::Root() / "log");
        // The details of an added job are expected to show this history path, so it is set and
        // saved before any job or panel is made.
        Rig.Settings->SetDefaultHistoryFilePath("C:\\history\\model.xml");
        Rig.Settings->SaveConfig();
        // The fixture holds the control's reference, and resetting it frees the panel; several
        // tests rely on that to see jobs freed.
        Control = CreateWindowControl<TZelvantoFrm>();
    }
    void TearDown() override {
        // The panel goes first. Then the process-wide wake-up hook is cleared, so a later test
        // starts with no wake target. The user interface is restored last.
        Control.Reset();
        platform::sync::SetWakeMainThread({});
        ui::SetUserInterface(std::move(FPrevious));
    }

    IZelvantoFrm* Interface() {
        ComPtr<IZelvantoFrm> frm = Control.As<IZelvantoFrm>();
        // The pointer is taken anew on each call and is only valid while Control is set.
        return frm.Get();  // the control keeps its reference
    }
    // The static_cast from the interface to the class requires that TZelvantoFrm is the only
    // implementation behind this control.
    TZelvantoFrm& Panel() { return *static_cast<TZelvantoFrm*>(Interface()); }

    // Runs the job on a worker of its own as the add-in does: in the panel first, the
    // progress and completion events refreshing its row.
    TJob* Start(std::unique_ptr<TJob> job) {
        // Built the way the add-in builds it: reporting progress, so events reach the panel, and
        // supporting cancellation, so freeing the job can stop it.
        auto worker = std::make_unique<TBackgroundWorker>();
        worker->SetWorkerReportsProgress(true);
        worker->SetWorkerSupportsCancellation(true);
        // Runs on the worker's thread. The job gets the worker so it can report progress and see a
        // cancellation. Its own pointer is set as the result so the completion handler can find
        // it.
        worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs& e) {
            TJob* running = std::any_cast<TJob*>(e.Argument());
            running->StartJob(static_cast<TBackgroundWorker*>(sender));
            e.SetResult(running);
        });
        worker->SetOnProgressChanged(
            [this](TCustomBackgroundWorker*, TProgressChangedEventArgs& e) {
                // The thread is recorded so a test can check that both handlers ran on the UI
                // thread, reached through the panel's wake-up.
                HandlerThreads.push_back(std::this_thread::get_id());
                Panel().RefreshJobInfo(std::any_cast<TJob*>(e.UserState()));
            });
        worker->SetOnRunWorkerCompleted(
            [this](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs& e) {
                HandlerThreads.push_back(std::this_thread::get_id());
                ++Completed;
                Panel().RefreshJobInfo(std::any_cast<TJob*>(e.Result()));
            });
        // Both raw pointers are taken before the moves: the job takes over the worker, and the
        // panel then takes over the job.
        TJob* started = job.get();
        TBackgroundWorker* runner = worker.get();
        job->SetBackgroundWorker(std::move(worker));
        // The job is added to the panel before the worker starts, so its row exists before the
        // first progress event asks to refresh it.
        Panel().AddJob(std::move(job));
        runner->RunWorkerAsync(started);
        return started;
    }
    // Lets Qt's event loop run (and with it the wake-ups) until `count` jobs have ended.
    void WaitForCompleted(int count) {
        // qWaitFor keeps processing events, which delivers the queued handlers. The test fails if
        // the count is not reached within 120 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Completed >= count; }, 120000));
    }
    TJob* Run(std::unique_ptr<TJob> job) {
        TJob* started = Start(std::move(job));
        // The target is read before waiting, so this waits for one more completion than have
        // happened so far, which is this job's when only one runs.
        WaitForCompleted(Completed + 1);
        return started;
    }
    // Reads the service's current scenario and writes it back with only the report steps replaced.
    // SetJobs below replaces the whole job scenario instead.
    void SetReports(std::vector<ReportStep> reports) {
        refservice::Scenario scenario = Rig.Service.CurrentScenario();
        scenario.Jobs.Reports = std::move(reports);
        Rig.Service.SetScenario(std::move(scenario));
    }
    void SetJobs(JobScenario jobs) {
        refservice::Scenario scenario = Rig.Service.CurrentScenario();
        scenario.Jobs = std::move(jobs);
        Rig.Service.SetScenario(std::move(scenario));
    }

    // Column 1 holds the status and column 0 the package name.
    std::string Cell(int row, int column = 1) {
        return Panel().JobListView->topLevelItem(row)->text(column).toStdString();
    }
    int RowCount() { return Panel().JobListView->topLevelItemCount(); }

    // The enabled flags of Retry, Messages, Report, Zipfile and refresh, in that order.
    std::vector<bool> JobButtons() {
        TZelvantoFrm& p = Panel();
        return {p.RetryButton->isEnabled(), p.ViewWarningsButton->isEnabled(),
                p.ReportButton->isEnabled(), p.ResultsButton->isEnabled(),
                p.RefreshButton->isEnabled()};
    }
    // The job ID, processing mode, process and history file, in the order of their labels. The job
    // ID stays empty until the service has answered.
    std::vector<std::string> Details() {
        TZelvantoFrm& p = Panel();
        return {p.JobIDEdit->text().toStdString(), p.PropertiesEdit->text().toStdString(),
                p.ProcessEdit->text().toStdString(), p.HistoryFileEdit->text().toStdString()};
    }

    testing::JobTestRig Rig;
    ui::TScriptedUserInterface* UI = nullptr;
    ComPtr<com::IUnknown> Control;
    // Filled by the progress and completion handlers of jobs started through Start.
    std::vector<std::thread::id> HandlerThreads;
    // Counts completions seen by the UI-thread handler, and WaitForCompleted waits on it.
    int Completed = 0;

  private:
    std::unique_ptr<ui::TUserInterface> FPrevious;
};

// What a job that exists but has no result yet enables: Retry and nothing else.
const std::vector<bool> OnlyRetry = {true, false, false, false, false};
const std::vector<bool> NoJobButton = {false, false, false, false, false};

TEST_F(ZelvantoFormTest, ANewPanelHasItsControlsAndOnlyPublishEnabled) {
    TZelvantoFrm& panel = Panel();
    EXPECT_EQ(panel.JobListView->headerItem()->text(0), "Package");
    EXPECT_EQ(panel.JobListView->headerItem()->text(1), "Status");
    EXPECT_FALSE(panel.JobListView->header()->sectionsClickable());
    EXPECT_EQ(panel.JobDetailsGroupBox->title(), "Job Details");
    EXPECT_EQ(panel.PublishButton->text(), "Publish");
    EXPECT_TRUE(panel.PublishButton->isEnabled());
    EXPECT_EQ(panel.SelectedPackageLabel->text(), "");
    EXPECT_EQ(panel.RetryButton->text(), "Retry");
    EXPECT_EQ(panel.ViewWarningsButton->text(), "Messages");
    EXPECT_EQ(panel.ReportButton->text(), "Report");
    EXPECT_EQ(panel.ResultsButton->text(), "Zipfile");
    EXPECT_EQ(panel.RefreshButton->toolTip(), "Refresh Status");
    EXPECT_EQ(panel.JobIDLabel->text(), "Job ID");
    EXPECT_EQ(panel.ProcessingModeLabel->text(), "Processing Mode");
    EXPECT_EQ(panel.ProcessLabel->text(), "Process");
    EXPECT_EQ(panel.HistoryFileLabel->text(), "History File");
    // The detail fields only display: read-only, frameless and never focused.
    for (QLineEdit* edit :
         {panel.JobIDEdit, panel.PropertiesEdit, panel.ProcessEdit, panel.HistoryFileEdit}) {
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(edit->hasFrame());
        EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(JobButtons(), NoJobButton);
    EXPECT_EQ(panel.SelectedJob(), nullptr);
}

TEST_F(ZelvantoFormTest, FormPointerIsTheAddressOfThePanelView) {
    com::Bstr pointer;
    // The form pointer is the panel's address written as a decimal string.
    ASSERT_EQ(Interface()->Get_FormPointer(pointer.Out()), com::S_OK);
    const auto address = platform::TryStrToInt64(pointer.ToUtf8());
    ASSERT_TRUE(address);
    // The comparison goes through TZelvantoPanel pointers, so the address is checked against the
    // panel-view base, whose address may differ from that of the whole form.
    EXPECT_EQ(reinterpret_cast<TZelvantoPanel*>(static_cast<std::intptr_t>(*address)),
              static_cast<TZelvantoPanel*>(&Panel()));
}

TEST_F(ZelvantoFormTest, PackageLabelAndPublishButtonFollowTheAddin) {
    Panel().SetSelectedPackageName("Domain Model");
    EXPECT_EQ(Panel().SelectedPackageLabel->text(), "Package: Domain Model");
    // An empty name clears the label entirely, with no bare "Package: " left behind.
    Panel().SetSelectedPackageName("");
    EXPECT_EQ(Panel().SelectedPackageLabel->text(), "");
    Panel().SetPublishedEnabled(false);
    EXPECT_FALSE(Panel().PublishButton->isEnabled());
    Panel().SetPublishedEnabled(true);
    EXPECT_TRUE(Panel().PublishButton->isEnabled());
}

// The title's place as the box's style draws it, in the box's coordinates.
QRect GroupBoxTitleRect(const QGroupBox& box) {
    // Builds the same style option the group box draws itself with, so the style reports the
    // rectangle where the title label is actually painted.
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.lineWidth = 1;
    option.textAlignment = box.alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    return box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                       &box);
}

// Docked in a narrow add-in window the panel shrinks to the width of its button row, every
// button whole and its caption fitting; the details box's title lines up with its labels.
TEST_F(ZelvantoFormTest, ThePanelShrinksToItsButtonRowWithTheTitleLinedUp) {
    TZelvantoFrm& panel = Panel();
    // 300 pixels is narrower than the designed 398, so the button row has to shrink.
    panel.resize(300, 361);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.width(), 300);
    const QPushButton* row[] = {panel.RefreshButton, panel.RetryButton, panel.ViewWarningsButton,
                                panel.ReportButton, panel.ResultsButton};
    int previousRight = -1;
    for (const QPushButton* button : row) {
        const QRect place(button->mapTo(&panel, QPoint(0, 0)), button->size());
        EXPECT_TRUE(panel.rect().contains(place)) << button->text().toStdString();
        // Each button must start right of where the previous one ended, so no two buttons overlap.
        EXPECT_GT(place.left(), previousRight) << button->text().toStdString();
        previousRight = place.right();
        // A button with no caption has no text to fit, so only the overlap and containment checks
        // apply to it.
        if (button->text().isEmpty()) continue;
        // A caption must fit with at least 8 pixels to spare.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8)
            << button->text().toStdString();
    }
    // At its designed width the buttons have theirs.
    panel.resize(398, 361);
    QApplication::processEvents();
    EXPECT_EQ(panel.RetryButton->width(), 70);
    EXPECT_EQ(panel.ReportButton->width(), 71);
    // The title's left edge must be where the Job ID label starts, so the box's title and its
    // labels line up.
    EXPECT_EQ(GroupBoxTitleRect(*panel.JobDetailsGroupBox).left(), panel.JobIDLabel->x());
}

TEST_F(ZelvantoFormTest, ColumnsFollowTheListViewsWidth) {
    Panel().resize(398, 361);
    Panel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Panel()));
    const int width = Panel().JobListView->width();
    EXPECT_EQ(Panel().JobListView->columnWidth(0), JobListColumnWidths(width).first);
    Panel().resize(600, 361);
    QApplication::processEvents();
    // Checks that the list really changed width, so the second comparison is not just the first
    // one repeated.
    ASSERT_NE(Panel().JobListView->width(), width);
    const auto [package, status] = JobListColumnWidths(Panel().JobListView->width());
    EXPECT_EQ(Panel().JobListView->columnWidth(0), package);
    EXPECT_EQ(Panel().JobListView->columnWidth(1), status);
}

TEST_F(ZelvantoFormTest, AddedJobsGoOnTopSelectedWithTheirDetails) {
    std::vector<TJob*> selected;
    // AddJob raises the select event, with the list view as sender, for each job it adds.
    Panel().OnSelectJob = [&](void* sender, TJob* job) {
        EXPECT_EQ(sender, Panel().JobListView);
        selected.push_back(job);
    };
    std::unique_ptr<TJob> first = Rig.NewJob();
    std::unique_ptr<TJob> second = Rig.NewJob();
    TJob* firstJob = first.get();
    TJob* secondJob = second.get();
    Panel().AddJob(std::move(first));
    Panel().AddJob(std::move(second));

    ASSERT_EQ(RowCount(), 2);
    EXPECT_EQ(Cell(0, 0), Rig.Facts.publishedPackageName);
    EXPECT_EQ(Cell(0), "Created");
    EXPECT_EQ(Cell(1), "Created");
    // The newest job is the selected one.
    EXPECT_EQ(Panel().SelectedJob(), secondJob);
    EXPECT_EQ(selected, (std::vector<TJob*>{firstJob, secondJob}));
    // The job ID is still empty because the job has not run. The other fields come from the job's
    // settings.
    EXPECT_EQ(Details(), (std::vector<std::string>{"", "Validate", "Release 2024.1",
                                                   "C:\\history\\model.xml"}));
    EXPECT_EQ(JobButtons(), OnlyRetry);
}

TEST_F(ZelvantoFormTest, DeselectingEmptiesTheDetailsAndDisablesTheJobButtonsWithoutSelectEvent) {
    Panel().AddJob(Rig.NewJob());
    int selectEvents = 0;
    Panel().OnSelectJob = [&](void*, TJob*) { ++selectEvents; };
    // A selection cleared in code empties the details and turns off the job buttons, but raises no
    // select event.
    Panel().JobListView->clearSelection();
    EXPECT_EQ(Panel().SelectedJob(), nullptr);
    EXPECT_EQ(Details(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(JobButtons(), NoJobButton);
    EXPECT_EQ(selectEvents, 0);
    // Selecting the row again raises the event exactly once.
    Panel().JobListView->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(selectEvents, 1);
    EXPECT_EQ(JobButtons(), OnlyRetry);
}

TEST_F(ZelvantoFormTest, RefreshTouchesTheJobsRowOnlyOrEveryRowWithoutJob) {
    std::unique_ptr<TJob> first = Rig.NewJob();
    std::unique_ptr<TJob> second = Rig.NewJob();
    TJob* firstJob = first.get();
    TJob* secondJob = second.get();
    Panel().AddJob(std::move(first));
    Panel().AddJob(std::move(second));
    // With a non-zero fourth field, a refreshed status shows its elapsed seconds. Without it, a
    // refresh would leave the text unchanged and prove nothing.
    firstJob->SetTries(1);
    secondJob->SetTries(1);
    // Matches "Created (N seconds)". Requiring more than the nine characters of " seconds)" keeps
    // the prefix and the suffix from overlapping.
    const auto hasSeconds = [](const std::string& text) {
        return text.rfind("Created (", 0) == 0 && text.size() > 9 &&
               text.substr(text.size() - 9) == " seconds)";
    };

    std::unique_ptr<TJob> unlisted = Rig.NewJob();
    Panel().JobListView->clearSelection();
    // A job with no row touches no row, whatever the selection.
    Panel().RefreshJobInfo(unlisted.get());
    EXPECT_EQ(Cell(0), "Created");
    EXPECT_EQ(Cell(1), "Created");
    // The details and buttons still follow the selection.
    Panel().JobListView->blockSignals(true);
    Panel().JobListView->topLevelItem(1)->setSelected(true);
    Panel().JobListView->blockSignals(false);
    EXPECT_EQ(JobButtons(), NoJobButton);
    Panel().RefreshJobInfo(unlisted.get());
    EXPECT_EQ(JobButtons(), OnlyRetry);
    EXPECT_EQ(Details()[2], "Release 2024.1");

    // The first job sits in row 1, because each added job goes on top, and only its row changes.
    Panel().RefreshJobInfo(firstJob);
    EXPECT_EQ(Cell(0), "Created");
    EXPECT_TRUE(hasSeconds(Cell(1))) << Cell(1);

    // No job means every row is refreshed.
    Panel().RefreshJobInfo(nullptr);
    EXPECT_TRUE(hasSeconds(Cell(0))) << Cell(0);
}

TEST_F(ZelvantoFormTest, AFinishedJobEnablesReportAndZipfileOnTheUIThread) {
    TJob* job = Run(Rig.NewJob());

    ASSERT_EQ(job->Status(), "Finished");
    EXPECT_EQ(Cell(0), "Finished (Job compiled)");
    EXPECT_EQ(Details()[0], "job-1");
    // Whether Messages is enabled depends on what the reference scenario reports, so it is
    // computed from the job instead of fixed.
    const bool hasMessages = !job->Warnings().empty() || !job->Errors().empty();
    EXPECT_EQ(JobButtons(), (std::vector<bool>{true, hasMessages, true, true, false}));
    ASSERT_FALSE(HandlerThreads.empty());
    // Every progress and completion handler must have run on the test's own thread, the UI thread.
    for (std::thread::id id : HandlerThreads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ZelvantoFormTest, AFinishedJobWithOneWarningAndNoArchiveOffersMessagesButNoZipfile) {
    ReportStep compiled;
    // The status code is given as the service sends it; the job turning out "Finished" is what the
    // test checks.
    compiled.Status = "3";
    compiled.Message = "1 warning";  // the messages are read with the report's message
    // One warning, as the failing scenario words its first.
    compiled.Messages = {JobScenario::Failed().Reports.back().Messages.front()};
    ASSERT_EQ(compiled.Messages.front().Kind, "warning");
    compiled.WithDoc = true;
    SetReports({compiled});
    TJob* job = Run(Rig.NewJob());

    ASSERT_EQ(job->Status(), "Finished");
    // No archive was downloaded, so Zipfile must stay disabled while Messages and Report are
    // enabled.
    ASSERT_TRUE(job->DownloadPath().empty());
    ASSERT_EQ(job->Warnings().size(), 1u);
    ASSERT_TRUE(job->Errors().empty());
    EXPECT_EQ(Cell(0), "Finished (1 warning)");
    EXPECT_EQ(JobButtons(), (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(ZelvantoFormTest, AFailedJobOffersOnlyRetry) {
    SetJobs(JobScenario::Failed());
    TJob* job = Run(Rig.NewJob());

    ASSERT_EQ(job->Status(), "Error");
    EXPECT_EQ(Cell(0), "Error (see log file for more information)");
    EXPECT_EQ(JobButtons(), OnlyRetry);
}

TEST_F(ZelvantoFormTest, ATimedOutJobOffersRefreshWhichMovesItOn) {
    ReportStep queued;
    // Every poll answers with this one status, so the job never moves on.
    queued.Status = "1";
    SetReports({queued});
    // A one-second time-out and a one-second retry interval end the job quickly while it is still
    // in this status.
    Rig.Settings->SetTimeOutInSeconds(1);
    Rig.Settings->SetRetryInterval(1);
    TJob* job = Run(Rig.NewJob());

    ASSERT_EQ(job->Status(), "Queued");
    ASSERT_TRUE(job->TimedOut());
    EXPECT_EQ(Cell(0), "Queued (Timed Out)");
    // Refresh is enabled only for this timed-out job.
    EXPECT_EQ(JobButtons(), (std::vector<bool>{true, false, false, false, true}));

    SetJobs(JobScenario::Compiled());
    // The compiled scenario is installed with only its last report, so the next poll finishes the
    // job.
    SetReports({JobScenario::Compiled().Reports.back()});
    QTest::mouseClick(Panel().RefreshButton, Qt::LeftButton);

    // No event-loop wait comes before these checks: the refresh click polls the service and
    // updates the row within the click.
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(Cell(0), "Finished (Job compiled)");
    EXPECT_FALSE(Panel().RefreshButton->isEnabled());
    EXPECT_TRUE(Panel().ResultsButton->isEnabled());
}

TEST_F(ZelvantoFormTest, JobButtonsRaiseTheirEventsWithTheButtonAndTheSelectedJob) {
    TJob* job = Run(Rig.NewJob());
    std::vector<std::pair<void*, TJob*>> calls;
    const auto record = [&](void* sender, TJob* j) { calls.emplace_back(sender, j); };
    Panel().OnRetryClick = record;
    Panel().OnViewWarningsClick = record;
    Panel().OnReportClick = record;
    Panel().OnResultsClick = record;
    void* publishSender = nullptr;
    Panel().OnPublishClick = [&](void* sender) { publishSender = sender; };

    TZelvantoFrm& p = Panel();
    // Enabled by hand, because a disabled button would take no click.
    p.ViewWarningsButton->setEnabled(
        true);  // whatever the job's messages: the event is what counts
    for (QPushButton* button :
         {p.RetryButton, p.ViewWarningsButton, p.ReportButton, p.ResultsButton})
        QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(p.PublishButton, Qt::LeftButton);

    using Call = std::pair<void*, TJob*>;
    // Each job button passes itself as sender along with the selected job.
    EXPECT_EQ(calls, (std::vector<Call>{{p.RetryButton, job},
                                        {p.ViewWarningsButton, job},
                                        {p.ReportButton, job},
                                        {p.ResultsButton, job}}));
    EXPECT_EQ(publishSender, p.PublishButton);
}

TEST_F(ZelvantoFormTest, AnExceptionFromAButtonHandlerIsShownNotThrownIntoQt) {
    // The exception must not reach Qt's event dispatch. It is expected to end up as a message in
    // the scripted interface.
    Panel().OnPublishClick = [](void*) { throw platform::Exception("Publishing went wrong"); };
    QTest::mouseClick(Panel().PublishButton, Qt::LeftButton);
    EXPECT_EQ(UI->MessageTexts(), (std::vector<std::string>{"Publishing went wrong"}));
}

// A job that tells when it is freed.
class TWatchedJob : public TJob {
  public:
    // Built from the rig the same way as a normal job. The flag it refers to must outlive it, and
    // each test frees the panel or the row before its local flag goes out of scope.
    TWatchedJob(testing::JobTestRig& rig, bool& freed)
        : TJob(rig.Repository, rig.Package, std::make_unique<TJobSettings>(*rig.Settings)),
          FFreed(freed) {}
    ~TWatchedJob() override { FFreed = true; }

  private:
    bool& FFreed;
};

TEST_F(ZelvantoFormTest, FreeingThePanelWithARunningJobStopsTheJob) {
    ReportStep queued;
    queued.Status = "1";
    SetReports({queued});
    // Long enough that a job left to poll until its time-out would clearly fail the timing check
    // below.
    constexpr int TimeOut = 60;
    Rig.Settings->SetTimeOutInSeconds(TimeOut);
    Rig.Settings->SetRetryInterval(1);
    bool freed = false;
    TJob* job = Start(std::make_unique<TWatchedJob>(Rig, freed));
    // Waits until the job is polling, so freeing the panel meets a worker in its loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job->Status() == "Queued"; }, 120000));
    const auto freeing = std::chrono::steady_clock::now();
    Control.Reset();  // frees the job, whose worker is asked to cancel and waited for
    const auto took = std::chrono::steady_clock::now() - freeing;
    EXPECT_TRUE(freed);
    // Stopped between two polls, not left to poll on until its time-out.
    EXPECT_LT(took, std::chrono::seconds(TimeOut) / 4);
    const std::size_t requests = Rig.Service.Log().Count();
    // After three one-second intervals with no new requests, the job has really stopped polling.
    QTest::qWait(3000);  // three retry intervals
    EXPECT_EQ(Rig.Service.Log().Count(), requests) << "the job still asks the service";
}

TEST_F(ZelvantoFormTest, ADeletedRowFreesItsJobOnceTheRowIsGone) {
    bool freed = false;
    Panel().AddJob(std::make_unique<TWatchedJob>(Rig, freed));
    std::unique_ptr<QTreeWidgetItem> row(Panel().JobListView->takeTopLevelItem(0));
    // Deleting the row does not free its job at once.
    row.reset();
    EXPECT_FALSE(freed);
    // The job is freed only after the event loop has run.
    QApplication::processEvents();
    EXPECT_TRUE(freed);
}

TEST_F(ZelvantoFormTest, TheRowsJobsGoWithThePanel) {
    // Both flags must be set once the panel is freed, one for each row's job.
    bool first = false, second = false;
    Panel().AddJob(std::make_unique<TWatchedJob>(Rig, first));
    Panel().AddJob(std::make_unique<TWatchedJob>(Rig, second));
    Control.Reset();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// ---- the wake-up ----------------------------------------------------------------------------

// Counts the wake-up messages a panel receives.
class WakeCounter : public QObject {
  public:
    int Count = 0;
    // Returns false so the panel still handles every event it counts.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == ClSynchronizeEventType) ++Count;
        return false;
    }
};

TEST_F(ZelvantoFormTest, WorkQueuedOnAnotherThreadRunsOnTheUIThreadThroughTheLatestPanel) {
    WakeCounter first;
    Panel().installEventFilter(&first);
    std::thread::id ranOn;
    // The thread is joined before waiting, so the work is already queued when the event loop runs.
    std::thread([&] { platform::sync::Queue([&] { ranOn = std::this_thread::get_id(); }); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != std::thread::id(); }, 60000));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_GE(first.Count, 1);

    // The newest panel becomes the wake-up target.
    ComPtr<com::IUnknown> secondControl = CreateWindowControl<TZelvantoFrm>();
    auto* second = static_cast<TZelvantoFrm*>(secondControl.As<IZelvantoFrm>().Get());
    WakeCounter counter;
    second->installEventFilter(&counter);
    const int firstBefore = first.Count;
    std::atomic<bool> ran{false};
    std::thread([&] { platform::sync::Queue([&] { ran = true; }); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 60000));
    EXPECT_GE(counter.Count, 1);
    // The earlier panel gets no further wake-ups once a newer one exists.
    EXPECT_EQ(first.Count, firstBefore);
}

TEST_F(ZelvantoFormTest, AFreedPanelIsNoLongerWokenAndTheWorkWaitsForTheNextPump) {
    Control.Reset();
    std::atomic<bool> ran{false};
    std::thread([&] { platform::sync::Queue([&] { ran = true; }); }).join();
    // With the panel gone, nothing posts a wake-up, so pumping Qt events alone does not run the
    // queued work.
    QApplication::processEvents();
    EXPECT_FALSE(ran);
    // An explicit check runs the pending work and returns true for it.
    EXPECT_TRUE(platform::sync::CheckSynchronize(0));
    EXPECT_TRUE(ran);
}

TEST_F(ZelvantoFormTest, AWakeUpWithNothingQueuedDoesNothing) {
    // A wake-up with an empty queue must raise no message.
    Panel().DoOnWakeMainThread();
    QApplication::processEvents();
    EXPECT_TRUE(UI->MessageTexts().empty());
}

// ---- the dialogs ------------------------------------------------------------------------------

std::string TakeDescription() {
    // Taking the error info clears it, so each check sees only the failure just before it. An
    // empty string means there was none.
    auto info = com::TakeErrorInfo();
    return info ? info->description : std::string();
}

TEST_F(ZelvantoFormTest, SettingsAndMetadataDialogsOpenThroughTheirOpeners) {
    // With no opener set, each call fails with a description, and nothing throws.
    Panel().SettingsFormOpener = nullptr;
    Panel().MetadataFormOpener = nullptr;
    EXPECT_TRUE(com::Failed(Interface()->ShowSettingsForm()));
    EXPECT_EQ(TakeDescription(), "The settings dialog is not part of this build");
    EXPECT_TRUE(com::Failed(Interface()->ShowMetadataForm(Rig.Repository.Get())));
    EXPECT_EQ(TakeDescription(), "The MIM metadata dialog is not part of this build");

    QWidget* settingsOwner = nullptr;
    IDualRepository* metadataRepository = nullptr;
    Panel().SettingsFormOpener = [&](QWidget* owner) { settingsOwner = owner; };
    Panel().MetadataFormOpener = [&](QWidget*, IDualRepository* repository) {
        metadataRepository = repository;
    };
    EXPECT_EQ(Interface()->ShowSettingsForm(), com::S_OK);
    EXPECT_EQ(Interface()->ShowMetadataForm(Rig.Repository.Get()), com::S_OK);
    // The settings dialog is opened with the panel as its owner, and the metadata opener gets the
    // repository it was given.
    EXPECT_EQ(settingsOwner, &Panel());
    EXPECT_EQ(metadataRepository, static_cast<IDualRepository*>(Rig.Repository.Get()));

    // An exception from an opener becomes a failing HRESULT whose description is the exception's
    // text.
    Panel().SettingsFormOpener = [](QWidget*) { throw platform::Exception("Settings broke"); };
    EXPECT_TRUE(com::Failed(Interface()->ShowSettingsForm()));
    EXPECT_EQ(TakeDescription(), "Settings broke");
}

TEST_F(ZelvantoFormTest, TheAboutDialogIsOwnedByThePanel) {
    QWidget* owner = nullptr;
    // The single shot fires inside the dialog's own modal loop, because ShowAboutForm does not
    // return until the dialog closes.
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        owner = about->parentWidget();
        about->close();
    });
    EXPECT_EQ(Interface()->ShowAboutForm(), com::S_OK);
    EXPECT_EQ(owner, &Panel());
}

TEST_F(ZelvantoFormTest, TheChangePasswordDialogIsOwnedByThePanelAndGoneAfterwards) {
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        owner = dialog->parentWidget();
        dialog->close();
    });
    EXPECT_EQ(Interface()->ShowChangePasswordForm(), com::S_OK);
    EXPECT_EQ(owner, &Panel());
    // No dialog is left among the panel's children once the call returns.
    EXPECT_TRUE(Panel().findChildren<QDialog*>().isEmpty());
}

// ---- the job-list tab -------------------------------------------------------------------------

// A job-list window that counts what the panel asks of it.
class TCountingJobListFrm : public TActiveFormWindow<IJobListFrm> {
  public:
    // Counts RefreshList calls, so a test can tell filling a new tab apart from activating an
    // existing one.
    int Refreshes = 0;
    IDualRepository* Repository = nullptr;
    HRESULT Get_FormPointer(BSTR* Value) override {
        // Answers with a fixed "0" instead of an address.
        return activeform::Get(Value, [] { return com::Bstr("0").Detach(); });
    }
    // The comma operator counts first and then returns S_OK.
    HRESULT RefreshList() override { return ++Refreshes, com::S_OK; }
    HRESULT ClearMessages() override { return com::S_OK; }
    HRESULT BeginUpdate() override { return com::S_OK; }
    HRESULT EndUpdate() override { return com::S_OK; }
    HRESULT Set_Repository(IDualRepository* Value) override {
        return Repository = Value, com::S_OK;
    }
};

class JobListTabTest : public ZelvantoFormTest {
  protected:
    void SetUp() override {
        ZelvantoFormTest::SetUp();
        // This replaces the control factory set up by the rig's repository. Each new tab is
        // recorded in Made, and WrongControl makes it hand back a panel instead of a job list.
        Rig.Repository->SetControlFactory(
            [this](const std::string& progId) -> ComPtr<com::IDispatch> {
                ProgIds.push_back(progId);
                if (WrongControl) return CreateWindowControl<TZelvantoFrm>().As<com::IDispatch>();
                ComPtr<com::IUnknown> control = CreateWindowControl<TCountingJobListFrm>();
                Made.push_back(static_cast<TCountingJobListFrm*>(control.As<IJobListFrm>().Get()));
                return control.As<com::IDispatch>();
            });
    }
    void TearDown() override {
        // The shared job-list reference that ShowJobListTab sets is dropped before the panel, so
        // no tab carries over into the next test.
        JobListFrm.Reset();
        ZelvantoFormTest::TearDown();
    }
    HRESULT Show() { return Interface()->ShowJobListTab(Rig.Repository.Get()); }
    // at() throws when fewer tabs were made than the index asks for.
    IJobListFrm* Tab(std::size_t i) { return static_cast<IJobListFrm*>(Made.at(i)); }

    std::vector<std::string> ProgIds;
    std::vector<TCountingJobListFrm*> Made;
    bool WrongControl = false;
};

TEST_F(JobListTabTest, TheFirstCallAddsTheTabAndFillsItTheNextOnlyActivatesIt) {
    ASSERT_EQ(Show(), com::S_OK);
    EXPECT_EQ(ProgIds, (std::vector<std::string>{"EAZelvantoAddin.JobListFrm64"}));
    ASSERT_EQ(Made.size(), 1u);
    EXPECT_EQ(JobListFrm.Get(), Tab(0));
    EXPECT_EQ(Made[0]->Refreshes, 1);
    EXPECT_EQ(Made[0]->Repository, static_cast<IDualRepository*>(Rig.Repository.Get()));
    ASSERT_EQ(Rig.Repository->Tabs().size(), 1u);
    // The tab is added under this name, which later calls use to find and activate it.
    EXPECT_EQ(Rig.Repository->Tabs()[0].name, "Zelvanto Joblist");

    ASSERT_EQ(Show(), com::S_OK);
    EXPECT_EQ(Made.size(), 1u);
    // The second call finds the open tab and only activates it.
    EXPECT_EQ(Made[0]->Refreshes, 1);  // not refreshed again
    EXPECT_EQ(Rig.Repository->ActiveTab(), "Zelvanto Joblist");
}

TEST_F(JobListTabTest, AfterTheUserClosedTheTabANewOneReplacesTheReference) {
    ASSERT_EQ(Show(), com::S_OK);
    // With the tab closed, the next call has to make a new control.
    Rig.Repository->CloseTab("Zelvanto Joblist");
    ASSERT_EQ(Show(), com::S_OK);
    ASSERT_EQ(Made.size(), 2u);
    EXPECT_EQ(JobListFrm.Get(), Tab(1));
    EXPECT_EQ(Made[1]->Refreshes, 1);
}

TEST_F(JobListTabTest, AControlThatIsNoJobListFailsAndKeepsTheOldReference) {
    ASSERT_EQ(Show(), com::S_OK);
    Rig.Repository->CloseTab("Zelvanto Joblist");
    WrongControl = true;
    // A control that is no job list fails with a description set. The reference still points at
    // the tab made before.
    EXPECT_TRUE(com::Failed(Show()));
    EXPECT_FALSE(TakeDescription().empty());
    EXPECT_EQ(JobListFrm.Get(), Tab(0));
}

}  // namespace
}  // namespace zelvanto
