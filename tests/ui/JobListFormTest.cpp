// The job-list tab against the reference service: what it asks for, what it lists and in
// which order, what it saves where (read back from the files), which tab it opens for a
// report, and what the user is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <optional>

#include "TinyProxy.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "model/Repository.h"
#include "model/SampleModel.h"
#include "platform/Text.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/Shell.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ReportFrmDouble.h"
#include "support/ServiceDialogTest.h"
#include "support/ZipReading.h"
#include "ui/ImageList.h"
#include "ui/JobListForm.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace fs = std::filesystem;
using com::ComPtr;
using platform::ui::TMsgDlgType;
using refservice::ListedJob;
using refservice::Scenario;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

using Texts = std::vector<std::string>;

// The eight headers that every refresh shows, in this order; column 6, Job Id, is what JobIds
// reads, and User and Owner, when granted, follow at 8 and 9.
const Texts FixedColumns = {"Subpath",         "Date",   "Warnings", "Errors", "Version",
                            "Processing mode", "Job Id", "Build"};

// The shown date is "shown " plus the raw run-date, so a test can tell whether a cell or a sort
// uses the one or the other; e.g. runDate "2024-03-01T10:00" is shown as "shown 2024-03-01T10:00".
// The text is built before the raw value is moved.
ListedJob Job(std::string id, std::string subpath, std::optional<std::string> warnings,
              std::optional<std::string> errors, std::string runDate = "2024-01-01T00:00") {
    ListedJob job;
    job.JobId = std::move(id);
    job.SubPath = std::move(subpath);
    job.WarningCount = std::move(warnings);
    job.ErrorCount = std::move(errors);
    job.RunDateFormatted = "shown " + runDate;
    job.RunDate = std::move(runDate);
    job.Version = "2024.2";
    job.ProcessingMode = "Publish";
    job.Build = "b-" + job.JobId;
    job.User = "user";
    job.Owner = "Tessivar";
    job.ReleaseName = "Release of " + job.JobId;
    return job;
}

// Three jobs in document order: j1, j2, j3.
std::vector<ListedJob> ThreeJobs() {
    // The counts differ in digit count ("2", "10", "9") so that a text order and a numeric order
    // give different results, and the subpaths differ in case and length to test folding and
    // prefixes.
    return {Job("j1", "Model/b", "2", "5", "2024-03-01T10:00"),
            Job("j2", "model/A", "10", "1", "2024-01-15T08:00"),
            Job("j3", "Model/ab", "9", "3", "2024-02-20T12:00")};
}

using testing::TReportFrmDouble;

// Each test gets a shown job-list control against the reference service, with the three jobs and a
// shell handler that records the opened files instead of opening them.
class JobListFormTest : public testing::TServiceDialogTest<> {
  protected:
    void SetUp() override {
        TServiceDialogTest::SetUp();
        // The image list is set up before the control is created, since rows show an icon (checked
        // in the document-order test).
        InitializeImageList();
        Change([](Scenario& s) {
            s.JobList = ThreeJobs();
            s.Authorities = {};
        });
        FPreviousShell = platform::win::SetShellHandler(
            [this](const platform::win::TShellRequest& r) { Opened.push_back(r.file); });
        // The control is created without a refresh, so no job-list request is sent until a test
        // asks for one.
        Control = CreateWindowControl<TJobListFrm>();
        Form().resize(1200, 500);
        Form().show();
    }
    void TearDown() override {
        // ReportFrm, which the form sets when it opens a report tab, is released before the
        // control and before the image list and base fixture go.
        ReportFrm.Reset();
        Control.Reset();
        platform::win::SetShellHandler(std::move(FPreviousShell));
        FinalizeImageList();
        TServiceDialogTest::TearDown();
    }

    IJobListFrm* Interface() { return Control.As<IJobListFrm>().Get(); }
    // The static_cast relies on the object behind IJobListFrm being a TJobListFrm, as
    // CreateWindowControl made it.
    TJobListFrm& Form() { return *static_cast<TJobListFrm*>(Interface()); }
    QTreeWidget& List() { return *Form().JobListView; }

    // Replaces the authorities of "user"; they take effect at the next refresh, which asks the
    // service again.
    void Authorities(std::vector<std::string> authorities) {
        Change([&](Scenario& s) { s.UserAuthorities["user"] = std::move(authorities); });
    }
    // An ASSERT here ends only this helper; the calling test goes on with a failure recorded.
    void Refresh() { ASSERT_EQ(Interface()->RefreshList(), com::S_OK); }

