// The job list as EA drives it: the add-in object's "&Joblist" command creates the real main
// panel, whose opener adds the real job-list tab in the host's model; the tab lists the
// reference service's jobs, sorts them, opens a report in the report tab and saves an archive;
// closing the model removes the tab, and the add-in's end empties it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>

#include "support/ReportFrmDouble.h"
#include "support/ZipReading.h"
#include "ui/JobListEndToEndTesting.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
using com::ComPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::TReportFrmDouble;

// The report tab is a double that records where it is sent.
class JobListEndToEndTest : public testing::TJobListEndToEndTest {
  protected:
    void TearDown() override {
        testing::TJobListEndToEndTest::TearDown();
        Report.Reset();
    }
    ComPtr<com::IDispatch> NewReportTab() override {
        Report = com::MakeCom<TReportFrmDouble>();
        return ComPtr<com::IDispatch>(static_cast<IReportFrm*>(Report.Get()));
    }

    ComPtr<TReportFrmDouble> Report;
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
