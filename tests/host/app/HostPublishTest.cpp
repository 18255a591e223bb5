// The host with the real add-in, loaded through the registry, publishing against the
// reference service from a script run in this process: the whole cycle of repository,
// panel, jobs and repository ends when the host does, and a job outlives its model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTreeWidget>
#include <sstream>

#include "HostTesting.h"
#include "ReferenceService.h"
#include "app/AddinList.h"
#include "app/MainWindow.h"
#include "app/ModelHost.h"
#include "model/SampleModel.h"
#include "platform/com/ClassCreation.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using refservice::JobScenario;
using zelvanto::testing::IsolatedEnvironment;

const std::string PanelWindow = "Zelvanto SaaS (Tessivar)";

class HostPublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service_.Start();
        testing::WriteAddinSettings(service_.BaseUrl(), Results());
        InstallAddin(ZELVANTO_ADDIN_MODULE);
        WriteSampleModel(Model());
        running_ = std::make_unique<testing::RunningHost>(messages_);
        host_ = &running_->Host();
        window_ = &running_->Window();
    }
    void TearDown() override {
        running_.reset();
        service_.Stop();
    }

    static fs::path Model() { return IsolatedEnvironment::Root() / "sample.qea"; }
    static fs::path Results() { return IsolatedEnvironment::Root() / "results"; }
    static fs::path JobFolder() { return IsolatedEnvironment::TempDir() / "EAZelvanto"; }
    static std::vector<fs::path> FilesUnder(const fs::path& folder) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        return files;
    }

    int Run(const std::string& text) {
        return testing::RunScript(*window_, *host_, messages_, text, out_, err_);
    }
    std::string Publishing() const {
        return "open \"" + Model().string() +
               "\"\n"
               "select Model/Voorbeeldmodel\n"
               "click \"Extensions/Zelvanto SaaS (Tessivar)/Publish to Zelvanto\"\n"
               "answer OK\n";
    }

    refservice::ReferenceService service_;
    std::ostringstream out_, err_;
    StreamMessages messages_{err_};
    std::unique_ptr<testing::RunningHost> running_;
    ModelHost* host_ = nullptr;
    MainWindow* window_ = nullptr;
};

TEST_F(HostPublishTest, APublicationFinishesAndQuittingFreesTheWholeCycle) {
    ASSERT_EQ(Run(Publishing() + "wait-status Finished 60\n"), 0) << err_.str();
    EXPECT_NE(out_.str().find("job status: Finished (Job compiled)"), std::string::npos)
        << out_.str();
    EXPECT_EQ(zelvanto::testing::ReadWholeFile(Results() / "job-1.zip"),
              JobScenario::Compiled().ResultArchive);

    // The user closes the panel's window: hidden, it keeps its control with the job.
    ASSERT_EQ(Run("close-window \"" + PanelWindow + "\"\n"), 0) << err_.str();
    ASSERT_EQ(host_->Repo().Windows().size(), 1u);
    EXPECT_FALSE(host_->Repo().Windows()[0].shown);

    // Quitting frees the add-in with its panel and the panel's job, which held the repository.
    com::ComPtr<Repository> repository(&host_->Repo());
    host_->Shutdown();
    EXPECT_EQ(zelvanto::platform::com::LoadedClassModuleCount(), 0u);
    repository->AddRef();
    EXPECT_EQ(repository->Release(), 2u);
}

TEST_F(HostPublishTest, AClosedPanelIsShownAgainWithAJobPublishedAfterItWasClosed) {
    ASSERT_EQ(Run("open \"" + Model().string() + "\"\nselect Model/Voorbeeldmodel\n" +
                  "close-window \"" + PanelWindow + "\"\n"),
              0)
        << err_.str();
    QPointer<QWidget> dock = window_->AddinWindowFrame(PanelWindow);
    ASSERT_TRUE(dock);
    EXPECT_FALSE(dock->isVisible());
    QPointer<QTreeWidget> jobs = dock->findChild<QTreeWidget*>();  // the panel's job list
    ASSERT_TRUE(jobs);
    EXPECT_EQ(jobs->topLevelItemCount(), 0);

    // Publishing starts the job in the panel and asks EA to show the panel's window: the
    // host shows the closed window again, with the same panel and its new job.
    ASSERT_EQ(Run("click \"Extensions/Zelvanto SaaS (Tessivar)/Publish to Zelvanto\"\n"
                  "answer OK\n"
                  "wait-status Finished 60\n"),
              0)
        << err_.str();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(host_->Repo().Windows()[0].shown);
    ASSERT_TRUE(jobs);
    EXPECT_TRUE(jobs->isVisible());
    ASSERT_EQ(jobs->topLevelItemCount(), 1);
    const QString status = jobs->topLevelItem(0)->text(1);
    EXPECT_TRUE(status.startsWith("Finished")) << status.toStdString();
}

// Records the owner and text of each message box as it is shown.
class BoxWatcher : public QObject {
  public:
    BoxWatcher() { QApplication::instance()->installEventFilter(this); }
    ~BoxWatcher() override { QApplication::instance()->removeEventFilter(this); }
    QPointer<QWidget> owner;
    QString text;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                owner = box->parentWidget();
                text = box->text();
            }
        return false;
    }
};

TEST_F(HostPublishTest, TheAddinsMessageBoxBelongsToTheHostsWindow) {
    BoxWatcher watcher;
    ASSERT_EQ(Run("click \"Extensions/Zelvanto SaaS (Tessivar)/About\"\nanswer OK\n"), 0)
        << err_.str();
    EXPECT_EQ(watcher.text, "Please open a project first");
    EXPECT_EQ(watcher.owner, window_);
}

TEST_F(HostPublishTest, ClosingTheModelWhileAJobRunsKeepsTheJobsFilesUntilItEnds) {
    service_.ChangeScenario([](refservice::Scenario& scenario) {
        scenario.Jobs.Reports[1].Repeat = 15;
        scenario.Faults["report"].DelayMs = 200;
    });
    ASSERT_EQ(Run(Publishing() + "wait-status \"In Progress\" 60\n"), 0) << err_.str();
    const std::vector<fs::path> running = FilesUnder(JobFolder());
    ASSERT_FALSE(running.empty());

    ASSERT_EQ(Run("close\n"), 0) << err_.str();
    EXPECT_FALSE(host_->ModelOpen());
    EXPECT_EQ(FilesUnder(JobFolder()), running);

    ASSERT_EQ(Run("wait-status Finished 60\n"), 0) << err_.str();
    EXPECT_TRUE(fs::exists(Results() / "job-1.zip"));
    // Once the job has ended its files are no longer held: the next close removes them.
    ASSERT_EQ(Run("open \"" + Model().string() + "\"\nclose\n"), 0) << err_.str();
    EXPECT_TRUE(FilesUnder(JobFolder()).empty());
}

TEST_F(HostPublishTest, AFailedJobEndsTheWaitForFinishedWithItsStatus) {
    service_.ChangeScenario(
        [](refservice::Scenario& scenario) { scenario.Jobs = JobScenario::Failed(); });
    EXPECT_EQ(Run(Publishing() + "wait-status Finished 60\n"), 1);
    EXPECT_NE(err_.str().find("test.script:5: the job ended with the status \"Error (see log file "
                              "for more information)\", not \"Finished\""),
              std::string::npos)
        << err_.str();
    EXPECT_FALSE(fs::exists(Results() / "job-1.zip"));
}

}  // namespace
}  // namespace modelhost
