/*
 * Runs whole jobs against the service the rig holds and checks their statuses, messages, uploads,
 * downloads, log records and files. Each test first shapes the service's scenario, mostly the
 * report steps it answers polls with. It then makes a job with Rig.NewJob and either runs it with
 * Rig.Run, or starts it with Rig.Start and drives the synchronize queue itself when the job must
 * be inspected while it runs. Results are read back from the job, from the requests the service
 * logged, from the log file the fixture configures, and from the temporary and results folders.
 * Clocks set with SetClock let a time-out pass at a chosen poll without waiting.
 */
#include "jobs/Job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "JobTestRig.h"
#include "base/Logger.h"
#include "jobs/JobFiles.h"
#include "jobs/JobPathRegistry.h"
#include "platform/http/HttpTypes.h"
#include "platform/sync/Sync.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ZipReading.h"

namespace zelvanto {
namespace {

namespace fs = std::filesystem;
using refservice::JobScenario;
using refservice::ReportMessage;
using refservice::ReportStep;
using ::testing::ElementsAre;
using testing::JobTestRig;

using zelvanto::testing::ReadWholeFile;

// One report step that answers `repeat` polls with `status` and nothing else.
ReportStep StatusStep(const std::string& status, int repeat = 1) {
    ReportStep step;
    step.Status = status;
    step.Repeat = repeat;
    return step;
}

// Status "3" with a message and both a result archive and documentation: the report after which a
// job fetches its result and finishes.
ReportStep CompiledStep() {
    ReportStep step = StatusStep("3");
    step.Message = "Job compiled";
    step.WithZip = true;
    step.WithDoc = true;
    return step;
}

// True when `seen` lists statuses in the order of `order` (some may be missing: the handler
// reads the status when it runs).
bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& order) {
    // `at` only moves forward, so a repeated status is accepted but an earlier one is not. With
    // order {"A","B","C"}, seen {"A","C","C"} is in order, while {"C","A"} is not, because the
    // search for "A" runs off the end.
    std::size_t at = 0;
    for (const std::string& status : seen) {
        while (at < order.size() && order[at] != status) ++at;
        if (at == order.size()) return false;
    }
    return true;
}

std::string LogText() {
    return ReadWholeFile(LogFilePath());
}

// The log's records that hold `part`.
std::vector<std::string> LogLinesWith(const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream log(LogText());
    for (std::string line; std::getline(log, line);) {
        // getline keeps the '\r' of each "\r\n" record end; dropping it lets callers match line
        // ends, as EndsWith does.
        if (line.ends_with('\r')) line.pop_back();
        if (line.find(part) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

class JobTest : public ::testing::Test {
  protected:
    JobTestRig Rig;
    // Each test logs to its own file under the isolated root, so LogText reads only that test's
    // records.
    void SetUp() override { ConfigureLog(testing::IsolatedEnvironment::Root() / "log"); }

    void SetJobs(JobScenario jobs) {
        refservice::Scenario scenario = Rig.Service.CurrentScenario();
        scenario.Jobs = std::move(jobs);
        Rig.Service.SetScenario(std::move(scenario));
    }
    // Keeps the compiled job scenario and replaces only the reports it answers polls with.
    void SetReports(std::vector<ReportStep> reports) {
        JobScenario jobs = JobScenario::Compiled();
        jobs.Reports = std::move(reports);
        SetJobs(jobs);
    }
    // The job's clock stands still until the service has had `poll` report requests, then
    // lies past any time-out. With `triesShown`, the time-out also waits (at most 20 s) until
    // the progress handler has seen that many tries: the handler reads the job when it runs,
    // and a job already ended has no tries left to show.
    void TimeOutAtPoll(TJob& job, std::size_t poll, std::int32_t triesShown = 0) {
        const TJob::TimePoint start = std::chrono::system_clock::now();
        job.SetClock([this, start, poll, triesShown] {
            if (Rig.RequestsTo("report").size() < poll) return start;
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Rig.MostTriesSeen < triesShown && std::chrono::steady_clock::now() < bound)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return start + std::chrono::seconds(1000);
        });
    }
};

TEST_F(JobTest, ACompiledJobRunsThroughItsStatusesAndDownloadsTheResult) {
    std::unique_ptr<TJob> job = Rig.NewJob();
    EXPECT_EQ(job->Status(), "Created");

    Rig.Run(*job);

    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_TRUE(InOrder(
        Rig.Seen, {"Exporting Model", "Compressing File(s)", "Uploading Model", "Upload Finished",
                   "Queued", "In Progress", "Compiled", "Getting Results", "Finished"}))
        << ::testing::PrintToString(Rig.Seen);
    EXPECT_EQ(Rig.Seen.back(), "Finished");
    EXPECT_EQ(job->JobID(), "job-1");
    EXPECT_EQ(job->Message(), "Job compiled");
    EXPECT_FALSE(job->TimedOut());
    // The documentation and archive addresses are built on the base URL, while the report address
    // uses the service URL with the job id as query.
    EXPECT_EQ(job->DocUrl(), Rig.Service.BaseUrl() + "download/dat/job-1/work/app/doc/index.html");
    EXPECT_EQ(job->ZipUrl(), Rig.Service.BaseUrl() + "results/job-1/job-1.zip");
    // The archive is saved in the results folder under the name in its address.
    EXPECT_EQ(job->DownloadPath(), (Rig.ResultsFolder() / "job-1.zip").string());
    EXPECT_EQ(ReadWholeFile(job->DownloadPath()), JobScenario::Compiled().ResultArchive);
    EXPECT_EQ(job->ReportUrl(), Rig.Service.ServiceUrl() + "report?job=job-1");
    // Exactly one start ("execute") request is sent.
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 1u);
}

TEST_F(JobTest, TheUploadSendsFieldsArchiveAndPropertiesFile) {
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);

    const auto uploads = Rig.RequestsTo("upload");
    ASSERT_EQ(uploads.size(), 1u);
    const refservice::LoggedRequest& upload = uploads[0];
    // The upload asks for 100-continue and sends basic credentials.
    EXPECT_EQ(upload.Header("Expect"), "100-continue");
    EXPECT_THAT(upload.Header("Authorization"), ::testing::StartsWith("Basic "));
    // Without documentation or history files there are four parts, in a fixed order: process, run
    // type, model archive and properties file.
    ASSERT_EQ(upload.Parts.size(), 4u);
    EXPECT_EQ(upload.Parts[0].Name, "procname");
    EXPECT_EQ(upload.Parts[0].Value, "Release 2024.1");
    EXPECT_EQ(upload.Parts[1].Name, "properties");
    EXPECT_EQ(upload.Parts[1].Value, "Validate");
    EXPECT_EQ(upload.Parts[2].Name, "umlfile");
    EXPECT_EQ(upload.Parts[2].ContentType, "application/zip");
    // The model archive has a random eight-character alphanumeric name and is larger than 100
    // bytes.
    EXPECT_THAT(upload.Parts[2].FileName, ::testing::MatchesRegex("[A-Za-z0-9]{8}\\.zip"));
    EXPECT_GT(upload.Parts[2].Size, 100u);
    EXPECT_EQ(upload.Parts[3].Name, "propfile");
    EXPECT_EQ(upload.Parts[3].ContentType, "text/plain");
    // With no default properties file, the sent file is the generated content over empty text,
    // compared by hash.
    const std::string expected = PropertiesFileContent("", Rig.Facts.publishedPackageName);
    EXPECT_EQ(upload.Parts[3].Hash, refservice::ContentHash(expected));
    // the job's settings now name the generated properties file
    EXPECT_EQ(ReadWholeFile(job->Settings().DefaultPropertiesFilePath()), expected);
}

// Every optional file present: the history file goes between the model documentation and
// the properties file, and the service, which checks the parts' order, takes the upload.
TEST_F(JobTest, AnUploadWithEveryFileSendsTheHistoryFileInItsPlace) {
    const fs::path root = testing::IsolatedEnvironment::Root() / "docs";
    const std::string packageDir = SanitizeFileName(Rig.Facts.publishedPackageName);
    // A folder named after the sanitized package under "modeldoc" is what brings in the
    // documentation part, as AMissingPackageFolderGivesNoModelDocumentationArchive shows.
    fs::create_directories(root / "modeldoc" / packageDir);
    std::ofstream(root / "modeldoc" / packageDir / "a.html") << "<p>doc</p>";
    Rig.Settings->SetModelDocPath(root.string());
    // Saved, because the job's settings take the model document path from the settings file and
    // not from the unsaved value.
    Rig.SaveSettings();
    const fs::path history = testing::IsolatedEnvironment::Root() / "versiehistorie.xls";
    const std::string historyBytes("\xD0\xCF\x11\xE0 history", 12);
    std::ofstream(history, std::ios::binary) << historyBytes;
    Rig.Settings->SetDefaultHistoryFilePath(history.string());
    std::unique_ptr<TJob> job = Rig.NewJob();

    Rig.Run(*job);

    EXPECT_EQ(job->Status(), "Finished");
    const auto uploads = Rig.RequestsTo("upload");
    ASSERT_EQ(uploads.size(), 1u);
    std::vector<std::string> names;
    for (const auto& part : uploads[0].Parts) names.push_back(part.Name);
    // The history file goes between documentation and properties file.
    EXPECT_THAT(names, ElementsAre("procname", "properties", "umlfile", "modeldocsfile", "hisfile",
                                   "propfile"));
    const refservice::LoggedPart& his = uploads[0].Parts[4];
    // The part keeps the history file's own name and bytes, sent as an Excel type.
    EXPECT_EQ(his.ContentType, "application/x-msexcel");
    EXPECT_EQ(his.FileName, "versiehistorie.xls");
    EXPECT_EQ(his.Hash, refservice::ContentHash(historyBytes));
}

// Editors write UTF-8 without a mark, and so does the job: a retry, which starts from the
// job's own file, uploads the same text as the generation before it, plus its own lines.
TEST_F(JobTest, RetriesUploadTheUtf8PropertiesUnchanged) {
    const fs::path defaults = testing::IsolatedEnvironment::Root() / "defaults.properties";
    const std::string original = "omschrijving = Café\r\nnaam = Één";
    std::ofstream(defaults, std::ios::binary) << original;
    Rig.Settings->SetDefaultPropertiesFilePath(defaults.string());

    std::string expected = original;
    // each retry is made from the job before it, which stays, as its row in the panel does
    std::vector<std::unique_ptr<TJob>> generations;
    generations.push_back(Rig.NewJob());
    // Three runs; each uploads its own properties file, and the expected text grows by one set of
    // lines per run.
    for (std::size_t generation = 1; generation <= 3; ++generation) {
        TJob& job = *generations.back();
        Rig.Run(job);
        ASSERT_EQ(job.Status(), "Finished");
        expected = PropertiesFileContent(expected, Rig.Facts.publishedPackageName);
        const auto uploads = Rig.RequestsTo("upload");
        ASSERT_EQ(uploads.size(), generation);
        ASSERT_EQ(uploads.back().Parts.back().Name, "propfile");
        EXPECT_EQ(uploads.back().Parts.back().Hash, refservice::ContentHash(expected))
            << "generation " << generation << ": "
            << ReadWholeFile(job.Settings().DefaultPropertiesFilePath());
        // CopySettings gives the next job settings that name this job's generated properties file,
        // so the next generation starts from it.
        generations.push_back(
            std::make_unique<TJob>(Rig.Repository, job.SourcePackage(), job.CopySettings()));
    }
}

TEST_F(JobTest, TheJobsPropertiesFileIsRemovedWhenTheJobIsFreed) {
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    const fs::path made = job->Settings().DefaultPropertiesFilePath();
    // The properties file is written straight into the temporary directory.
    EXPECT_EQ(made.parent_path(), testing::IsolatedEnvironment::TempDir());
    ASSERT_TRUE(fs::exists(made));

    // A job published again from it starts from that file, but frees only its own.
    auto again = std::make_unique<TJob>(
        Rig.Repository, job->SourcePackage(),
        std::make_unique<TJobSettings>(static_cast<const TSettings&>(job->Settings())));
    // The second job never ran, and destroying it leaves the first job's file in place.
    again.reset();
    EXPECT_TRUE(fs::exists(made));

    // Destroying the job that wrote the file removes it.
    job.reset();
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(JobTest, TheModelArchiveHoldsTheExportedXmi) {
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    const fs::path folder = testing::IsolatedEnvironment::TempDir() / "EAZelvanto";
    std::vector<std::string> names;
    // Reads every archive in the job folder; the only entry found is the model's XMI, named after
    // the sanitized package.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".zip") continue;
        for (const std::string& name : testing::ZipEntryNames(entry.path())) names.push_back(name);
    }
    EXPECT_THAT(names, ElementsAre(SanitizeFileName(Rig.Facts.publishedPackageName) + ".xmi"));
}

TEST_F(JobTest, AQueuedJobSendsTheStartRequestOnce) {
    // Five "Queued" reports, then a compiled one: six polls, but only one start request.
    SetReports({StatusStep("1", 5), CompiledStep()});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 1u);
    EXPECT_EQ(Rig.RequestsTo("report").size(), 6u);
}

