// The add-in's tabs in the host, opened from a script as the demo opens them: the finished
// job's messages tab linked to the model, its report in the report tab's browser, and the job
// list from the Extensions menu, against the reference service.
#include <gtest/gtest.h>

#include <QImage>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <fstream>
#include <set>
#include <sstream>

#include "HostTesting.h"
#include "ReferenceService.h"
#include "app/AddinList.h"
#include "app/MainWindow.h"
#include "app/ModelHost.h"
#include "model/SampleModel.h"
#include "support/BrowserTesting.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using zelvanto::testing::IsolatedEnvironment;

// Titles used both by the script's wait-tab commands and by TabPage to find the add-in's three
// tabs.
const std::string MessagesTab = "Zelvanto Messages";
const std::string ReportTab = "Zelvanto Report";
const std::string JobListTab = "Zelvanto Joblist";

// The named scenario serves a job whose last report carries messages, along with a job list. The
// tests build it again here to work out the values they expect.
refservice::Scenario MessagesScenario() {
    return refservice::Scenario::Named("messages");
}

// Runs the host inside the test process. SetUp writes the settings, installs the add-in and writes
// the sample model, then starts a RunningHost that loads the add-ins. TearDown destroys the host
// before it stops the service.
class HostTabsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_.Start();
        testing::WriteAddinSettings(service_.BaseUrl(), IsolatedEnvironment::Root() / "results");
        InstallAddin(ZELVANTO_ADDIN_MODULE);
        WriteSampleModel(Model());
        running_ = std::make_unique<testing::RunningHost>(messages_);
    }
    void TearDown() override {
        running_.reset();
        service_.Stop();
    }

    static fs::path Model() { return IsolatedEnvironment::Root() / "sample.qea"; }
    MainWindow& Window() const { return running_->Window(); }

    // Runs script text in this process against the running window and host, and returns the
    // script's status. Output goes to out_ and errors to err_.
    int Run(const std::string& text) {
        return testing::RunScript(Window(), running_->Host(), messages_, text, out_, err_);
    }
    static std::string Opening() { return "open \"" + Model().string() + "\"\n"; }
    // Opens the model, selects the package, publishes, confirms the dialog and waits up to 60
    // seconds for Finished. Tests append their own lines after this.
    static std::string Publishing() {
        return Opening() +
               "select Model/Voorbeeldmodel\n"
               "click \"Extensions/Zelvanto SaaS (Tessivar)/Publish to Zelvanto\"\n"
               "answer OK\n"
               "wait-status Finished 60\n";
    }

    // The list of a tab; nil when the tab or its list is missing.
    QTreeWidget* ListOf(const std::string& tab) const {
        // TabPage gives null when no tab has that title, and ListOf passes that on.
        QWidget* page = Window().TabPage(tab);
        return page ? page->findChild<QTreeWidget*>() : nullptr;
    }
    // Collects the texts of one column, row by row, from the top-level items only.
    static std::vector<std::string> Column(const QTreeWidget& list, int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            texts.push_back(list.topLevelItem(row)->text(column).toStdString());
        return texts;
    }
    // Finds a column by its header text, or returns -1 when no header matches; callers assert that
    // the index is not negative.
    static int ColumnNamed(const QTreeWidget& list, const QString& name) {
        for (int column = 0; column < list.columnCount(); ++column)
            if (list.headerItem()->text(column) == name) return column;
        return -1;
    }

    // The service is built with the messages scenario, so it serves that scenario from Start on.
    refservice::ReferenceService service_{MessagesScenario()};
    std::ostringstream out_, err_;
    StreamMessages messages_{err_};
    std::unique_ptr<testing::RunningHost> running_;
};

// Publishes, presses the panel's Messages button and waits up to 30 seconds for the tab. Each row,
// as kind, text and construct, must match a message of the last report. Then each row must select
// its item in the host's browser.
TEST_F(HostTabsTest, TheFinishedJobsMessagesFillTheTabLinkedToTheModelsItems) {
    ASSERT_EQ(Run(Publishing() +
                  "press \"Zelvanto SaaS (Tessivar)\" Messages\n"
                  "wait-tab \"" +
                  MessagesTab + "\" 30\n"),
              0)
        << err_.str();
    QTreeWidget* list = ListOf(MessagesTab);
    ASSERT_NE(list, nullptr);

    const refservice::Scenario scenario = MessagesScenario();
    // Multisets ignore row order but keep duplicates, so two equal messages must show up as two
    // rows.
    std::multiset<std::string> expected, shown;
    for (const auto& message : scenario.Jobs.Reports.back().Messages)
        expected.insert(message.Kind + ": " + message.Text + " (" + message.Construct + ")");
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        shown.insert(item->text(0).toStdString() + ": " + item->text(1).toStdString() + " (" +
                     item->text(2).toStdString() + ")");
    }
    EXPECT_EQ(shown, expected);

    // Every row names an item of the sample model: "Show in Project View" selects it in the
    // host's browser, the attribute's row the attribute inside its class.
    QAction* show = nullptr;
    // If more than one action has this title, the last one found is used.
    for (QAction* action : Window().TabPage(MessagesTab)->findChildren<QAction*>())
        if (action->text() == "Show in Project View") show = action;
    ASSERT_NE(show, nullptr);
    // Each message text is paired with the browser item it must select. The attribute's row
    // selects naam, not the class that holds it.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Persoon has no unique identification", "Persoon"},
        {"The attribute naam has no definition", "naam"},
        {"Adres has no definition", "Adres"},
        {"The domain Personen has no version", "Personen"},
    };
    for (const auto& [message, item] : rows) {
        // Matches the message text in column 1 exactly. Only one row may match, so the action
        // works on the intended row.
        const auto found = list->findItems(QString::fromStdString(message), Qt::MatchExactly, 1);
        ASSERT_EQ(found.size(), 1) << message;
        list->setCurrentItem(found.front());
        show->trigger();
        // Waits up to 5 seconds for any selection before reading its text, because currentItem
        // stays null until something is selected.
        ASSERT_TRUE(zelvanto::testing::WaitFor(
            [&] { return Window().Browser().currentItem() != nullptr; }, 5000));
        EXPECT_TRUE(zelvanto::testing::WaitFor(
            [&] { return Window().Browser().currentItem()->text(0).toStdString() == item; }, 5000))
            << message << ": " << Window().Browser().currentItem()->text(0).toStdString();
    }
}