    Texts Headers() {
        Texts headers;
        for (int i = 0; i < List().columnCount(); ++i)
            headers.push_back(List().headerItem()->text(i).toStdString());
        return headers;
    }
    // The cells of a column, top to bottom.
    Texts Column(int column) {
        Texts cells;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            cells.push_back(List().topLevelItem(i)->text(column).toStdString());
        return cells;
    }
    Texts JobIds() { return Column(6); }
    void ClickHeader(int column) {
        // Clicks the middle of the section, well clear of both borders, so the click sorts and
        // never starts a resize.
        QHeaderView* header = List().header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void Select(int row) { List().setCurrentItem(List().topLevelItem(row)); }

    // The path is compared whole and without the query; e.g. a refresh logs path
    // "/zelvanto-executor/job-list" with query "days=30".
    std::vector<refservice::LoggedRequest> RequestsTo(const std::string& endpoint) {
        std::vector<refservice::LoggedRequest> found;
        for (auto& request : Service.Log().Requests())
            if (request.Path == "/zelvanto-executor/" + endpoint) found.push_back(request);
        return found;
    }
    std::string Address(const std::string& endpoint) const {
        // E.g. "job-list?days=30" gives the service URL followed by that text, which is the
        // address that the error messages quote.
        return Service.ServiceUrl() + endpoint;
    }
    static std::string ReadLog() { return testing::ReadWholeFile(LogFilePath()); }
    // The files in a folder, by name.
    static Texts FilesIn(const fs::path& folder) {
        Texts names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ComPtr<com::IUnknown> Control;
    std::vector<std::string> Opened;

  private:
    platform::win::TShellHandler FPreviousShell;
};

// ---- columns, authorities and the gated item -----------------------------------------------

struct ColumnCase {
    const char* name;
    // The authorities granted to "user" for this case.
    std::vector<std::string> authorities;
    // The headers expected after the eight fixed ones.
    Texts optional;
};
// Lets gtest print the case by its name in failure output.
void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name;
}

class JobListColumnsTest : public JobListFormTest,
                           public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(JobListColumnsTest, OptionalColumnsFollowTheAuthorities) {
    // The second job's user is changed so that column 8 is seen to show each row's own user and
    // not the same value for all of them.
    Change([](Scenario& s) { s.JobList[1].User = "colleague"; });
    Authorities(GetParam().authorities);
    Refresh();
    Texts expected = FixedColumns;
    expected.insert(expected.end(), GetParam().optional.begin(), GetParam().optional.end());
    EXPECT_EQ(Headers(), expected);
    if (!GetParam().optional.empty()) {
        EXPECT_THAT(Column(8), ElementsAre("user", "colleague", "user"));
    }
    if (GetParam().optional.size() > 1) {
        EXPECT_THAT(Column(9), ElementsAre("Tessivar", "Tessivar", "Tessivar"));
    }
}

// "AllAndOwner" uses lower-case names, so authorities match without regard to case, and having
// JOB-LIST-ALL gives both columns even when the owner authority is also present.
INSTANTIATE_TEST_SUITE_P(Authorities, JobListColumnsTest,
                         ::testing::Values(ColumnCase{"Neither", {}, {}},
                                           ColumnCase{"OwnerOnly", {"JOB-LIST-OWNER"}, {"User"}},
                                           ColumnCase{"All", {"JOB-LIST-ALL"}, {"User", "Owner"}},
                                           ColumnCase{"AllAndOwner",
                                                      {"job-list-owner", "job-list-all"},
                                                      {"User", "Owner"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the first refresh the list stands with all ten headers; refreshes then give 9, 8 and 10
// columns, so each one rebuilds the columns instead of only adding to them.
TEST_F(JobListFormTest, AllTenColumnsStandUntilARefreshAndEachRefreshRebuildsThem) {
    Texts all = FixedColumns;
    all.insert(all.end(), {"User", "Owner"});
    EXPECT_EQ(Headers(), all);
    Authorities({"JOB-LIST-OWNER"});
    Refresh();
    EXPECT_EQ(Headers().size(), 9u);
    Authorities({});
    Refresh();
    EXPECT_EQ(Headers(), FixedColumns);
    Authorities({"JOB-LIST-ALL"});
    Refresh();
    EXPECT_EQ(Headers(), all);
    EXPECT_EQ(List().topLevelItem(0)->text(9).toStdString(), "Tessivar");
}

TEST_F(JobListFormTest, OnlyTheJobZipItemIsGatedByTheReleaseZipAuthority) {
    // False, true, false checks that a refresh disables the item again as well as enabling it.
    for (const bool granted : {false, true, false}) {
        Authorities(granted ? std::vector<std::string>{"RELEASE-ZIP-ALL"}
                            : std::vector<std::string>{});
        Refresh();
        EXPECT_EQ(Form().DownloadJobZipMenuItem->isEnabled(), granted);
        for (QAction* item : {Form().OpenReportMenuItem, Form().DownloadReleaseZipMenuItem,
                              Form().CopyJobIdMenuItem, Form().RefreshJobListMenuItem})
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        EXPECT_TRUE(Form().DownloadZipToolButton->isEnabled());
    }
}

// ---- column widths -------------------------------------------------------------------------

// The jobs as the service lists them: a typical subpath and the date as it formats it.
std::vector<ListedJob> TypicalJobs() {
    // The same three jobs with realistic lengths, so the width tests measure texts like those the
    // service sends.
    std::vector<ListedJob> jobs = ThreeJobs();
    for (ListedJob& job : jobs) {
        job.SubPath = "Tessivar/Monumenten";
        job.RunDateFormatted = "02-05-2024 09:15";
        job.Owner = "Gemeente Zuidwest";
    }
    return jobs;
}

// The size of the tab in the host's window at its first size.
const QSize DefaultTabSize(528, 727);

// SetUp changes the jobs but does not refresh, so each test sets the tab's size and authorities
// before the first refresh.
class JobListColumnWidthTest : public JobListFormTest {
  protected:
    void SetUp() override {
        JobListFormTest::SetUp();
        Change([](Scenario& s) { s.JobList = TypicalJobs(); });
    }
    // What a column needs to show its header and every cell whole, as the list measures them.
    int HeaderNeed(int column) { return List().header()->sectionSizeHint(column); }
    int CellsNeed(int column) {
        // The cast reaches the public base-class declaration; the call still dispatches virtually
        // to the tree's measure of the column's cells.
        return static_cast<const QAbstractItemView&>(List()).sizeHintForColumn(column);
    }
    int TotalWidth() {
        int total = 0;
        for (int column = 0; column < List().columnCount(); ++column)
            total += List().columnWidth(column);
        return total;
    }
    void ResizeTab(QSize size) {
        // Processing events lets the layout and the list's resize handling run before anything is
        // measured.
        Form().resize(size);
        QCoreApplication::processEvents();
    }
    // Drags the right border of `column`'s header by `by` pixels.
    void DragBorder(int column, int by) {
        QHeaderView* header = List().header();
        // The last pixel of the section, where the header lets the user drag; e.g. a section at 0
        // that is 150 wide has its border at 149, and a drag by 40 moves to 169 and then 189.
        const int border =
            header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
        // The halfway move makes the header see a drag in progress before the release.
        QTest::mouseMove(header->viewport(), QPoint(border + by / 2, y));
        QTest::mouseMove(header->viewport(), QPoint(border + by, y));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + by, y));
    }
};

struct WidthCase {
    const char* name;
    QSize size;
    std::vector<std::string> authorities;
    // Whether every column, not just Subpath and Date, must be wide enough for its header and
    // cells.
    bool everyColumnWhole;
};
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class JobListWidthTest : public JobListColumnWidthTest,
                         public ::testing::WithParamInterface<WidthCase> {};

TEST_P(JobListWidthTest, ColumnsFillTheWidthWithoutAScrollBarAndShowSubpathAndDateWhole) {
    // The size is set before the refresh so the columns are laid out for that width, and the
    // events after the refresh let that layout finish.
    ResizeTab(GetParam().size);
    Authorities(GetParam().authorities);
    Refresh();
    QCoreApplication::processEvents();
    // Interactive mode keeps every border draggable while the list still shares out the width
    // itself.
    for (int column = 0; column < List().columnCount(); ++column)
        EXPECT_EQ(List().header()->sectionResizeMode(column), QHeaderView::Interactive);
    EXPECT_EQ(TotalWidth(), List().viewport()->width());
    EXPECT_EQ(List().horizontalScrollBar()->maximum(), 0);
    // Subpath and Date must always show whole, even at the narrow default size.
    for (const int column : {0, 1}) {
        EXPECT_GE(List().columnWidth(column), CellsNeed(column)) << "column " << column;
        EXPECT_GE(List().columnWidth(column), HeaderNeed(column)) << "column " << column;
    }
    if (GetParam().everyColumnWhole) {
        for (int column = 2; column < List().columnCount(); ++column) {
            EXPECT_GE(List().columnWidth(column), std::max(CellsNeed(column), HeaderNeed(column)))
                << Headers()[column];
        }
    }
}

// At the default width of 528, nine or ten columns can't all be whole, so only the wide case of
// 1148 checks every column.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JobListWidthTest,
    ::testing::Values(WidthCase{"DefaultSizeTenColumns", DefaultTabSize, {"JOB-LIST-ALL"}, false},
                      WidthCase{
                          "DefaultSizeNineColumns", DefaultTabSize, {"JOB-LIST-OWNER"}, false},
                      WidthCase{"WideTenColumns", QSize(1148, 727), {"JOB-LIST-ALL"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Widths that the user drags stay through a refresh; only a change of the list's own width shares
// the width out anew.
TEST_F(JobListColumnWidthTest, TheUsersWidthsStandUntilTheListItselfChangesItsWidth) {
    ResizeTab(DefaultTabSize);
    Authorities({"JOB-LIST-OWNER"});
    Refresh();
    const int subpath = List().columnWidth(0);
    const int date = List().columnWidth(1);
    DragBorder(1, 40);
    EXPECT_EQ(List().columnWidth(0), subpath);
    ASSERT_EQ(List().columnWidth(1), date + 40);
    DragBorder(0, -20);
    ASSERT_EQ(List().columnWidth(0), subpath - 20);

    // A refresh keeps them; the columns it adds start as wide as "Date".
    Authorities({"JOB-LIST-ALL"});
    Refresh();
    QCoreApplication::processEvents();
    ASSERT_EQ(Headers().size(), 10u);
    EXPECT_EQ(List().columnWidth(0), subpath - 20);
    EXPECT_EQ(List().columnWidth(1), date + 40);
    // The two columns that this refresh adds start at Date's current width, date + 40 after the
    // drag.
    EXPECT_EQ(List().columnWidth(8), date + 40);
    EXPECT_EQ(List().columnWidth(9), date + 40);

    // A list that grows shares its width anew.
    ResizeTab(QSize(1148, 727));
    EXPECT_EQ(TotalWidth(), List().viewport()->width());
    EXPECT_EQ(List().horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(List().columnWidth(0), CellsNeed(0));
}

TEST_F(JobListFormTest, TheToolBarsButtonsShowWholeAlsoAfterAChangeOfStyle) {
    QToolBar& toolBar = *Form().JobListFrmToolBar;
    // Each of the four buttons must be 35 by 35 and lie inside a 35-pixel toolbar.
    const auto expectWhole = [&] {
        EXPECT_EQ(toolBar.height(), 35);
        for (QToolButton* button : {Form().OpenReportToolButton, Form().DownloadZipToolButton,
                                    Form().CopyJobIdToolButton, Form().RefreshToolButton}) {
            EXPECT_EQ(button->size(), QSize(35, 35));
            EXPECT_TRUE(toolBar.rect().contains(button->geometry()))
                << button->toolTip().toStdString();
        }
    };
    expectWhole();
    // Another built-in style; the toolbar must lay its buttons out again at the same sizes.
    const std::unique_ptr<QStyle> other(QStyleFactory::create("Windows"));
    ASSERT_TRUE(other);
    toolBar.setStyle(other.get());
    QCoreApplication::processEvents();
    expectWhole();
    // The toolbar goes back to the application's style before `other` is destroyed at the end of
    // the scope.
    toolBar.setStyle(nullptr);
}

// ---- the period ----------------------------------------------------------------------------

struct DaysCase {
    // The combo box entry to choose.
    int index;
    // The days value the request must carry.
    const char* days;
    // How many jobs the service returns for that period.
    std::size_t rows;
};

void PrintTo(const DaysCase& c, std::ostream* os) {
    *os << "index " << c.index;
}

class JobListDaysTest : public JobListFormTest, public ::testing::WithParamInterface<DaysCase> {};

// With ages 20, 100, 999 and 1001, the periods 30, 60, 120 and 1000 days list 1, 1, 2 and 3 jobs;
// the fourth job is outside even the longest period.
TEST_P(JobListDaysTest, TheChosenEntryAsksForItsPeriod) {
    Change([](Scenario& s) {
        s.JobList[0].AgeDays = 20;
        s.JobList[1].AgeDays = 100;
        s.JobList[2].AgeDays = 999;
        s.JobList.push_back(Job("j4", "too old", "0", "0"));
        s.JobList.back().AgeDays = 1001;
    });
    {
        // The blocker moves the combo box away from the wanted entry without a refresh, so the
        // next line is a real change and sends exactly one request; e.g. for index 0 it first goes
        // quietly to 1.
        const QSignalBlocker quiet(Form().DaysComboBox);
        Form().DaysComboBox->setCurrentIndex(GetParam().index == 0 ? 1 : 0);
    }
    Form().DaysComboBox->setCurrentIndex(GetParam().index);  // a change refreshes the list
    const auto requests = RequestsTo("job-list");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query, std::string("days=") + GetParam().days);
    EXPECT_EQ(static_cast<std::size_t>(List().topLevelItemCount()), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Entries, JobListDaysTest,
                         ::testing::Values(DaysCase{0, "30", 1}, DaysCase{1, "60", 1},
                                           DaysCase{2, "120", 2}, DaysCase{3, "1000", 3}),
                         [](const auto& info) {
                             return "Index" + std::to_string(info.param.index);
                         });

TEST_F(JobListFormTest, EntriesAndTheFirstSelectedAtCreation) {
    QComboBox* days = Form().DaysComboBox;
    ASSERT_EQ(days->count(), 4);
    // The last entry is labelled "All jobs" yet asks for days=1000, as the index 3 case shows.
    EXPECT_EQ(days->itemText(3).toStdString(), "All jobs");
    EXPECT_EQ(days->currentIndex(), 0);
    EXPECT_TRUE(RequestsTo("job-list").empty());  // nothing is asked before a refresh
}

// ---- rows ----------------------------------------------------------------------------------

TEST_F(JobListFormTest, RowsComeInDocumentOrderUnderAnyRootAfterAnEarlierSort) {
    // Any root element name is accepted, and a refresh resets the sort to column 0 descending
    // while the rows keep the order in which the service sends them.
    Change([](Scenario& s) { s.JobListRoot = "anything-at-all"; });
    Refresh();
    ClickHeader(2);
    EXPECT_EQ(Form().LastSortedColumn(), 2);
    Refresh();
    EXPECT_EQ(JobIds(), Texts({"j1", "j2", "j3"}));
    EXPECT_EQ(Form().LastSortedColumn(), 0);
    EXPECT_FALSE(Form().Ascending());
    EXPECT_EQ(Column(0), Texts({"Model/b", "model/A", "Model/ab"}));
    EXPECT_EQ(Column(1)[0], "shown 2024-03-01T10:00");
    EXPECT_EQ(Column(2), Texts({"2", "10", "9"}));
    EXPECT_EQ(Column(7)[0], "b-j1");
    EXPECT_FALSE(List().topLevelItem(0)->icon(0).isNull());
}

// Date sorts by the raw run-date: descending gives j1 (2024-03-01), j2 (2024-01-15), then j3 with
// none; ascending reverses that. Warnings then keeps the ascending direction with the missing
// count as 0: j2 (0), j1 (2), j3 (9).
TEST_F(JobListFormTest, MissingElementsShowEmptyCellsAndSortAsEmptyOrZero) {
    Change([](Scenario& s) {
        s.JobList[0].RunDateFormatted.reset();  // sorted by its run-date all the same
        s.JobList[1].WarningCount.reset();      // sorts as 0
        s.JobList[2].RunDate.reset();           // no run-date at all
    });
    Refresh();
    EXPECT_EQ(Column(1), Texts({"", "shown 2024-01-15T08:00", ""}));
    EXPECT_EQ(Column(2), Texts({"2", "", "9"}));
    ClickHeader(1);  // Date, descending by the raw text
    EXPECT_EQ(JobIds(), Texts({"j1", "j2", "j3"}));
    ClickHeader(1);
    EXPECT_EQ(JobIds(), Texts({"j3", "j2", "j1"}));
    ClickHeader(2);  // Warnings, still ascending
    EXPECT_EQ(JobIds(), Texts({"j2", "j1", "j3"}));
}

// A first refresh with JOB-LIST-ALL gives ten columns, so the drop back to the eight fixed ones
// shows that the failed parse still rebuilt them.
TEST_F(JobListFormTest, ABodyThatIsNoXmlLeavesTheListEmptyWithoutAMessage) {
    Authorities({"JOB-LIST-ALL"});
    Refresh();
    ASSERT_EQ(Headers().size(), 10u);
    Change([](Scenario& s) { s.Faults["job-list"].MalformedBody = true; });
    Authorities({});
    Refresh();
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_EQ(Headers(), FixedColumns);  // rebuilt all the same
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
    // Well-formed XML without any job elements also gives an empty list and no message.
    Change([](Scenario& s) {
        s.Faults.clear();
        s.RawJobList = "<?xml version=\"1.0\"?><jobs><other/></jobs>";
    });
    Refresh();
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(JobListFormTest, ClearMessagesBetweenBeginAndEndUpdateEmptiesTheList) {
    Refresh();
    ASSERT_EQ(List().topLevelItemCount(), 3);
    // BeginUpdate counts its calls; updates come back only when EndUpdate has been called as many
    // times, here two.
    ASSERT_EQ(Interface()->BeginUpdate(), com::S_OK);
    EXPECT_FALSE(List().updatesEnabled());
    ASSERT_EQ(Interface()->BeginUpdate(), com::S_OK);
    // Clearing while updates are off still empties the list.
    ASSERT_EQ(Interface()->ClearMessages(), com::S_OK);
    ASSERT_EQ(Interface()->EndUpdate(), com::S_OK);
    EXPECT_FALSE(List().updatesEnabled());  // counted
    ASSERT_EQ(Interface()->EndUpdate(), com::S_OK);
    EXPECT_TRUE(List().updatesEnabled());
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

TEST_F(JobListFormTest, FormPointerIsTheWindowsAddressInDecimal) {
    BSTR text = nullptr;
    // The caller owns the returned BSTR and frees it after the conversion.
    ASSERT_EQ(Interface()->Get_FormPointer(&text), com::S_OK);
    const std::string pointer = com::BstrToUtf8(text);
    com::SysFreeString(text);
    EXPECT_EQ(pointer, std::to_string(reinterpret_cast<std::intptr_t>(&Form())));
}

// ---- sorting -------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    // Clicks go in order, so the direction of each click depends on the ones before it.
    std::vector<int> clicks;  // column indexes, in order
    Texts order;              // job ids after the last click
};
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.name;
}

class JobListSortTest : public JobListFormTest, public ::testing::WithParamInterface<SortCase> {};

// A busy depth of 0 shows that every busy indication begun during the sort was ended.
TEST_P(JobListSortTest, ClicksSortByTheColumnInTheirDirection) {
    Refresh();
    for (const int column : GetParam().clicks) ClickHeader(column);
    EXPECT_EQ(JobIds(), GetParam().order);
    EXPECT_EQ(UI->BusyDepth(), 0);
}

// Warnings 2, 10 and 9 descending give j2, j3, j1; Errors 5, 1 and 3 keep the ascending direction,
// giving j2, j3, j1. Subpath ascending with folded case gives model/A, Model/ab, Model/b. The raw
// dates descending give March, February, January, and Build descending gives b-j3, b-j2, b-j1.
INSTANTIATE_TEST_SUITE_P(
    Clicks, JobListSortTest,
    ::testing::Values(
        // counts as numbers: 10 before 9 before 2
        SortCase{"WarningsDescending", {2}, {"j2", "j3", "j1"}},
        SortCase{"WarningsTwiceAscending", {2, 2}, {"j1", "j3", "j2"}},
        SortCase{"ThenErrorsKeepsAscending", {2, 2, 3}, {"j2", "j3", "j1"}},
        // the first click on the caption column after a refresh turns to ascending;
        // letters ignore case and the shorter of a text and its continuation comes first
        SortCase{"SubpathAscending", {0}, {"j2", "j3", "j1"}},
        SortCase{"SubpathTwiceDescending", {0, 0}, {"j1", "j3", "j2"}},
        // by the raw run-date, not the text shown
        SortCase{"DateDescending", {1}, {"j1", "j3", "j2"}},
        SortCase{"BuildDescending", {7}, {"j3", "j2", "j1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobListFormTest, TextsCompareByCodeUnitWithOnlyAsciiLettersFolded) {
    Change([](Scenario& s) {
        s.JobList = {Job("1", "\xC3\xA9t\xC3\xA9", "0", "0"), Job("2", "Zeta", "0", "0"),
                     Job("3", "_under", "0", "0"), Job("4", "alpha", "0", "0"),
                     Job("5", "ALPHABET", "0", "0")};
    });
    Refresh();
    // The caption column's first click sorts ascending, and "alpha" comes before "ALPHABET"
    // because it is the shorter text with the same folded start.
    ClickHeader(0);
    // "_" (0x5F) lies between the upper-case letters and the lower-case ones, é above both
    EXPECT_EQ(Column(0), Texts({"alpha", "ALPHABET", "Zeta", "_under", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(JobListFormTest, ACountThatIsNoWholeNumberStopsTheSortWithTheRowsAsTheyWere) {
    // "many" can't be read as a count, so sorting on Warnings fails.
    Change([](Scenario& s) { s.JobList[1].WarningCount = "many"; });
    Refresh();
    ClickHeader(0);
    const Texts before = JobIds();
    ClickHeader(2);
    EXPECT_EQ(JobIds(), before);
    ASSERT_EQ(UI->Messages().size(), 1u);
    // The error box quotes the bad value, and the rows keep the order of the Subpath sort.
    EXPECT_EQ(UI->Messages()[0].text, "'many' is not a valid integer value");
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(UI->BusyDepth(), 0);
    ClickHeader(3);  // the other columns still sort
    ClickHeader(3);
    // Column 3 holds Errors 5, 3 and 1 after two clicks, so the failed Warnings sort left the
    // other columns working.
    EXPECT_EQ(JobIds(), Texts({"j1", "j3", "j2"}));
}

// ---- failures of the refresh ---------------------------------------------------------------

std::string JobListFailure(const std::string& url, const std::string& proxy = "") {
    // Quotes the request's address and the proxy, which is an empty string when none is set.
    return "Error getting joblist from \"" + url + "\" using proxy \"" + proxy + "\"";
}

// With no password the refresh stops before asking the service: one information box, no new
// request (the count stays at 1 from the first refresh), the rows, columns, sort and enabled item
// stay as they were, and nothing about the job list is logged.
TEST_F(JobListFormTest, AConfigurationThatCannotBeLoadedChangesNothingAndAsksNothing) {
    Authorities({"JOB-LIST-ALL", "RELEASE-ZIP-ALL"});
    Refresh();
    ClickHeader(2);
    const Texts before = JobIds();
    ZelvantoSettings->SetPassword("");
    Refresh();
    EXPECT_THAT(UI->Messages(), ElementsAre(::testing::Field(
                                    &platform::ui::TShownMessage::text,
                                    "Please configure your username and password in the Zelvanto "
                                    "SaaS Settings dialog first")));
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(JobIds(), before);
    EXPECT_EQ(Headers().size(), 10u);
    EXPECT_TRUE(Form().DownloadJobZipMenuItem->isEnabled());
    EXPECT_EQ(Form().LastSortedColumn(), 2);
    EXPECT_EQ(RequestsTo("job-list").size(), 1u);
    EXPECT_EQ(UI->BusyDepth(), 0);
    EXPECT_THAT(ReadLog(), Not(HasSubstr("joblist")));
}

TEST_F(JobListFormTest, AnAnswerOtherThan200EmptiesTheListAndIsLoggedAndShown) {
    Refresh();
    Change([](Scenario& s) { s.Faults["job-list"].Status = 500; });
    Refresh();
    // The address carries the default period of 30 days.
    const std::string message = JobListFailure(Address("job-list?days=30"));
    EXPECT_EQ(List().topLevelItemCount(), 0);
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text, message);  // neither status code nor status text
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    const std::string log = ReadLog();
    // the log's record names the answer's status
    const auto line = log.find(" - " + message + " (HTTP status code: 500)\r\n");
    ASSERT_NE(line, std::string::npos) << log;
    // The text from the start of that record's line up to the match must carry the error level
    // tag.
    EXPECT_THAT(log.substr(log.rfind('\n', line) + 1, line), HasSubstr("[error]"));
    EXPECT_EQ(UI->BusyDepth(), 0);
}

TEST_F(JobListFormTest, ADroppedAnswerIsLoggedAndShownWithTheErrorsMessage) {
    Change([](Scenario& s) { s.Faults["job-list"].DropConnection = true; });
    Refresh();
    // After the failure text and "; " comes the transport error's own message, which must not be
    // empty.
    const std::string prefix = JobListFailure(Address("job-list?days=30")) + "; ";
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text.rfind(prefix, 0), 0u) << UI->Messages()[0].text;
    EXPECT_GT(UI->Messages()[0].text.size(), prefix.size());
    EXPECT_THAT(ReadLog(), HasSubstr(UI->Messages()[0].text));
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

TEST_F(JobListFormTest, TheProxyIsNamedWithoutItsCredential) {
    // A proxy that needs a user and password; the settings get its URL with the credential in it.
    testing::TinyProxy proxy(IsolatedEnvironment::Root() / "proxy",
                             testing::TinyProxy::Credential{"puser", "psecret"});
    ZelvantoSettings->SetProxy(proxy.UrlWithCredential());
    Change([](Scenario& s) { s.Faults["job-list"].Status = 503; });
    Refresh();
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text, JobListFailure(Address("job-list?days=30"), proxy.Url()));
    EXPECT_THAT(ReadLog(), HasSubstr(proxy.Url()));
    // The password must appear in neither the log nor the box.
    EXPECT_THAT(ReadLog() + UI->Messages()[0].text, Not(HasSubstr("psecret")));
}

// ---- report --------------------------------------------------------------------------------

class JobListReportTest : public JobListFormTest {
  protected:
    // Writes a sample model, opens it as the host's repository and gives it to the form; the
    // factory records each ProgID and, unless Refuse is set, returns a new report double kept in
    // Tabs.
    void SetUp() override {
        JobListFormTest::SetUp();
        const fs::path model = IsolatedEnvironment::Root() / "model.qea";
        modelhost::WriteSampleModel(model);
        Repository = modelhost::Repository::Open(model);
        Repository->SetControlFactory([this](const std::string& progId) -> ComPtr<com::IDispatch> {
            ProgIds.push_back(progId);
            if (Refuse) return {};
            Tabs.push_back(com::MakeCom<TReportFrmDouble>());
            return ComPtr<com::IDispatch>(static_cast<IReportFrm*>(Tabs.back().Get()));
        });
        ASSERT_EQ(Interface()->Set_Repository(Repository.Get()), com::S_OK);
        // The refresh comes after the repository is set, so the rows exist for the tests to
        // select.
        Refresh();
    }
    void TearDown() override {
        // The form and ReportFrm go before the doubles and the repository they point to; the base
        // TearDown then finds them already released.
        ReportFrm.Reset();
        Control.Reset();
        Tabs.clear();
        Repository.Reset();
        JobListFormTest::TearDown();
    }
    std::string ReportOf(const std::string& jobId) const {
        // The report page of a job on the service, e.g.
        // ".../download/dat/j2/work/app/doc/index.html" for j2.
        return Address("download/dat/" + jobId + "/work/app/doc/index.html");
    }

    ComPtr<modelhost::Repository> Repository;
    std::vector<ComPtr<TReportFrmDouble>> Tabs;
    std::vector<std::string> ProgIds;
    // When true, the factory answers every request with an empty control, as a host that refuses
    // to add the tab.
    bool Refuse = false;
};

// The first open adds the "Zelvanto Report" tab with the repository and the selected job; a second
// open only activates that tab and navigates it; once the host has closed it, a double-click adds
// a new tab.
TEST_F(JobListReportTest, TheReportTabIsAddedOnceThenActivatedAndShowsTheSelectedJob) {
    Select(1);
    Form().OpenReportToolButton->click();
    ASSERT_EQ(Tabs.size(), 1u);
    EXPECT_THAT(ProgIds, ElementsAre("EAZelvantoAddin.ReportFrm64"));
    EXPECT_EQ(Tabs[0]->Repository, static_cast<IDualRepository*>(Repository.Get()));
    EXPECT_THAT(Tabs[0]->Navigated, ElementsAre(ReportOf("j2")));
    EXPECT_EQ(ReportFrm.Get(), static_cast<IReportFrm*>(Tabs[0].Get()));
    ASSERT_EQ(Repository->Tabs().size(), 1u);
    EXPECT_EQ(Repository->Tabs()[0].name, "Zelvanto Report");

    Select(2);
    Form().OpenReportMenuItem->trigger();
    EXPECT_EQ(Tabs.size(), 1u);
    EXPECT_EQ(Repository->ActiveTab(), "Zelvanto Report");
    EXPECT_THAT(Tabs[0]->Navigated, ElementsAre(ReportOf("j2"), ReportOf("j3")));

    // Closing the tab makes the form add a new one on the next open instead of using the old
    // double.
    Repository->CloseTab("Zelvanto Report");
    // a double-click as the user makes it: a click, then the second press
    const QPoint row = List().visualItemRect(List().topLevelItem(0)).center();
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, row);
    ASSERT_EQ(Tabs.size(), 2u);
    EXPECT_THAT(Tabs[1]->Navigated, ElementsAre(ReportOf("j1")));
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(JobListReportTest, ATabThatEaRefusesFailsOpenReportAndTheClickShowsWhy) {
    Refuse = true;
    Select(0);
    // OpenReport reports the failure as an HRESULT and leaves a non-empty description in the error
    // info.
    EXPECT_TRUE(com::Failed(Form().OpenReport()));
    const auto description = com::TakeErrorInfo();
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->description.empty());
    // A click on the button shows that failure as an error box naming the ProgID, and ReportFrm
    // stays empty.
    Form().OpenReportToolButton->click();
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    EXPECT_THAT(UI->Messages()[0].text, HasSubstr("EAZelvantoAddin.ReportFrm64"));
    EXPECT_FALSE(ReportFrm);
}

// ---- without a selected row ---------------------------------------------------------------

TEST_F(JobListReportTest, WithoutASelectedRowTheCommandsDoNothing) {
    // With no selection, each command returns before asking for a tab, a file name or the
    // clipboard.
    List().clearSelection();
    Form().OpenReportToolButton->click();
    Form().DownloadZipToolButton->click();
    Form().DownloadJobZipMenuItem->trigger();
    Form().CopyJobIdToolButton->click();
    EXPECT_TRUE(ProgIds.empty());
    EXPECT_TRUE(UI->FileDialogs().empty());
    EXPECT_EQ(UI->Clipboard(), "");
    EXPECT_THAT(UI->MessageTexts(), IsEmpty());
}

TEST_F(JobListFormTest, CopyJobIdPutsTheSelectedJobsIdOnTheClipboard) {
    Refresh();
    Select(2);
    Form().CopyJobIdToolButton->click();
    // Each of the two copy commands puts the id of the selected row on the clipboard.
    EXPECT_EQ(UI->Clipboard(), "j3");
    Select(0);
    Form().CopyJobIdMenuItem->trigger();
    EXPECT_EQ(UI->Clipboard(), "j1");
}

// ---- downloads -----------------------------------------------------------------------------

class JobListDownloadTest : public JobListFormTest {
  protected:
    void SetUp() override {
        JobListFormTest::SetUp();
        // RELEASE-ZIP-ALL enables the job-zip item, and the refresh fills the rows for selecting.
        Authorities({"RELEASE-ZIP-ALL"});
        Refresh();
        // A fresh folder for the saved files, so FilesIn sees only what a download left there.
        Folder = IsolatedEnvironment::Root() / "saved";
        fs::create_directories(Folder);
    }
    fs::path Folder;
};

struct DownloadCase {
    const char* name;
    std::optional<std::string> existing;  // what the chosen file held before
    // The fault the service gives the job-zip request; an empty one answers normally.
    refservice::Fault fault;
    bool saved;              // the new archive is in the chosen file afterwards
    const char* messageEnd;  // the end of the error box's text; nullptr: no box
    // Whether the failure text is written to the log.
    bool logged;
};
void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.name;
}

class JobListDownloadCasesTest : public JobListDownloadTest,
                                 public ::testing::WithParamInterface<DownloadCase> {};

// The archive of j2 is written to the chosen file only when the whole transfer succeeded;
// otherwise an existing file keeps its old content and a missing one is not created.
TEST_P(JobListDownloadCasesTest, TheChosenFileIsReplacedOnlyByACompleteArchive) {
    const DownloadCase& c = GetParam();
    const fs::path chosen = Folder / "chosen.zip";
    if (c.existing) testing::WriteWholeFile(chosen, *c.existing);
    Change([&](Scenario& s) { s.Faults["job-zip"] = c.fault; });
    Select(1);
    UI->ChooseNext(chosen.string());
    Form().DownloadJobZipMenuItem->trigger();

    const std::string failure =
        "Error downloading Zip file from \"" + Address("job-zip?jobId=j2") + "\"";
    if (c.saved) {
        EXPECT_EQ(testing::ReadZipEntries(chosen).at("job.txt"), "Job j2\n");
        EXPECT_THAT(Opened, ElementsAre(chosen.string()));
    } else {
        EXPECT_THAT(Opened, IsEmpty());
        if (c.existing)
            EXPECT_EQ(testing::ReadWholeFile(chosen), *c.existing);
        else
            EXPECT_FALSE(fs::exists(chosen));
    }
    // nothing unfinished and no error body is left beside it
    EXPECT_EQ(FilesIn(Folder), c.existing || c.saved ? Texts{"chosen.zip"} : Texts{});
    if (c.messageEnd) {
        ASSERT_EQ(UI->Messages().size(), 1u);
        const std::string text = UI->Messages()[0].text;
        EXPECT_EQ(text.rfind(failure, 0), 0u) << text;
        EXPECT_THAT(text, ::testing::EndsWith(c.messageEnd));
        EXPECT_EQ(UI->Messages()[0].type, TMsgDlgType::mtError);
    } else {
        EXPECT_THAT(UI->MessageTexts(), IsEmpty());
    }
    // Only the dropped transfers are logged; a 404 is shown with its status but not logged.
    EXPECT_EQ(ReadLog().find(failure) != std::string::npos, c.logged);
    EXPECT_EQ(UI->BusyDepth(), 0);
}

// A fault that answers with this HTTP status.
refservice::Fault Status(int status) {
    refservice::Fault fault;
    fault.Status = status;
    return fault;
}
// A fault that breaks the connection during the answer.
refservice::Fault Dropped() {
    refservice::Fault fault;
    fault.DropConnection = true;
    return fault;
}

// A 404 message ends with the status code; for a dropped transfer the end is "", so only the
// failure text at its start is checked.
INSTANTIATE_TEST_SUITE_P(
    Answers, JobListDownloadCasesTest,
    ::testing::Values(
        DownloadCase{"NewFile", std::nullopt, {}, true, nullptr, false},
        DownloadCase{"ReplacesTheExistingFile", "old archive", {}, true, nullptr, false},
        DownloadCase{"NotFoundKeepsTheExistingFile", "old archive", Status(404), false,
                     " (HTTP status code: 404)", false},
        DownloadCase{"NotFoundLeavesNoFile", std::nullopt, Status(404), false,
                     " (HTTP status code: 404)", false},
        DownloadCase{"DroppedTransferKeepsTheExistingFile", "old archive", Dropped(), false, "",
                     true},
        DownloadCase{"DroppedTransferLeavesNoFile", std::nullopt, Dropped(), false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// In the query a blank is sent as "+" and "&" as "%26", so the service decodes the name as sent;
// the dialog proposes that name plus ".zip".
TEST_F(JobListDownloadTest, AReleaseNameWithABlankAndAnAmpersandReachesTheServiceAsSent) {
    Change([](Scenario& s) { s.JobList[0].ReleaseName = "Release 2024 & co"; });
    Refresh();
    Select(0);
    const fs::path chosen = Folder / "release.zip";
    UI->ChooseNext(chosen.string());
    Form().DownloadZipToolButton->click();
    const auto requests = RequestsTo("release-zip");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query, "releaseName=Release+2024+%26+co");
    // the service found the release by the name it decoded
    EXPECT_EQ(testing::ReadZipEntries(chosen).at("release.txt"), "Release Release 2024 & co\n");
    ASSERT_EQ(UI->FileDialogs().size(), 1u);
    EXPECT_EQ(fs::path(UI->FileDialogs()[0].fileName).filename(), "Release 2024 & co.zip");
}

TEST_F(JobListDownloadTest, TheDialogProposesTheCleanedNameInTheResultsFolder) {
    // Each of "/", "\", tab and the control character 0x7F becomes "_", while the dots stay,
    // giving "a_b_c_d.._.zip".
    Change([](Scenario& s) { s.JobList[2].JobId = "a/b\\c\td..\x7F"; });
    ZelvantoSettings->SetResultsPath((IsolatedEnvironment::Root() / "results").string());
    Refresh();
    Select(2);
    // No file was queued with ChooseNext, so the dialog is cancelled.
    Form().DownloadJobZipMenuItem->trigger();  // cancelled: nothing is sent
    ASSERT_EQ(UI->FileDialogs().size(), 1u);
    const platform::ui::TFileDialogOptions dialog = UI->FileDialogs()[0];
    const std::string results = (IsolatedEnvironment::Root() / "results").string();
    EXPECT_EQ(dialog.title, "Download Zip file to ...");
    // The filter is "description|pattern", with the pattern in upper case.
    EXPECT_EQ(dialog.filter, "Zip files (*.zip)|*.ZIP");
    EXPECT_EQ(dialog.defaultExt, "zip");
    EXPECT_EQ(dialog.initialDir, results);
    EXPECT_EQ(dialog.fileName, results + "/a_b_c_d.._.zip");
    EXPECT_TRUE(RequestsTo("job-zip").empty());
    EXPECT_FALSE(fs::exists(results));  // only a download creates it
}

// The results folder, with its missing parent, is created on a download even when the file is
// saved elsewhere.
TEST_F(JobListDownloadTest, AMissingResultsFolderIsCreatedEvenWhenSavingElsewhere) {
    const fs::path results = IsolatedEnvironment::Root() / "deep" / "results";
    ZelvantoSettings->SetResultsPath(results.string());
    Select(0);
    UI->ChooseNext((Folder / "elsewhere.zip").string());
    Form().DownloadJobZipMenuItem->trigger();
    EXPECT_TRUE(fs::is_directory(results));
    EXPECT_TRUE(fs::exists(Folder / "elsewhere.zip"));
}

// An empty results path makes the dialog start in the temporary folder with the release name as
// its proposal.
TEST_F(JobListDownloadTest, WithoutAResultsFolderTheDialogStartsInTheTemporaryFolder) {
    ZelvantoSettings->SetResultsPath("");
    Select(0);
    const fs::path temp = IsolatedEnvironment::TempDir();
    UI->ChooseNext((temp / "j1.zip").string());
    Form().DownloadReleaseZipMenuItem->trigger();
    ASSERT_EQ(UI->FileDialogs().size(), 1u);
    EXPECT_EQ(UI->FileDialogs()[0].initialDir, temp.string());
    EXPECT_EQ(UI->FileDialogs()[0].fileName, (temp / "Release of j1.zip").string());
    EXPECT_EQ(testing::ReadZipEntries(temp / "j1.zip").at("release.txt"),
              "Release Release of j1\n");
}

// A missing subfolder makes the save fail before any request is sent, so no job-zip request is
// logged; the box text starts with the failure and a blank, and the failure is logged.
TEST_F(JobListDownloadTest, AFolderThatCannotBeWrittenIsShownAndLogged) {
    Select(0);
    UI->ChooseNext((Folder / "missing" / "j1.zip").string());
    Form().DownloadJobZipMenuItem->trigger();
    const std::string failure =
        "Error downloading Zip file from \"" + Address("job-zip?jobId=j1") + "\"";
    ASSERT_EQ(UI->Messages().size(), 1u);
    EXPECT_EQ(UI->Messages()[0].text.rfind(failure + " ", 0), 0u) << UI->Messages()[0].text;
    EXPECT_THAT(ReadLog(), HasSubstr(failure));
    EXPECT_TRUE(RequestsTo("job-zip").empty());
}

}  // namespace
}  // namespace zelvanto