TEST_F(JobTest, AFailedReportEndsInErrorWithItsMessagesAppendedToEarlierOnes) {
    ReportStep running = StatusStep("2");
    running.Track = "Validating";
    running.Message = "Half way";
    // A warning in an earlier report, at status "2", is kept, and the failed report's messages are
    // added after it.
    running.Messages = {{"warning", "{A}", "s", "c", "early warning", "w0"}};
    JobScenario failed = JobScenario::Failed();
    failed.Reports = {running, failed.Reports.back()};
    SetJobs(failed);
    std::unique_ptr<TJob> job = Rig.NewJob();

    Rig.Run(*job);

    EXPECT_EQ(job->Status(), "Error");
    EXPECT_EQ(job->Message(), "Validation failed");
    const TMessageList warnings = job->Warnings();
    const TMessageList errors = job->Errors();
    // One early warning plus the two in the failed report.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0]->Message(), "early warning");
    EXPECT_EQ(warnings[1]->Message(), "First warning");
    // The second warning keeps its id as the report gave it, in XML form.
    EXPECT_EQ(warnings[2]->Guid(), "EAID_11111111_2222_3333_4444_666666666666");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->ExceptionType(), "error");
    EXPECT_EQ(errors[0]->Step(), "transform");
    EXPECT_EQ(errors[0]->Construct(), "Association");
    EXPECT_EQ(errors[0]->WikiId(), "E1");
    EXPECT_STREQ(errors[0]->what(), "The error");
    // A failed job downloads nothing.
    EXPECT_TRUE(job->DownloadPath().empty());
}

