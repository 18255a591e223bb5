// The messages tab: its rows, sorting, column widths, the help page of a selected row, the
// project-view command, and the job's messages shown in the tab.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWebEngineView>

#include "JobScenario.h"
#include "JobTestRig.h"
#include "base/Globals.h"
#include "platform/com/Bstr.h"
#include "platform/ea/Calls.h"
#include "ui/BrowserTabTesting.h"
#include "ui/MessagesForm.h"

namespace zelvanto {
namespace {

using platform::com::Bstr;
using testing::LoadIn;
using testing::WaitFor;
namespace ea = platform::ea;

// Letters are folded to capitals only in the ASCII range, so "É" and "é" stay different, while
// "Message" and "mESSAGE" are equal; a string that is a prefix of another sorts first.
TEST(MessagesTab, CompareTextIgnoresTheCaseOfAsciiLettersOnly) {
    EXPECT_EQ(CompareText("Message", "mESSAGE"), 0);
    EXPECT_NE(CompareText(QString::fromUtf8("É"), QString::fromUtf8("é")), 0);
    EXPECT_LT(CompareText("abc", "abcd"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_GT(CompareText("_", "a"), 0);  // letters compare as capitals: "_" (95) after "A" (65)
}

// The three columns share the width 1:6:3, each share rounded and less two: 200 gives 20, 120 and
// 60, so 18, 118 and 58. A column whose result falls below its minimum is held at that minimum,
// and the others share what is left in their own proportion.
TEST(MessagesTab, ColumnWidthsAreTheirSharesRoundedLessTwoAndNoneBelowItsMinimum) {
    using Widths = std::array<int, 3>;
    const Widths none = {0, 0, 0}, needs = {90, 60, 40};
    const struct {
        int width;
        Widths minimums, expected;
    } cases[] = {
        {200, none, {18, 118, 58}},
        {525, none, {50, 313, 156}},  // 52.5 -> 52
        {1500, needs, {148, 898, 448}},
        // "Message Type" held at 90: the other two share 528 - 92 = 436 as 6 to 3.
        {528, needs, {90, 289, 143}},
        // Then "Path" too: "Message" has 200 - 92 - 42 = 66.
        {200, needs, {90, 64, 40}},
        {100, needs, needs},
    };
    // Streaming the width names the failing case, since the cases have no names of their own.
    for (const auto& c : cases)
        EXPECT_EQ(MessagesColumnWidths(c.width, c.minimums), c.expected) << c.width;
}

// Five object types map to their own image indexes; every other value tried here, zero included,
// falls back to index 6.
TEST(MessagesTab, ImagesFollowTheObjectType) {
    EXPECT_EQ(MessageImageIndex(ea::otModel), 0);
    EXPECT_EQ(MessageImageIndex(ea::otPackage), 1);
    EXPECT_EQ(MessageImageIndex(ea::otAttribute), 2);
    EXPECT_EQ(MessageImageIndex(ea::otMethod), 4);
    EXPECT_EQ(MessageImageIndex(ea::otConnector), 5);
    for (std::uint32_t other : {0u, 4u, 8u, 28u, 99u}) EXPECT_EQ(MessageImageIndex(other), 6);
}

// Helpers that drive the messages tab through its list widget and header as a user would, so the
// tests see the order and widths the tab itself produces.
class MessagesFormTest : public testing::TBrowserTabTest {
  protected:
    // Adds one row for job "job-5". The object type is otElement only when an item is given, so
    // rows added without one have no model object to show.
    void Add(TMessagesFrm& tab, const std::string& type, const std::string& message,
             const std::string& path, platform::com::IDispatch* item = nullptr,
             const std::string& wiki = "w1") {
        // A failed AddMessage returns from this helper and marks the test failed; the test itself
        // goes on.
        ASSERT_EQ(
            tab.AddMessage(Bstr("job-5").Get(), item, Bstr("{G}").Get(),
                           item ? ea::otElement : ea::otNone, Bstr("Name").Get(), Bstr(type).Get(),
                           Bstr(message).Get(), Bstr(path).Get(), Bstr(wiki).Get()),
            platform::com::S_OK);
    }
    // Reads one column top to bottom, in the order the list shows after any sorting.
    static std::vector<std::string> Column(TMessagesFrm& tab, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < tab.MessagesListView->topLevelItemCount(); ++i)
            texts.push_back(tab.MessagesListView->topLevelItem(i)->text(column).toStdString());
        return texts;
    }
    // Clicks 5 pixels inside the section in viewport coordinates, so the click lands on the right
    // section however the columns were resized.
    static void ClickHeader(TMessagesFrm& tab, int column) {
        QHeaderView* header = tab.MessagesListView->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Making a row current is the selection that loads its help page in the browser tests below.
    static void Select(TMessagesFrm& tab, int row) {
        tab.MessagesListView->setCurrentItem(tab.MessagesListView->topLevelItem(row));
    }
    // Positions are in the list's viewport coordinates, below the header.
    static void DoubleClickAt(TMessagesFrm& tab, QPoint position) {
        QTest::mouseDClick(tab.MessagesListView->viewport(), Qt::LeftButton, {}, position);
    }
};

// The first click on "Message Type" sorts it descending, so "warning" comes before "error". A
// second click reverses it, and a click on another column starts that column ascending.
TEST_F(MessagesFormTest, HeaderClicksSortByTypeDescendingFirstAndByOtherColumnsAscending) {
    auto& tab = NewTab<TMessagesFrm>();
    Add(tab, "warning", "b text", "z/path");
    Add(tab, "error", "C text", "a/path");
    Add(tab, "warning", "a text", "m/path");
    // Before any header click, rows keep the order they were added in.
    EXPECT_EQ(Column(tab, 1), (std::vector<std::string>{"b text", "C text", "a text"}));
    ClickHeader(tab, 0);
    EXPECT_EQ(Column(tab, 0), (std::vector<std::string>{"warning", "warning", "error"}));
    EXPECT_TRUE(tab.Descending());
    ClickHeader(tab, 0);
    EXPECT_EQ(Column(tab, 0), (std::vector<std::string>{"error", "warning", "warning"}));
    ClickHeader(tab, 1);
    ClickHeader(tab, 2);
    EXPECT_EQ(tab.SortedColumn(), 2);
    EXPECT_FALSE(tab.Descending());
    EXPECT_EQ(Column(tab, 2), (std::vector<std::string>{"a/path", "m/path", "z/path"}));
}

// The sort chosen by header clicks survives clearing and refilling the list between BeginUpdate
// and EndUpdate.
TEST_F(MessagesFormTest, ARefillWhileSortedByMessageDescendingKeepsThatOrder) {
    auto& tab = NewTab<TMessagesFrm>();
    Add(tab, "error", "one", "p");
    ClickHeader(tab, 1);
    ClickHeader(tab, 1);
    ASSERT_TRUE(tab.Descending());
    tab.BeginUpdate();
    tab.ClearMessages();
    for (const char* text : {"beta", "Delta", "alpha", "charlie", "delta"})
        Add(tab, "warning", text, "p");
    tab.EndUpdate();
    // "Delta" and "delta" compare equal, and the one added first stays first.
    EXPECT_EQ(Column(tab, 1),
              (std::vector<std::string>{"Delta", "delta", "charlie", "beta", "alpha"}));
}

// Resizing the list alone, with no rows, applies the widths of the 1500 case above.
TEST_F(MessagesFormTest, ResizingTheListSetsTheColumnWidths) {
    auto& tab = NewTab<TMessagesFrm>();
    tab.MessagesListView->resize(1500, 100);
    EXPECT_EQ(tab.MessagesListView->columnWidth(0), 148);
    EXPECT_EQ(tab.MessagesListView->columnWidth(1), 898);
    EXPECT_EQ(tab.MessagesListView->columnWidth(2), 448);
}

// The widths from a resize made during an update are still applied, and the header is not left
// with its updates switched off once EndUpdate runs.
TEST_F(MessagesFormTest, AResizeWhileTheListIsFilledLeavesTheHeaderDrawnAfterwards) {
    auto& tab = NewTab<TMessagesFrm>();
    tab.BeginUpdate();
    tab.MessagesListView->resize(1500, 100);
    Add(tab, "error", "one", "p");
    tab.EndUpdate();
    EXPECT_EQ(tab.MessagesListView->columnWidth(1), 898);
    EXPECT_TRUE(tab.MessagesListView->header()->updatesEnabled());
}

// Each column is at least as wide as its header's size hint, and the type column is at least as
// wide as its widest cell.
TEST_F(MessagesFormTest, EveryColumnShowsItsHeaderAndTheTypesShowWhole) {
    auto& tab = NewTab<TMessagesFrm>();
    Add(tab, "warning", "The attribute naam has no definition", "Attribuutsoort");
    Add(tab, "error", "Persoon has no unique identification", "Objecttype");
    QTreeWidget& list = *tab.MessagesListView;
    const auto& view = static_cast<const QAbstractItemView&>(list);
    const auto expectReadable = [&](const std::string& when) {
        EXPECT_GE(list.columnWidth(0), view.sizeHintForColumn(0)) << when;
        for (int column = 0; column < 3; ++column)
            EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column))
                << when << ", column " << column;
    };
    // The tab at the size the host gives it at first, and narrower.
    for (const int width : {528, 300, 200}) {
        tab.resize(width, 727);
        // Lets the resize reach the list before its width and columns are checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(list.width(), width);
        expectReadable("width " + std::to_string(width));
    }
    // At the host's size the other two keep their proportion to each other.
    tab.resize(528, 727);
    QCoreApplication::processEvents();
    // Adding back the two pixels each column gives up shows the 2:1 share of the message and path
    // columns; the tolerance of 2 covers rounding.
    EXPECT_NEAR(list.columnWidth(1) + 2, 2 * (list.columnWidth(2) + 2), 2);
    // The sort indicator takes room of its own in the header.
    ClickHeader(tab, 0);
    expectReadable("sorted");
}

// The help page is loaded in the tab's own browser when an error row is selected, so the loader is
// started before the tab is made.
TEST_F(MessagesFormTest, ASelectedErrorOpensItsHelpPageWithEncodedTexts) {
    StartLoader();
    auto& tab = NewTabWithBrowser<TMessagesFrm>();
    Add(tab, "error", "a b+c&d/é", "Path", nullptr, "W-17");
    ASSERT_TRUE(LoadIn(tab.WVBrowser->Page(), [&] { Select(tab, 0); }));
    const std::string address =
        tab.WVBrowser->Page()->url().toString(QUrl::FullyEncoded).toStdString();
    // The message text appears twice, form-encoded: a space as "+", "+", "&" and "/" as escapes,
    // and "é" as its UTF-8 bytes. The wiki key gets the "msg-" prefix and the severity is in
    // capitals.
    const std::string expected =
        Service.ServiceUrl() +
        "dashboard/wiki?key=msg-W-17&message=a+b%2Bc%26d%2F%C3%A9&line=a+b%2Bc%26d%2F%C3%A9"
        "&severity=ERROR&type=msg&job=job-5&clientframe=ea";
    EXPECT_EQ(address, expected);
    const auto requests = RequestsFor("/zelvanto-executor/dashboard/wiki");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Query, expected.substr(expected.find('?') + 1));
    // The request carries the credentials that the shared service fixture expects.
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_NE(testing::PageText(*tab.WVBrowser->Page()).find("a b+c&d/é"), std::string::npos);
    // Clearing leaves the help page; the command follows the selection.
    EXPECT_TRUE(tab.ShowInProjectViewMenuItem->isEnabled());
    // Clearing the rows removes the selection, which disables the project-view command but leaves
    // the browser where it is.
    tab.ClearMessages();
    EXPECT_FALSE(tab.ShowInProjectViewMenuItem->isEnabled());
    // Waits long enough for any navigation that clearing might start, so the checks that follow
    // mean something.
    QTest::qWait(300);
    EXPECT_EQ(tab.WVBrowser->Page()->url().toString(QUrl::FullyEncoded).toStdString(), expected);
    EXPECT_EQ(RequestsFor("/zelvanto-executor/dashboard/wiki").size(), 1u);
}

TEST_F(MessagesFormTest, ShowInProjectViewSelectsTheRowsItemAndNothingElse) {
    testing::JobTestRig rig;
    auto& tab = NewTab<TMessagesFrm>();
    // With the rig's repository set, the tab's calls into EA can be seen through
    // ProjectViewSelection.
    tab.Set_Repository(rig.Repository.Get());
    // An empty list: neither the command nor a double-click calls EA.
    tab.ShowInProjectViewMenuItem->trigger();
    DoubleClickAt(tab, QPoint(20, 10));
    EXPECT_FALSE(rig.Repository->ProjectViewSelection());
    auto element = ea::GetElementByGuid(rig.Repository.Get(), rig.Facts.elementGuid);
    ASSERT_TRUE(element);
    const platform::com::ComPtr<platform::com::IDispatch> item(element.Get());
    // Row 0 has no model object and row 1 has one, so the next steps can tell them apart.
    Add(tab, "warning", "without item", "p");
    Add(tab, "error", "with item", "p", item.Get());
    // A selected row without a model object: nothing.
    Select(tab, 0);
    tab.ShowInProjectViewMenuItem->trigger();
    EXPECT_FALSE(rig.Repository->ProjectViewSelection());
    // Below the rows, with a row selected: nothing.
    Select(tab, 1);
    // A point 3 pixels above the bottom of the viewport lies below both rows, so the double-click
    // hits no row.
    DoubleClickAt(tab, QPoint(20, tab.MessagesListView->viewport()->height() - 3));
    EXPECT_FALSE(rig.Repository->ProjectViewSelection());
    // On the row: its item.
    const QRect row = tab.MessagesListView->visualItemRect(tab.MessagesListView->topLevelItem(1));
    // Only a double-click on a row that has a model object selects that object in the project
    // view.
    DoubleClickAt(tab, row.center());
    EXPECT_EQ(rig.Repository->ProjectViewSelection().Get(), item.Get());
}

// The job's messages, through the job, in a tab made as EA makes it.
TEST_F(MessagesFormTest, AFailedJobsErrorsAndWarningsAreListedInOneTabThatIsReused) {
    // The job runs against the reference service of its own rig, so the settings point the add-in
    // at that service.
    testing::JobTestRig rig;
    ZelvantoSettings->SetZelvantoURL(rig.Service.BaseUrl());
    std::vector<std::string> progIds;
    // The repository makes each tab through this factory, which records the ProgId it was asked
    // for and keeps the control.
    rig.Repository->SetControlFactory([&](const std::string& progId) {
        progIds.push_back(progId);
        auto control = platform::ui::CreateActiveFormControl<TMessagesFrm>(TMessagesFrm::EventsIid);
        Controls.push_back(control);
        return control.As<platform::com::IDispatch>();
    });
    refservice::JobScenario failed = refservice::JobScenario::Failed();
    // The first message of the final report names the rig's element, so it can be resolved to a
    // model object.
    failed.Reports.back().Messages[0].Id = rig.Facts.elementGuid;
    rig.Service.ChangeScenario([&](refservice::Scenario& s) { s.Jobs = failed; });
    auto job = rig.NewJob();
    rig.Run(*job);
    job->ViewMessages();
    job->ViewMessages();
    // Viewing the messages twice creates a single tab: the second call reuses the first.
    EXPECT_EQ(progIds, std::vector<std::string>{"EAZelvantoAddin.MessagesFrm64"});
    auto& tab = static_cast<TMessagesFrm&>(Controls.back()->Form());
    EXPECT_EQ(Column(tab, 0), (std::vector<std::string>{"error", "warning", "warning"}));
    // The error row shows the construct of the report's third message, so rows do not simply
    // follow the report's order.
    EXPECT_EQ(tab.MessagesListView->topLevelItem(0)->text(2).toStdString(),
              failed.Reports.back().Messages[2].Construct);
    // Drops the global reference to the tab while the test's controls and rig are still alive.
    MessageFrm.Reset();
}

}  // namespace
}  // namespace zelvanto