// Opens the report tab, waits for its page to load and takes a screenshot of the tab. The output
// must name the page's address under the service's download path and its title. The page text must
// contain the report's heading.
TEST_F(HostTabsTest, TheReportTabShowsTheJobsReportPage) {
    const fs::path picture = IsolatedEnvironment::Root() / "report.png";
    ASSERT_EQ(Run(Publishing() + "press \"Zelvanto SaaS (Tessivar)\" Report\n" + "wait-tab \"" +
                  ReportTab + "\" 30\nwait-page \"" + ReportTab + "\" 60\nscreenshot \"" +
                  picture.string() + "\" tab \"" + ReportTab + "\"\n"),
              0)
        << err_.str();
    const std::string address = service_.BaseUrl() + "download/dat/job-1/work/app/doc/index.html";
    EXPECT_NE(out_.str().find("page loaded in " + ReportTab + ": " + address + " \"Report job-1\""),
              std::string::npos)
        << out_.str();

    const auto pages = Window().TabPage(ReportTab)->findChildren<QWebEnginePage*>();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.front()->url().toString().toStdString(), address);
    EXPECT_NE(zelvanto::testing::PageText(*pages.front()).find("Report of job-1"),
              std::string::npos);

    // The picture shows the page, not an empty view: below the toolbar lies the heading's text.
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    // Counts the pixels with a grey level below 100 in the band where y runs from 40 to 119 and x
    // from 0 to 299, clipped to the image size. An empty white view gives 0, and text gives more
    // than 100.
    int dark = 0;
    for (int y = 40; y < std::min(image.height(), 120); ++y)
        for (int x = 0; x < std::min(image.width(), 300); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 100) << "the report's picture shows no text";
}

// The browser data folder cannot be used when the add-in loads: the loader never runs.
class HostTabsWithoutBrowserTest : public HostTabsTest {
  protected:
    // Puts a plain file where the browser's data folder goes before the base SetUp starts the
    // host. The add-in then finds that path taken when it loads.
    void SetUp() override {
        std::ofstream(DataFolder()) << "not a folder";
        HostTabsTest::SetUp();
    }
    static fs::path DataFolder() { return IsolatedEnvironment::TempDir() / "EAZelvantoAddIn"; }
};

// Opening each browser tab raises a dialog with the reason, and the script answers it. Both tabs
// must give the reason, and the messages list must still be filled.
TEST_F(HostTabsWithoutBrowserTest, EachBrowserTabShowsWhyItsBrowserCannotStart) {
    ASSERT_EQ(Run(Publishing() + "press \"Zelvanto SaaS (Tessivar)\" Messages\nanswer OK\n" +
                  "wait-tab \"" + MessagesTab + "\" 30\n" +
                  "press \"Zelvanto SaaS (Tessivar)\" Report\nanswer OK\n" + "wait-tab \"" +
                  ReportTab + "\" 30\n"),
              0)
        << err_.str() << out_.str();
    const std::string reason = "The embedded browser cannot start: The folder \"" +
                               DataFolder().string() + "\" is not a folder of this user's own";
    const std::string shown = out_.str();
    // Searches in order: the first answered dialog, the reason after it, the second dialog after
    // that reason, and then the reason again. If any search finds nothing, npos carries on into
    // the next search, which also fails, and the assertion stops the test.
    const auto first = shown.find("answering the dialog ");
    ASSERT_NE(first, std::string::npos) << shown;
    const auto second = shown.find("answering the dialog ", shown.find(": " + reason, first));
    ASSERT_NE(second, std::string::npos) << shown;
    EXPECT_NE(shown.find(": " + reason, second), std::string::npos) << shown;
    // The messages are listed all the same.
    QTreeWidget* list = ListOf(MessagesTab);
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->topLevelItemCount(), 0);
}

// Opens the job list from the menu without publishing anything. The Job Id column must list, in
// the scenario's order, the scenario's jobs that are 30 days old or less.
TEST_F(HostTabsTest, TheJobListOpensFromTheMenuWithTheServicesJobs) {
    ASSERT_EQ(Run(Opening() + "click \"Extensions/Zelvanto SaaS (Tessivar)/Joblist\"\n" +
                  "wait-tab \"" + JobListTab + "\" 30\n"),
              0)
        << err_.str();
    QTreeWidget* list = ListOf(JobListTab);
    ASSERT_NE(list, nullptr);
    const int jobId = ColumnNamed(*list, "Job Id");
    ASSERT_GE(jobId, 0);
    // The period shown first is the last 30 days: the two newer of the service's three jobs.
    const refservice::Scenario scenario = MessagesScenario();
    std::vector<std::string> listed;
    for (const auto& job : scenario.JobList)
        if (job.AgeDays <= 30) listed.push_back(job.JobId);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(Column(*list, jobId), listed);
}

}  // namespace
}  // namespace modelhost