// The panel points to the log for a failed job: the log tells why the service failed it.
TEST_F(JobTest, AJobTheServiceFailsIsLoggedWithItsStatusMessageAndMessages) {
    SetJobs(JobScenario::Failed());
    std::unique_ptr<TJob> job = Rig.NewJob();

    Rig.Run(*job);

    ASSERT_EQ(job->Status(), "Error");
    // Exactly one record names the failed job.
    const std::vector<std::string> lines = LogLinesWith("Job \"job-1\" failed");
    ASSERT_EQ(lines.size(), 1u) << LogText();
    EXPECT_THAT(lines[0], ::testing::HasSubstr("[error]"));
    // errors first, then warnings, as the messages tab lists them
    EXPECT_THAT(lines[0], ::testing::EndsWith(
                              "Job \"job-1\" failed on the service with status \"4\" and message "
                              "\"Validation failed\"; error (Association): The error; warning "
                              "(Class): First warning; warning (Attribute): Second warning"));
}

TEST_F(JobTest, ATrackWithoutMessageElementBecomesTheMessageAndReadsNoWarnings) {
    ReportStep running = StatusStep("2");
    running.Track = "Step 3 of 7";
    running.Messages = {{"warning", "{A}", "", "", "ignored", ""}};
    ReportStep waiting = StatusStep("Waiting");
    SetReports({running, waiting});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    // "Waiting" ends the polling, the earlier track stays the message, and the warning sent
    // alongside the track is not read.
    EXPECT_EQ(job->Status(), "Waiting");
    EXPECT_EQ(job->Message(), "Step 3 of 7");
    EXPECT_TRUE(job->Warnings().empty());
}

