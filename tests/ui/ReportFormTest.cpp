// The report viewer on the real engine: the held address, the toolbar and its zoom steps,
// the frame events, a renderer that dies, and the job's report opened in the tab.
#include <signal.h>

#include <gtest/gtest.h>

#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include "JobTestRig.h"
#include "base/Globals.h"
#include "platform/com/Bstr.h"
#include "ui/BrowserTabTesting.h"
#include "ui/ReportForm.h"

namespace zelvanto {
namespace {

using platform::com::Bstr;
using testing::LoadIn;
using testing::WaitFor;

// Runs each report tab against the reference service; IndexRequests counts the requests logged for
// a job's report index page, whose path is built from the job id.
class ReportFormTest : public testing::TBrowserTabTest {
  protected:
    std::size_t IndexRequests(const std::string& job) const {
        return RequestsFor("/download/dat/" + job + "/work/app/doc/index.html").size();
    }
};

TEST_F(ReportFormTest, OnlyTheLastAddressHeldBeforeTheBrowserExistsIsOpenedOnce) {
    // The loader is started before the tab is made, so that the tab's browser can be created
    // asynchronously.
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    // Right after creation the browser does not exist yet, and the timer runs so that it can open
    // a held address later.
    EXPECT_FALSE(report.IsCreated());
    EXPECT_TRUE(report.Timer->isActive());
    // While the browser is missing, Navigate only holds the address and still returns S_OK; the
    // second call replaces the first.
    ASSERT_EQ(report.Navigate(Bstr(ReportUrl(Service.BaseUrl(), "job-1")).Get()),
              platform::com::S_OK);
    ASSERT_EQ(report.Navigate(Bstr(ReportUrl(Service.BaseUrl(), "job-2")).Get()),
              platform::com::S_OK);
    EXPECT_EQ(report.HeldUrl(), ReportUrl(Service.BaseUrl(), "job-2"));
    // Once the browser exists, the timer's tick opens the held address, which is job-2, and then
    // the timer stops.
    ASSERT_TRUE(WaitFor([&] { return IndexRequests("job-2") == 1; }));
    EXPECT_FALSE(report.Timer->isActive());
    // Waiting half a second more shows that job-1 is never requested and that job-2 is not
    // requested a second time.
    QTest::qWait(500);
    EXPECT_EQ(IndexRequests("job-1"), 0u);
    EXPECT_EQ(IndexRequests("job-2"), 1u);
}

TEST_F(ReportFormTest, OnceTheBrowserExistsNavigateOpensAtOnce) {
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    // A tick that finds no held address stops the timer; the empty log proves that nothing was
    // requested.
    ASSERT_TRUE(WaitFor([&] { return !report.Timer->isActive(); }));  // a tick without address
    EXPECT_EQ(Service.Log().Count(), 0u);
    // ReportUrl() without arguments leads to job-7's index, as the request count below shows.
    report.Navigate(Bstr(ReportUrl()).Get());
    // No tick is waited for: the timer stays off.
    EXPECT_FALSE(report.Timer->isActive());
    // The generous ten-second limit allows for a slow first page load.
    EXPECT_TRUE(WaitFor([&] { return IndexRequests("job-7") == 1; }, 10000));
}

TEST_F(ReportFormTest, TheToolbarFollowsThePagesAndTheFramesNavigationAndMessages) {
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    // All six buttons start enabled, before any page has loaded.
    for (QToolButton* button :
         {report.BackToolButton, report.ForwardToolButton, report.RefreshToolButton,
          report.StopToolButton, report.IncreaseToolButton, report.DecreaseToolButton})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(report.BackToolButton->toolTip(), "Back");
    EXPECT_EQ(report.DecreaseToolButton->toolTip(), "Decrease size");
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    bool message = false;
    // The form's own handler is kept and called first, so the buttons still follow the frame; the
    // flag only records that the message arrived.
    auto frameMessage = report.WVBrowser->OnFrameWebMessageReceived;
    report.WVBrowser->OnFrameWebMessageReceived = [&](auto& browser, const auto& args) {
        frameMessage(browser, args);
        message = true;
    };
    // LoadIn waits for the page load that the lambda starts.
    ASSERT_TRUE(
        LoadIn(report.WVBrowser->Page(), [&] { report.Navigate(Bstr(ReportUrl()).Get()); }));
    // After a completed load Refresh is on and Stop is off; with one page in history, Back stays
    // off.
    EXPECT_TRUE(WaitFor([&] { return report.RefreshToolButton->isEnabled(); }));
    EXPECT_FALSE(report.StopToolButton->isEnabled());
    EXPECT_FALSE(report.BackToolButton->isEnabled());
    // The frame posts a message a moment after its load: "Stop" until the next completion.
    ASSERT_TRUE(WaitFor([&] { return message; }));
    // The frame's message switches the toolbar to its loading state: Stop on, Refresh off.
    EXPECT_TRUE(report.StopToolButton->isEnabled());
    EXPECT_FALSE(report.RefreshToolButton->isEnabled());
    // A second page puts the first into history, so Back becomes enabled while Forward stays off.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.Navigate(Bstr(ReportUrl(Service.BaseUrl(), "job-8")).Get());
    }));
    EXPECT_TRUE(WaitFor([&] { return report.RefreshToolButton->isEnabled(); }));
    EXPECT_TRUE(report.BackToolButton->isEnabled());
    EXPECT_FALSE(report.ForwardToolButton->isEnabled());
    // Going back returns to job-7's page and enables Forward.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.BackToolButton->click(); }));
    EXPECT_TRUE(WaitFor([&] { return report.ForwardToolButton->isEnabled(); }));
    EXPECT_NE(report.WVBrowser->Page()->url().toString().toStdString().find("job-7"),
              std::string::npos);
}

