// The job's messages tab and result archive, with a stand-in for the messages window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "JobTestRig.h"
#include "base/Globals.h"
#include "jobs/Job.h"
#include "platform/win/Shell.h"
#include "support/ZelvantoControlDouble.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
using refservice::JobScenario;
using ::testing::ElementsAre;

// Records what the job lists in the messages tab.
class TRecordingMessagesFrm : public testing::TMessagesFrmDouble {
  public:
    // One AddMessage call: its text arguments as UTF-8, the object type, and whether a model item
    // was passed.
    struct Row {
        std::string guid, name, type, message;
        ObjectType objectType;
        bool hasItem;
    };
    std::vector<Row> Rows;
    std::vector<std::string> Calls;
    // The unnamed BSTR arguments are ignored and not recorded.
    HRESULT AddMessage(BSTR, IDispatch* Item, BSTR Guid, ObjectType ObjType, BSTR Name,
                       BSTR MessageType, BSTR Message, BSTR, BSTR) override {
        Rows.push_back({com::BstrToUtf8(Guid), com::BstrToUtf8(Name), com::BstrToUtf8(MessageType),
                        com::BstrToUtf8(Message), ObjType, Item != nullptr});
        return com::S_OK;
    }
    // The comma operator records the call name and then yields S_OK.
    HRESULT ClearMessages() override { return Calls.push_back("ClearMessages"), com::S_OK; }
    HRESULT BeginUpdate() override { return Calls.push_back("BeginUpdate"), com::S_OK; }
    HRESULT EndUpdate() override { return Calls.push_back("EndUpdate"), com::S_OK; }
};

class JobTabsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each control the repository creates is a new recording tab, and its prog ID is kept, so
        // the size of ProgIds tells how often the tab was added.
        Rig.Repository->SetControlFactory([this](const std::string& progId) {
            ProgIds.push_back(progId);
            Tab = com::MakeCom<TRecordingMessagesFrm>();
            return com::ComPtr<com::IDispatch>(static_cast<IMessagesFrm*>(Tab.Get()));
        });
    }
    // Runs before the members are destroyed, so MessageFrm is reset while the rig still exists.
    void TearDown() override { MessageFrm.Reset(); }
    std::unique_ptr<TJob> FailedJob() {
        JobScenario failed = JobScenario::Failed();
        // The first warning names an element of the model, the second (in EA's XML form) an
        // attribute.
        auto& messages = failed.Reports.back().Messages;
        messages[0].Id = Rig.Facts.elementGuid;
        // The attribute's GUID in XML form: its first character dropped, the next 36 kept after
        // "EAID_", and each '-' turned into '_'.
        std::string xml = "EAID_" + Rig.Facts.attributeGuid.substr(1, 36);
        std::replace(xml.begin(), xml.end(), '-', '_');
        messages[1].Id = xml;
        auto scenario = Rig.Service.CurrentScenario();
        scenario.Jobs = failed;
        Rig.Service.SetScenario(scenario);
        auto job = Rig.NewJob();
        // The job is run to its end before it is returned.
        Rig.Run(*job);
        return job;
    }

    testing::JobTestRig Rig;
    com::ComPtr<TRecordingMessagesFrm> Tab;
    std::vector<std::string> ProgIds;
};

TEST_F(JobTabsTest, MessagesListErrorsFirstWithTheirModelItems) {
    auto job = FailedJob();
    job->ViewMessages();
    ASSERT_TRUE(Tab);
    EXPECT_THAT(ProgIds, ElementsAre("EAZelvantoAddin.MessagesFrm64"));
    // The update is bracketed once, with the old rows cleared inside the bracket.
    EXPECT_THAT(Tab->Calls, ElementsAre("BeginUpdate", "ClearMessages", "EndUpdate"));
    ASSERT_EQ(Tab->Rows.size(), 3u);
    EXPECT_EQ(Tab->Rows[0].type, "error");
    EXPECT_EQ(Tab->Rows[0].name, "-");  // names no model object
    EXPECT_EQ(Tab->Rows[0].objectType, platform::ea::otNone);
    EXPECT_FALSE(Tab->Rows[0].hasItem);
    EXPECT_EQ(Tab->Rows[1].guid, Rig.Facts.elementGuid);
    EXPECT_TRUE(Tab->Rows[1].hasItem);
    EXPECT_EQ(Tab->Rows[1].objectType, platform::ea::otElement);
    EXPECT_EQ(Tab->Rows[2].guid.substr(0, 5), "EAID_");  // listed as the report gave it
    EXPECT_EQ(Tab->Rows[2].objectType, platform::ea::otAttribute);

    // Open: activated, not added again; closed by the user: added anew.
    job->ViewMessages();
    EXPECT_EQ(ProgIds.size(), 1u);
    // Closing the tab by its name makes the next ViewMessages create a new control.
    Rig.Repository->CloseTab(MessagesTabName);
    job->ViewMessages();
    EXPECT_EQ(ProgIds.size(), 2u);
}

TEST_F(JobTabsTest, ReportAndResultsDoNothingWithoutAReportOrADownload) {
    auto job = FailedJob();
    std::vector<platform::win::TShellRequest> opened;
    // The handler records each shell request instead of carrying it out; the previous handler is
    // put back at the end.
    auto previous = platform::win::SetShellHandler([&](const auto& r) { opened.push_back(r); });
    job->ShowReport();
    job->OpenResults();
    // Neither call creates a control or makes a shell request for this failed job.
    EXPECT_TRUE(ProgIds.empty());
    EXPECT_TRUE(opened.empty());
    platform::win::SetShellHandler(std::move(previous));
}

}  // namespace
}  // namespace zelvanto
