// The job list's "Open Report" with the real report tab on the real engine (offscreen): the
// tab is added in the host's model and loads the job's report page from the reference
// service; the report of another row activates the same tab and navigates it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QWebEnginePage>

#include "platform/ui/ActiveForm.h"
#include "support/BrowserTesting.h"
#include "ui/BrowserSetup.h"
#include "ui/JobListEndToEndTesting.h"
#include "ui/ReportForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
using com::ComPtr;
using testing::WaitFor;

class JobListReportEndToEndTest : public testing::TJobListEndToEndTest {
  protected:
    void SetUp() override {
        StartGlobalWebView2Loader(
            (testing::IsolatedEnvironment::TempDir() / "EAZelvantoAddIn").string());
        testing::TJobListEndToEndTest::SetUp();
    }
    void TearDown() override {
        testing::TJobListEndToEndTest::TearDown();
        // The tabs' browsers go before the loader.
        ReportFrm.Reset();
        Rig.Repository->ReleaseWindowsAndTabs();
        Reports.clear();
        DestroyGlobalWebView2Loader();
    }
    // The real report tab, shown as the host shows a tab.
    ComPtr<com::IDispatch> NewReportTab() override {
        auto control = platform::ui::CreateActiveFormControl<TReportFrm>(TReportFrm::EventsIid);
        auto& form = static_cast<TReportFrm&>(control->Form());
        form.resize(900, 700);
        form.show();
        Reports.push_back(&form);
        return control.As<com::IDispatch>();
    }

    std::string ReportAddress(const std::string& jobId) const {
        return Rig.Service.ServiceUrl() + "download/dat/" + jobId + "/work/app/doc/index.html";
    }
    // Whether the report tab shows the report page of `jobId`.
    bool Shows(const std::string& jobId) {
        QWebEnginePage* page = Reports.front()->WVBrowser->Page();
        return page && page->url().toString().toStdString() == ReportAddress(jobId) &&
               testing::PageText(*page).find("Report of " + jobId) != std::string::npos;
    }
    std::size_t PageRequests(const std::string& jobId) const {
        return Rig.RequestsTo("download/dat/" + jobId + "/work/app/doc/index.html").size();
    }

    std::vector<TReportFrm*> Reports;  // owned by their controls
};

TEST_F(JobListReportEndToEndTest, OpenReportLoadsTheJobsPageAndReusesTheTabForTheNextRow) {
    JobListCommand();
    ASSERT_EQ(Column(6), (std::vector<std::string>{"job-3", "job-2"}));

    OpenReportOf("job-3");
    EXPECT_EQ(ProgIds.back(), "EAZelvantoAddin.ReportFrm64");
    ASSERT_EQ(Reports.size(), 1u);
    ASSERT_TRUE(ReportFrm);
    EXPECT_EQ(ReportFrm.Get(), static_cast<IReportFrm*>(Reports.front()));
    EXPECT_EQ(Reports.front()->Repository(), Rig.Repository.Get());
    EXPECT_EQ(Rig.Repository->ActiveTab(), "Zelvanto Report");
    // The browser is made after the tab: the address is held until it exists.
    ASSERT_TRUE(WaitFor([&] { return Shows("job-3"); }));
    EXPECT_EQ(PageRequests("job-3"), 1u);
    EXPECT_FALSE(Rig.RequestsTo("download/dat/job-3/work/app/doc/index.html")
                     .front()
                     .Header("Authorization")
                     .empty());

    // Back on the job list, the report of the other row goes to the same tab.
    JobListCommand();
    ASSERT_EQ(Rig.Repository->ActiveTab(), "Zelvanto Joblist");
    OpenReportOf("job-2");
    EXPECT_EQ(Rig.Repository->ActiveTab(), "Zelvanto Report");
    EXPECT_EQ(Reports.size(), 1u);
    EXPECT_EQ(std::count(ProgIds.begin(), ProgIds.end(), "EAZelvantoAddin.ReportFrm64"), 1);
    std::size_t reportTabs = 0;
    for (const auto& tab : Rig.Repository->Tabs()) reportTabs += tab.name == "Zelvanto Report";
    EXPECT_EQ(reportTabs, 1u);
    EXPECT_EQ(ReportFrm.Get(), static_cast<IReportFrm*>(Reports.front()));
    ASSERT_TRUE(WaitFor([&] { return Shows("job-2"); }));
    EXPECT_EQ(PageRequests("job-2"), 1u);
    EXPECT_EQ(PageRequests("job-3"), 1u);
    EXPECT_THAT(UI->MessageTexts(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zelvanto