// One row: the status a report gives and the job status the run ends in.
struct StatusCase {
    std::string Reported;
    std::string Status;
};

class JobStatusTest : public JobTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(JobStatusTest, AReportedStatusEndsThePolling) {
    SetReports({StatusStep(GetParam().Reported)});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), GetParam().Status);
    // A single poll ends the run, and no start request is sent for any of these statuses.
    EXPECT_EQ(Rig.RequestsTo("report").size(), 1u);
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 0u);
}

// "0" and "7" end in Error, while "Waiting" and "-1" are kept as given.
INSTANTIATE_TEST_SUITE_P(Statuses, JobStatusTest,
                         ::testing::Values(StatusCase{"0", "Error"}, StatusCase{"7", "Error"},
                                           StatusCase{"Waiting", "Waiting"},
                                           StatusCase{"-1", "-1"}));

// A report without a status says nothing new: the job waits for the next one, and one that
// never comes ends in a time-out that the panel shows and the log names.
TEST_F(JobTest, AReportWithoutStatusIsWaitedOnUntilTheTimeOut) {
    ReportStep noStatus;
    noStatus.Message = "not taken";
    noStatus.Track = "not taken either";
    SetReports({noStatus});
    std::unique_ptr<TJob> job = Rig.NewJob();
    // The time-out passes at the third poll.
    TimeOutAtPoll(*job, 3);

    Rig.Run(*job);

    // No report gave a status, so the job keeps the one it had before polling.
    EXPECT_EQ(job->Status(), "Upload Finished");
    EXPECT_TRUE(job->TimedOut());
    // Three polls without a status give two tries, just as four polls of "1" give three in
    // JobTriesTest.
    EXPECT_EQ(job->Tries(), 2);
    EXPECT_EQ(job->Message(), "");
    EXPECT_EQ(Rig.RequestsTo("report").size(), 3u);
    const std::vector<std::string> lines =
        LogLinesWith("No status in the report from \"" + job->ReportUrl() + "\"");
    // The warning is logged once, although three reports lacked a status.
    ASSERT_EQ(lines.size(), 1u) << LogText();
    EXPECT_THAT(lines[0], ::testing::HasSubstr("[warn]"));
}

TEST_F(JobTest, AReportWithoutStatusBetweenOthersIsPolledPast) {
    ReportStep noStatus;
    SetReports({StatusStep("1"), noStatus, CompiledStep()});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_FALSE(job->TimedOut());
    EXPECT_EQ(Rig.RequestsTo("report").size(), 3u);
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 1u);
    // A missing status followed by other reports leaves no warning in the log.
    EXPECT_TRUE(LogLinesWith("No status").empty());
}

// An answer that is not well-formed XML is a failed request, not a report without status.
TEST_F(JobTest, AReportThatIsNotXmlIsAFailedRequestUntilTheTimeOut) {
    ReportStep garbage;
    garbage.RawBody = "this is <not xml";
    SetReports({garbage});
    Rig.Settings->SetTimeOutInSeconds(1);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    // The job keeps asking until its 1-second time-out, so there are at least two polls.
    EXPECT_GE(Rig.RequestsTo("report").size(), 2u);
    const std::string quoted = "\"" + job->ReportUrl() + "\"";
    // Two records: one for the malformed answer with its reason, and one saying the report could
    // not be got.
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Error getting report from " + quoted +
                                                " (HTTP status code: 200): the answer is not "
                                                "well-formed XML"));
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Cannot get report from " + quoted +
                                                " (HTTP status code: 200)"));
}

TEST_F(JobTest, AReportThatIsNotXmlIsAskedForAgainWithinTheTimeOut) {
    ReportStep garbage;
    // An unclosed report element is not well-formed; it is answered twice and then the compiled
    // report follows, giving three polls.
    garbage.RawBody = "<report><status>3</status>";
    garbage.Repeat = 2;
    SetReports({garbage, CompiledStep()});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(Rig.RequestsTo("report").size(), 3u);
}

// A report in the service's ANSI code page, without declaration: read as Windows-1252.
TEST_F(JobTest, AnUndeclaredReportThatIsNotUtf8IsReadAsWindows1252) {
    ReportStep compiled;
    compiled.RawBody = "<report><status>3</status><message>Caf\xE9 ok</message></report>";
    SetReports({compiled});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    // The undeclared byte came through as "é".
    EXPECT_EQ(job->Message(), "Café ok");
}

TEST_F(JobTest, ABurstOf503IsRetriedWithinTheTimeOut) {
    ReportStep busy;
    busy.HttpStatus = 503;
    busy.Repeat = 3;
    SetReports({busy, CompiledStep()});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    // Three refused polls plus the one that succeeds.
    EXPECT_EQ(Rig.RequestsTo("report").size(), 4u);
}

TEST_F(JobTest, Answers503UntilTheTimeOutEndInErrorNamingTheStatus) {
    ReportStep busy;
    busy.HttpStatus = 503;
    SetReports({busy});
    Rig.Settings->SetTimeOutInSeconds(1);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_GE(Rig.RequestsTo("report").size(), 2u);
    // The final record names the last HTTP status received.
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Cannot get report from \"" + job->ReportUrl() +
                                                "\" (HTTP status code: 503)"));
}

