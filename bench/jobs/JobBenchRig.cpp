/*
 * Sets up the shared harness for the job benchmarks. BenchRoot makes a private folder and points
 * HOME, XDG_CONFIG_HOME and TMPDIR at folders inside it. StartReadingOutput spawns a program and
 * hands back the reading end of its stdout pipe. ServiceProcess uses it to run the reference
 * service and takes the service's address from its first line of output. SampleJob writes the
 * sample model into the root and sets up settings for that address. Run then drives a TJob on a
 * background worker while this thread pumps synchronisation until the worker completes. Build the
 * BenchRoot first: spawned children inherit the changed environment through environ.
 */
#include "JobBenchRig.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "jobs/BackgroundWorker.h"
#include "jobs/Job.h"
#include "jobs/JobSettings.h"
#include "platform/ea/Calls.h"
#include "platform/sync/Sync.h"

extern char** environ;

namespace benchjobs {

namespace fs = std::filesystem;
using namespace zelvanto;

// The usage struct is value-initialised, so a failed getrusage yields 0. The peak is a high-water
// mark, so a later reading also covers everything before it.
long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

BenchRoot::BenchRoot() {
    // mkdtemp rewrites the six X's in place, which is why the pattern is a writable array rather
    // than a literal pointer.
    char pattern[] = "/tmp/zelvanto-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a private folder");
    FPath = pattern;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        fs::create_directories(FPath / name);
        // Overwrite flag 1 replaces any inherited value, so later children see only the private
        // folders.
        setenv(name, (FPath / name).c_str(), 1);
    }
}

// The error_code overload keeps the destructor from throwing when removal fails.
BenchRoot::~BenchRoot() {
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

// words is taken by value so the data() pointers placed in argv stay valid through posix_spawn.
ChildProcess StartReadingOutput(std::vector<std::string> words) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The child gets the pipe's write end as stdout and drops its copy of the read end.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ChildProcess child;
    // argv[0] is used as a path with no PATH search. posix_spawn returns an error number instead
    // of setting errno.
    const int spawned = posix_spawn(&child.Pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end in every case. Otherwise a reader would never see
    // end-of-file after the child exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + words.front());
    }
    child.Output = pipeFds[0];
    return child;
}

ServiceProcess::ServiceProcess(const char* benchProgram, const std::string& scenario) {
    // The path is relative to the benchmark binary. For example, build/bench/jobs/bench_x gives
    // build/tools/reference-service/reference-service.
    const std::string program = (fs::path(benchProgram).parent_path() / ".." / ".." / "tools" /
                                 "reference-service" / "reference-service")
                                    .string();
    const ChildProcess child = StartReadingOutput({program, "--port", "0", "--scenario", scenario});
    FPid = child.Pid;
    // Only the first line is read, up to 511 characters. fclose also closes the pipe's read end.
    FILE* out = fdopen(child.Output, "r");
    char line[512] = {};
    const bool read = fgets(line, sizeof line, out) != nullptr;
    fclose(out);
    const std::string text(line);
    if (!read || text.find("http") == std::string::npos)
        throw std::runtime_error("the reference service printed no address");
    // The URL runs from the first "http" to the end of the line, and the loop below strips any
    // trailing CR or LF.
    FUrl = text.substr(text.find("http"));
    while (!FUrl.empty() && (FUrl.back() == '\n' || FUrl.back() == '\r')) FUrl.pop_back();
}

ServiceProcess::~ServiceProcess() {
    // The service is sent SIGTERM and then reaped with waitpid, so no zombie outlives the object.
    if (FPid > 0) kill(FPid, SIGTERM), waitpid(FPid, nullptr, 0);
}

SampleJob::SampleJob(const BenchRoot& root, const std::string& serviceUrl) {
    // This thread is marked as the main thread because Run pumps CheckSynchronize on it.
    platform::sync::SetMainThread();
    FSettings = std::make_unique<TSettings>();
    FSettings->SetZelvantoURL(serviceUrl);
    FSettings->SetUsername("user");
    FSettings->SetPassword("secret");
    FSettings->SetDefaultProcessName("Release 2024.1");
    FSettings->SetDefaultProperties("Validate");
    FSettings->SetRetryInterval(0);
    FSettings->SetTimeOutInSeconds(600);
    FSettings->SetResultsPath((root.Path() / "results").string());
    FFacts = modelhost::WriteSampleModel(root.Path() / "sample.qea");
    FRepository = modelhost::Repository::Open(root.Path() / "sample.qea");
}

std::string SampleJob::Run() {
    // The settings as they stand now are saved before the job takes its own TJobSettings copy.
    FSettings->SaveConfig();
    auto package = platform::ea::GetPackageByGuid(FRepository.Get(), FFacts.publishedPackageGuid);
    TJob job(FRepository, package, std::make_unique<TJobSettings>(*FSettings));
    bool done = false;
    auto worker = std::make_unique<TBackgroundWorker>();
    worker->SetWorkerReportsProgress(true);
    worker->SetWorkerSupportsCancellation(true);
    // The handler gets the job back from the argument given to RunWorkerAsync, and the any_cast
    // needs exactly TJob*.
    worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs& e) {
        std::any_cast<TJob*>(e.Argument())->StartJob(static_cast<TBackgroundWorker*>(sender));
    });
    worker->SetOnRunWorkerCompleted(
        [&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs&) { done = true; });
    // A raw pointer is kept because ownership of the worker moves into the job on the next line.
    TBackgroundWorker* started = worker.get();
    job.SetBackgroundWorker(std::move(worker));
    // The job, the handlers' captured done flag and the worker are all locals. The loop therefore
    // keeps pumping until the completion handler sets done, and only then returns the status.
    started->RunWorkerAsync(&job);
    while (!done) platform::sync::CheckSynchronize(50);
    return job.Status();
}

}  // namespace benchjobs