TEST_F(ReportFormTest, TenClicksZoomToTheLastStepAndNoFurther) {
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    // The zoom starts at 100 %.
    EXPECT_DOUBLE_EQ(report.WVBrowser->ZoomPct(), 100);
    // Ten steps up from 100 % land exactly on 500 %, the last step; the twenty steps down that
    // follow are more than needed to reach 25 % and go no lower.
    for (int i = 0; i < 10; ++i) report.IncreaseToolButton->click();
    EXPECT_NEAR(report.WVBrowser->ZoomPct(), 500, 0.01);
    for (int i = 0; i < 20; ++i) report.DecreaseToolButton->click();
    EXPECT_NEAR(report.WVBrowser->ZoomPct(), 25, 0.01);
    // From 100 %, ten steps down also end at 25 %.
    report.WVBrowser->SetZoomPct(100);
    for (int i = 0; i < 10; ++i) report.DecreaseToolButton->click();
    EXPECT_NEAR(report.WVBrowser->ZoomPct(), 25, 0.01);
    // A zoom set between the steps moves from the nearest step.
    report.WVBrowser->SetZoomPct(80);
    report.IncreaseToolButton->click();
    EXPECT_NEAR(report.WVBrowser->ZoomPct(), 90, 0.01);
}

TEST_F(ReportFormTest, ARendererThatDiesLeavesTheTabWorkingAndRefreshLoadsThePageAgain) {
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    ASSERT_TRUE(
        LoadIn(report.WVBrowser->Page(), [&] { report.Navigate(Bstr(ReportUrl()).Get()); }));
    bool ended = false;
    // Connected before the kill, so the termination signal cannot be missed.
    QObject::connect(report.WVBrowser->Page(), &QWebEnginePage::renderProcessTerminated,
                     [&](auto, int) { ended = true; });
    ::kill(static_cast<pid_t>(report.WVBrowser->Page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    // The tab survives the crash and re-enables Refresh.
    ASSERT_TRUE(WaitFor([&] { return report.RefreshToolButton->isEnabled(); }));
    report.RefreshToolButton->click();
    ASSERT_TRUE(WaitFor([&] {
        return testing::PageText(*report.WVBrowser->Page()).find("Report of job-7") !=
               std::string::npos;
    }));
    // Two index requests: the first load and the load made by Refresh.
    EXPECT_EQ(IndexRequests("job-7"), 2u);
}

TEST_F(ReportFormTest, StopEndsTheLoadOfAPageThatDoesNotAnswer) {
    StartLoader();
    auto& report = NewTab<TReportFrm>();
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    // "*" makes every path hang, so the page keeps loading until it is stopped.
    Service.ChangeScenario([](refservice::Scenario& s) { s.Faults["*"].NeverAnswer = true; });
    bool finished = false, success = true;
    QObject::connect(report.WVBrowser->Page(), &QWebEnginePage::loadFinished, [&](bool ok) {
        finished = true;
        success = ok;
    });
    report.Navigate(Bstr(ReportUrl()).Get());
    ASSERT_TRUE(WaitFor([&] { return IndexRequests("job-7") == 1; }));
    // Refresh turning off marks that the load is under way.
    ASSERT_TRUE(WaitFor([&] { return !report.RefreshToolButton->isEnabled(); }));
    report.StopToolButton->click();
    // A click on Stop swaps the two buttons at once, before the load reports its end.
    EXPECT_TRUE(report.RefreshToolButton->isEnabled());
    EXPECT_FALSE(report.StopToolButton->isEnabled());
    // The stopped load then finishes with ok == false.
    EXPECT_TRUE(WaitFor([&] { return finished; }, 5000)) << "the page is still loading";
    EXPECT_FALSE(success);
}

TEST_F(ReportFormTest, ClosingTheTabStopsTheBrowserAndReleasesTheRepository) {
    StartLoader();
    testing::JobTestRig rig;
    // AddRef followed by Release returns the current count without changing it; for example, a
    // count of 1 goes to 2 and back, and Release returns 1.
    const auto references = [&] {
        rig.Repository->AddRef();
        return rig.Repository->Release();
    };
    const auto before = references();
    auto& report = NewTab<TReportFrm>();
    ASSERT_TRUE(WaitFor([&] { return report.IsCreated(); }));
    // The tab takes one reference on the repository while it holds it.
    report.Set_Repository(rig.Repository.Get());
    EXPECT_EQ(report.Repository(), rig.Repository.Get());
    EXPECT_EQ(references(), before + 1);
    std::vector<bool> completed;
    // The handler the form installed is copied into tabs, and the wrapper calls it after recording
    // each completion's success flag.
    report.WVBrowser->OnNavigationCompleted = [&, tabs = report.WVBrowser->OnNavigationCompleted](
                                                  auto& browser, const auto& args) {
        completed.push_back(args.IsSuccess);
        tabs(browser, args);
    };
    // A page that never answers is still loading when the tab goes.
    Service.ChangeScenario([](refservice::Scenario& s) { s.Faults["*"].NeverAnswer = true; });
    report.Navigate(Bstr(ReportUrl()).Get());
    ASSERT_TRUE(WaitFor([&] { return IndexRequests("job-7") == 1; }));
    // The QPointer turns null when the view is destroyed.
    QPointer<QWebEngineView> view = report.WVBrowser->View();
    // Clearing Controls destroys the tab, and with it the browser and its pending load.
    Controls.clear();
    EXPECT_TRUE(view.isNull());
    // Exactly one completion, a failed one: closing stopped the load instead of leaving it to run.
    EXPECT_EQ(completed, std::vector<bool>{false}) << "the load was not stopped";
    // The tab gave its reference back as it closed.
    EXPECT_EQ(references(), before);
}

// A job's report through the job, with tabs made as EA makes them from the ProgID.
class JobReportTabTest : public testing::TBrowserTabTest {
  protected:
    // ReportFrm is reset before the base fixture tears down.
    void TearDown() override {
        ReportFrm.Reset();
        testing::TBrowserTabTest::TearDown();
    }
};

TEST_F(JobReportTabTest, TheJobsReportOpensInOneTabThatIsReusedForTheNextJob) {
    StartLoader();
    testing::JobTestRig rig;
    // Points the global settings at the rig's service, so the jobs and their reports are fetched
    // from it.
    ZelvantoSettings->SetZelvantoURL(rig.Service.BaseUrl());
    std::vector<std::string> progIds;
    // The factory records every ProgID it is asked for and keeps each control in Controls, so the
    // fixture owns the tab and can reach it.
    rig.Repository->SetControlFactory([&](const std::string& progId) {
        progIds.push_back(progId);
        auto control = platform::ui::CreateActiveFormControl<TReportFrm>(TReportFrm::EventsIid);
        Controls.push_back(control);
        return control.As<platform::com::IDispatch>();
    });
    auto first = rig.NewJob();
    // The job must reach "Finished" before its report can be shown.
    rig.Run(*first);
    ASSERT_EQ(first->Status(), "Finished");
    first->ShowReport();
    auto second = rig.NewJob();
    rig.Run(*second);
    second->ShowReport();
    // One ProgID for two ShowReport calls: the tab is made once and then reused for the second
    // job.
    EXPECT_EQ(progIds, std::vector<std::string>{"EAZelvantoAddin.ReportFrm64"});
    // The one tab made is the last entry in Controls.
    auto& tab = static_cast<TReportFrm&>(Controls.back()->Form());
    const std::string path = "/download/dat/" + second->JobID() + "/work/app/doc/index.html";
    // The reused tab must request the second job's index page.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& request : rig.Service.Log().Requests())
            if (request.Path == path) return true;
        return false;
    }));
    // The tab was handed the rig's repository.
    EXPECT_EQ(tab.Repository(), rig.Repository.Get());
}

}  // namespace
}  // namespace zelvanto