// While the reports are refused the job shows that it waits: each failed try counts and
// redraws the row, whose cell then gives the seconds waited.
TEST_F(JobTest, EachRefusedReportCountsAsATryAndRedrawsTheRow) {
    ReportStep busy;
    busy.HttpStatus = 503;
    SetReports({busy});
    std::unique_ptr<TJob> job = Rig.NewJob();
    TimeOutAtPoll(*job, 4, 3);  // after the fourth poll, once the third try is shown

    Rig.Run(*job);

    EXPECT_EQ(job->Status(), "Error");
    EXPECT_EQ(Rig.RequestsTo("report").size(), 4u);
    std::vector<std::int32_t> waiting;
    // Keeps the tries each redraw showed while the job waited at its upload status; redraws
    // showing 0 are not waits.
    for (std::size_t i = 0; i < Rig.Seen.size(); ++i)
        if (Rig.Seen[i] == "Upload Finished" && Rig.SeenTries[i] > 0)
            waiting.push_back(Rig.SeenTries[i]);
    // one redraw after each of the three waits; the handler reads the tries when it runs
    ASSERT_FALSE(waiting.empty()) << ::testing::PrintToString(Rig.Seen);
    EXPECT_TRUE(std::is_sorted(waiting.begin(), waiting.end()));
    EXPECT_EQ(waiting.back(), 3);
    EXPECT_LE(waiting.size(), 3u);
}

// A base URL with user information: no address reaches the log with it.
TEST_F(JobTest, EveryAddressInTheLogIsRedacted) {
    ReportStep busy;
    busy.HttpStatus = 503;
    SetReports({busy});
    const std::string base = Rig.Service.BaseUrl();
    // Inserts "someone:hidden@" after the first seven characters of the base URL.
    Rig.Settings->SetZelvantoURL(base.substr(0, 7) + "someone:hidden@" + base.substr(7));
    Rig.Settings->SetTimeOutInSeconds(1);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    // The address in the log is the plain service URL, without the inserted user information.
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Cannot get report from \"" +
                                                Rig.Service.ServiceUrl() + "report?job=job-1\""));
    EXPECT_THAT(LogText(), ::testing::Not(::testing::HasSubstr("hidden")));
}

TEST_F(JobTest, TheTimeOutStopsPollingAQueuedJobAndOneMorePollMovesItOn) {
    SetReports({StatusStep("1")});
    Rig.Settings->SetTimeOutInSeconds(1);
    // A 1-second interval keeps the polls close together within the 1-second time-out.
    Rig.Settings->SetRetryInterval(1);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Queued");
    EXPECT_TRUE(job->TimedOut());
    EXPECT_GE(job->Tries(), 1);
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 1u);

    // The next report is compiled; one RefreshStatus polls once more and takes the job to its end,
    // download included.
    SetReports({CompiledStep()});
    job->RefreshStatus();

    EXPECT_EQ(job->Status(), "Finished");
    // TimedOut stays set, and the refresh leaves the job's own time-out as it was.
    EXPECT_TRUE(job->TimedOut());
    EXPECT_EQ(job->Settings().TimeOutInSeconds(), 1);
    EXPECT_FALSE(job->DownloadPath().empty());
}

// With a 60-second time-out, a job whose export and upload took 70 seconds ends at its
// first poll: the time-out counts from the job's start.
TEST_F(JobTest, TheTimeOutCountsFromTheJobsStart) {
    SetReports({StatusStep("2")});
    Rig.Settings->SetTimeOutInSeconds(60);
    std::unique_ptr<TJob> job = Rig.NewJob();
    const TJob::TimePoint start = std::chrono::system_clock::now();
    std::atomic<int> reads{0};
    // the first reading is the job's start; every later one is 70 seconds on
    job->SetClock([&] { return reads++ == 0 ? start : start + std::chrono::seconds(70); });
    Rig.Run(*job);
    // StartDateTime is the clock's first reading.
    EXPECT_EQ(job->StartDateTime(), start);
    EXPECT_EQ(job->Status(), "In Progress");
    EXPECT_TRUE(job->TimedOut());
    // One poll only: the first reading after the start is already 70 s on, past the 60-second
    // time-out.
    EXPECT_EQ(Rig.RequestsTo("report").size(), 1u);
}

// One row: the fourth report's status, and the status and tries expected once the time-out passes.
struct TriesCase {
    const char* LaterStatus;  // what the fourth report says after three "Queued" ones
    const char* Status;
    std::int32_t Tries;
};

void PrintTo(const TriesCase& c, std::ostream* os) {
    *os << "later status " << c.LaterStatus;
}

class JobTriesTest : public JobTest, public ::testing::WithParamInterface<TriesCase> {};

// Three polls of "Queued", then the time-out passes at the fourth: the same status keeps
// the count of its polls, a new status starts it again at 0.
TEST_P(JobTriesTest, TriesCountsThePollsOfOneStatusAndRestartsWhenItChanges) {
    // Three "Queued" reports, then the case's status, answered at the fourth poll, when the clock
    // passes the time-out.
    SetReports({StatusStep("1", 3), StatusStep(GetParam().LaterStatus)});
    std::unique_ptr<TJob> job = Rig.NewJob();
    TimeOutAtPoll(*job, 4);
    Rig.Run(*job);
    EXPECT_EQ(Rig.RequestsTo("report").size(), 4u);
    EXPECT_TRUE(job->TimedOut());
    EXPECT_EQ(job->Status(), GetParam().Status);
    // Four polls of "1" give 3 tries; "2" at the fourth poll is a new status and starts again at
    // 0.
    EXPECT_EQ(job->Tries(), GetParam().Tries);
}

INSTANTIATE_TEST_SUITE_P(Statuses, JobTriesTest,
                         ::testing::Values(TriesCase{"1", "Queued", 3},
                                           TriesCase{"2", "In Progress", 0}),
                         [](const auto& info) {
                             // Cases are named by whether the status stayed, read from the tries
                             // they expect.
                             return info.param.Tries > 0 ? "SameStatus" : "ChangedStatus";
                         });

TEST_F(JobTest, ACompiledReportWithoutZipAndDocFinishesWithoutArchiveOrAddress) {
    ReportStep compiled = StatusStep("3");
    compiled.Message = "Compiled, nothing to fetch";
    SetReports({compiled});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(job->Message(), "Compiled, nothing to fetch");
    EXPECT_EQ(job->ZipUrl(), "");
    EXPECT_EQ(job->DocUrl(), "");
    EXPECT_EQ(job->DownloadPath(), "");
    // Without archive and documentation addresses the job skips "Getting Results" and never
    // creates the results folder.
    EXPECT_THAT(Rig.Seen, ::testing::Not(::testing::Contains("Getting Results")));
    EXPECT_FALSE(fs::exists(Rig.ResultsFolder()));
}

TEST_F(JobTest, AnUploadWithoutJobIdEndsInErrorWithoutPolling) {
    JobScenario jobs = JobScenario::Compiled();
    jobs.UploadWithoutJobId = true;
    SetJobs(jobs);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_EQ(job->JobID(), "");
    // An upload answer without a job id counts as a failed upload: there is no "Upload Finished"
    // and no poll.
    EXPECT_THAT(Rig.Seen, ::testing::Not(::testing::Contains("Upload Finished")));
    EXPECT_TRUE(Rig.RequestsTo("report").empty());
    EXPECT_THAT(LogText(),
                ::testing::HasSubstr("Error uploading ZIP file to \"" + Rig.Service.ServiceUrl() +
                                     "upload\": the answer holds no job id"));
}

TEST_F(JobTest, ARefusedUploadEndsInError) {
    refservice::Scenario scenario = Rig.Service.CurrentScenario();
    // Only the upload answers 500.
    scenario.Faults["upload"].Status = 500;
    Rig.Service.SetScenario(scenario);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_TRUE(Rig.RequestsTo("report").empty());
    EXPECT_THAT(LogText(),
                ::testing::HasSubstr("Error uploading ZIP file to \"" + Rig.Service.ServiceUrl() +
                                     "upload\" (HTTP status code: 500)"));
}

TEST_F(JobTest, ARefusedConnectionEndsInErrorWithOneFailureRecord) {
    const std::string uploadUrl = Rig.Service.ServiceUrl() + "upload";
    // Stopped before the job starts, so the upload cannot connect.
    Rig.Service.Stop();
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_EQ(job->JobID(), "");
    const std::string log = LogText();
    const std::string record = "Error uploading ZIP file to \"" + uploadUrl + "\"";
    const auto first = log.find(record);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching again from one past the first record finds nothing, so the failure is logged once.
    EXPECT_EQ(log.find(record, first + 1), std::string::npos) << log;
}

TEST_F(JobTest, AReportThatNeverAnswersEndsInError) {
    refservice::Scenario scenario = Rig.Service.CurrentScenario();
    // The report request gets no answer; the job still ends in Error, keeping the id from its
    // upload.
    scenario.Faults["report"].NeverAnswer = true;
    Rig.Service.SetScenario(scenario);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_EQ(job->JobID(), "job-1");
}

TEST_F(JobTest, AGzipBombedReportEndsTheJobInErrorAtItsFirstPoll) {
    refservice::Scenario scenario = Rig.Service.CurrentScenario();
    // 256 << 20 is 268,435,456 bytes.
    scenario.Faults["report"].GzipBombBytes = std::size_t{256} << 20;
    Rig.Service.SetScenario(scenario);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    // One poll only: the job ends at the first such answer instead of asking again.
    EXPECT_EQ(Rig.RequestsTo("report").size(), 1u);
    EXPECT_THAT(LogText(),
                ::testing::HasSubstr("Cannot get report from \"" + job->ReportUrl() + "\""));
}

TEST_F(JobTest, AResultArchiveBeyondTheBoundOfAnswersInMemoryIsDownloadedWhole) {
    // 4096 bytes over the bound of answers kept in memory.
    const std::size_t size = platform::http::MaxAnswerBytesInMemory + 4096;
    refservice::Scenario scenario = Rig.Service.CurrentScenario();
    scenario.Faults["results/job-1/job-1.zip"].HugeBodyBytes = size;
    Rig.Service.SetScenario(scenario);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(job->DownloadPath(), (Rig.ResultsFolder() / "job-1.zip").string());
    // The saved file has exactly that size.
    EXPECT_EQ(fs::file_size(Rig.ResultsFolder() / "job-1.zip"), size);
}

TEST_F(JobTest, AReportElementWithoutIdEndsTheRunInError) {
    ReportStep failed = StatusStep("4");
    failed.Message = "Failed";
    // An id that is absent (nullopt) ends the run in Error, and no warning is kept.
    failed.Messages = {{"warning", std::nullopt, "s", "c", "no id", "w"}};
    SetReports({failed});
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    EXPECT_TRUE(job->Warnings().empty());
}

TEST_F(JobTest, NoPackageEndsInError) {
    std::unique_ptr<TJob> job = Rig.NewJob(nullptr);
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Error");
    // Without a package the job sends no request at all.
    EXPECT_EQ(Rig.Service.Log().Count(), 0u);
}

// A download that fails: refused with a status, or dropped in the middle of its body.
struct FailedDownloadCase {
    const char* Name;
    // Changes the scenario so that the result download fails.
    void (*Apply)(refservice::Scenario&);
    const char* LogAfterAddress;  // what the log line holds after the quoted address
};

void PrintTo(const FailedDownloadCase& c, std::ostream* os) {
    *os << c.Name;
}

class JobFailedDownloadTest : public JobTest,
                              public ::testing::WithParamInterface<FailedDownloadCase> {};

TEST_P(JobFailedDownloadTest, LeavesNoFileAndKeepsAnOlderArchive) {
    Rig.Service.ChangeScenario(GetParam().Apply);
    fs::create_directories(Rig.ResultsFolder());
    // An older archive under the name the download would use.
    std::ofstream(Rig.ResultsFolder() / "job-1.zip") << "older archive";
    std::unique_ptr<TJob> job = Rig.NewJob();

    Rig.Run(*job);

    // A failed download does not fail the job: it still finishes, only without a download path.
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(job->DownloadPath(), "");
    EXPECT_EQ(ReadWholeFile(Rig.ResultsFolder() / "job-1.zip"), "older archive");
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Error downloading ZIP file from \"" +
                                                job->ZipUrl() + "\"" + GetParam().LogAfterAddress));
    // Exactly one file remains, the older archive, so no partial file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Rig.ResultsFolder()), fs::directory_iterator()),
              1);
}

// Either 404 for the result, or a connection dropped in the body, whose record has only a space
// after the address.
INSTANTIATE_TEST_SUITE_P(
    Failures, JobFailedDownloadTest,
    ::testing::Values(FailedDownloadCase{"Refused",
                                         [](refservice::Scenario& s) { s.Jobs.ResultStatus = 404; },
                                         " (HTTP status code: 404)"},
                      FailedDownloadCase{"Dropped",
                                         [](refservice::Scenario& s) {
                                             s.Faults["results/job-1/job-1.zip"].DropConnection =
                                                 true;
                                         },
                                         " "}),
    [](const auto& info) { return std::string(info.param.Name); });

// The model's clean-up must not take the file that a download is writing.
TEST_F(JobTest, TheArchiveBeingWrittenIsInUseUntilTheDownloadEnds) {
    Rig.Service.ChangeScenario(
        [](refservice::Scenario& s) { s.Faults["results/job-1/job-1.zip"].NeverAnswer = true; });
    std::unique_ptr<TJob> job = Rig.NewJob();
    // Start rather than Run, so the files can be inspected while the download hangs.
    Rig.Start(*job);
    while (job->Status() != "Getting Results") platform::sync::CheckSynchronize(20);
    std::vector<fs::path> written;
    // Up to 1000 rounds let the job progress until the file the download writes appears.
    for (int i = 0; i < 1000 && written.empty(); ++i) {
        platform::sync::CheckSynchronize(10);
        // A missing results folder yields an error code instead of an exception until the download
        // creates it.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(Rig.ResultsFolder(), ignored))
            written.push_back(entry.path());
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].filename(), "job-1.zip");  // not under the archive's own name
    // The file being written and its folder are both leased.
    EXPECT_FALSE(MayRemoveJobPath(written[0]));
    EXPECT_FALSE(MayRemoveJobPath(Rig.ResultsFolder()));

    Rig.Service.Stop();  // the held answer never comes
    Rig.WaitForAll();

    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(job->DownloadPath(), "");
    // The partial file is removed, and the older name was never used.
    EXPECT_TRUE(fs::is_empty(Rig.ResultsFolder()));
    // Once the download has ended, its file is no longer leased.
    EXPECT_TRUE(MayRemoveJobPath(written[0]));
}

TEST_F(JobTest, ASuccessfulDownloadReplacesAnOlderArchive) {
    fs::create_directories(Rig.ResultsFolder());
    std::ofstream(Rig.ResultsFolder() / "job-1.zip") << "older archive";
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    // The new download overwrites the older file.
    EXPECT_EQ(ReadWholeFile(Rig.ResultsFolder() / "job-1.zip"),
              JobScenario::Compiled().ResultArchive);
}

class JobUnsafeArchiveNameTest : public JobTest,
                                 public ::testing::WithParamInterface<std::string> {};

TEST_P(JobUnsafeArchiveNameTest, IsRefusedAndNothingIsWritten) {
    JobScenario jobs = JobScenario::Compiled();
    jobs.ResultName = GetParam();
    SetJobs(jobs);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    EXPECT_EQ(job->Status(), "Finished");
    EXPECT_EQ(job->DownloadPath(), "");
    // The results folder is absent or empty.
    EXPECT_TRUE(!fs::exists(Rig.ResultsFolder()) || fs::is_empty(Rig.ResultsFolder()));
    // No request is made for a refused name.
    EXPECT_TRUE(Rig.RequestsTo(GetParam()).empty());
    EXPECT_THAT(LogText(), ::testing::HasSubstr("Error downloading ZIP file from"));
}

// Names with separators, "." and "..", and a name with an unprintable byte.
INSTANTIATE_TEST_SUITE_P(Names, JobUnsafeArchiveNameTest,
                         ::testing::Values("sub/", "..", ".", "..\\..\\evil.zip", "a\x01.zip"));

TEST_F(JobTest, TheModelDocumentationArchiveHoldsOnlyThePackagesOwnFolder) {
    const std::string packageDir = SanitizeFileName(Rig.Facts.publishedPackageName);
    const fs::path root = testing::IsolatedEnvironment::Root() / "docs";
    // Six files: the package's folder, a folder whose name extends the package folder's name,
    // another folder, an images folder, a loose file in modeldoc, and a sibling modeldoc-old
    // folder.
    for (const fs::path& file :
         {fs::path("modeldoc") / packageDir / "a.html",
          fs::path("modeldoc") / (packageDir + "B") / "ab.html",
          fs::path("modeldoc") / "B" / "b.html", fs::path("images") / "i.png",
          fs::path("modeldoc") / "loose.txt", fs::path("modeldoc-old") / "old.txt"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << file.string();
    }
    Rig.Settings->SetModelDocPath(root.string());
    Rig.SaveSettings();
    std::unique_ptr<TJob> job = Rig.NewJob();

    Rig.Run(*job);

    const auto uploads = Rig.RequestsTo("upload");
    ASSERT_EQ(uploads.size(), 1u);
    // Five parts, with documentation at index 3.
    ASSERT_EQ(uploads[0].Parts.size(), 5u);
    EXPECT_EQ(uploads[0].Parts[3].Name, "modeldocsfile");
    std::set<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(testing::IsolatedEnvironment::TempDir() / "EAZelvanto")) {
        if (entry.path().extension() != ".zip") continue;
        for (const std::string& name : testing::ZipEntryNames(entry.path())) names.insert(name);
    }
    // The archive keeps the package folder, the folder whose name starts with it, and the images
    // folder; it leaves out modeldoc/B, the loose file and modeldoc-old.
    EXPECT_EQ(names,
              (std::set<std::string>{SanitizeFileName(Rig.Facts.publishedPackageName) + ".xmi",
                                     "modeldoc/" + packageDir + "/a.html",
                                     "modeldoc/" + packageDir + "B/ab.html", "images/i.png"}));
}

TEST_F(JobTest, AMissingPackageFolderGivesNoModelDocumentationArchive) {
    const fs::path root = testing::IsolatedEnvironment::Root() / "docs";
    // Only another package's folder exists.
    fs::create_directories(root / "modeldoc" / "Other");
    Rig.Settings->SetModelDocPath(root.string());
    Rig.SaveSettings();
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Run(*job);
    const auto uploads = Rig.RequestsTo("upload");
    ASSERT_EQ(uploads.size(), 1u);
    // Four parts, with no documentation part, and the job still finishes.
    EXPECT_EQ(uploads[0].Parts.size(), 4u);
    EXPECT_EQ(job->Status(), "Finished");
}

TEST_F(JobTest, ARunningJobsFilesAreInUseUntilItsRunEnds) {
    SetReports({StatusStep("1")});
    // 30 s between polls keeps the job waiting at "Queued" while the files are inspected.
    Rig.Settings->SetRetryInterval(30);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Start(*job);
    while (job->Status() != "Queued") platform::sync::CheckSynchronize(20);
    const fs::path folder = testing::IsolatedEnvironment::TempDir() / "EAZelvanto";
    EXPECT_FALSE(MayRemoveJobPath(folder));
    std::size_t inUse = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        inUse += MayRemoveJobPath(entry.path()) ? 0 : 1;
    EXPECT_EQ(inUse, 2u);  // the export folder and the model archive

    job.reset();  // cancels the sleeping poll

    // After destruction nothing in the job folder is leased.
    EXPECT_TRUE(MayRemoveJobPath(folder));
}

TEST_F(JobTest, DestroyingAJobWhoseWorkerSleepsBetweenPollsEndsItsRun) {
    SetReports({StatusStep("2")});
    // 600 s between polls: the job sleeps after its first "In Progress" report.
    Rig.Settings->SetRetryInterval(600);
    std::unique_ptr<TJob> job = Rig.NewJob();
    Rig.Start(*job);
    while (job->Status() != "In Progress") platform::sync::CheckSynchronize(20);
    // Polls made before the job is destroyed.
    const std::size_t reports = Rig.RequestsTo("report").size();

    job.reset();
    // progress queued for the destroyed job never reaches it
    platform::sync::CheckSynchronize(0);

    // No poll follows the destruction.
    EXPECT_EQ(Rig.RequestsTo("report").size(), reports);
}

TEST_F(JobTest, TenJobsPublishedAtOnceAllFinish) {
    std::vector<std::unique_ptr<TJob>> jobs;
    for (int i = 0; i < 10; ++i) jobs.push_back(Rig.NewJob());
    for (auto& job : jobs) Rig.Start(*job);
    Rig.WaitForAll();
    std::set<std::string> ids;
    for (auto& job : jobs) {
        EXPECT_EQ(job->Status(), "Finished");
        ids.insert(job->JobID());
        EXPECT_TRUE(fs::exists(job->DownloadPath()));
    }
    // Ten distinct job ids and ten start requests.
    EXPECT_EQ(ids.size(), 10u);
    EXPECT_EQ(Rig.RequestsTo("execute").size(), 10u);
    // The tenth job's number is nine above the first's.
    EXPECT_EQ(jobs[9]->JobNumber() - jobs[0]->JobNumber(), 9);
}

}  // namespace
}  // namespace zelvanto
