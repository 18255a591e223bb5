// Peak memory of one publication whose model-documentation folder is large (1 GB by
// default): the archives and the upload must stream their files, never read them whole.
// The reference service runs as a process of its own, so only the add-in's memory counts.
//   bench_jobs_peak_memory [MB]
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "jobs/BackgroundWorker.h"
#include "jobs/Job.h"
#include "jobs/JobFiles.h"
#include "jobs/JobSettings.h"
#include "model/Repository.h"
#include "model/SampleModel.h"
#include "platform/ea/Calls.h"
#include "platform/sync/Sync.h"
#include "service/Settings.h"

extern char** environ;

namespace {

using namespace zelvanto;
namespace fs = std::filesystem;

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Files of 64 MB each, half compressible text and half random bytes, written in 1 MB steps.
void MakeDocumentFolder(const fs::path& folder, long megabytes) {
    fs::create_directories(folder / "images");
    std::mt19937_64 random(42);
    std::vector<char> chunk(1 << 20);
    for (long written = 0, file = 0; written < megabytes; ++file) {
        std::ofstream out(
            folder / (file % 2 ? "images" : ".") / ("doc" + std::to_string(file) + ".bin"),
            std::ios::binary);
        for (int i = 0; i < 64 && written < megabytes; ++i, ++written) {
            if (file % 2) {
                for (auto& c : chunk) c = static_cast<char>(random());
            } else {
                for (std::size_t k = 0; k < chunk.size(); ++k)
                    chunk[k] = "model documentation "[k % 20];
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
}

struct Service {
    pid_t pid = 0;
    std::string url;
    ~Service() {
        if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    }
};

// Starts the reference service program on a free port and reads the address it prints.
void StartService(Service& service, const std::string& program) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"),
                               const_cast<char*>("0"), nullptr};
    if (posix_spawn(&service.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    char line[512] = {};
    if (!fgets(line, sizeof line, out))
        throw std::runtime_error("the reference service printed nothing");
    fclose(out);
    std::string text(line);
    service.url = text.substr(text.find("http"));
    while (!service.url.empty() && (service.url.back() == '\n' || service.url.back() == '\r'))
        service.url.pop_back();
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1024;
    char pattern[] = "/tmp/zelvanto-peak-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        fs::create_directories(root / name);
        setenv(name, (root / name).c_str(), 1);
    }
    int status = 0;
    try {
        Service service;
        StartService(service, (fs::path(argv[0]).parent_path() / ".." / ".." / "tools" /
                               "reference-service" / "reference-service")
                                  .string());
        platform::sync::SetMainThread();
        auto settings = std::make_unique<TSettings>();
        settings->SetZelvantoURL(service.url);
        settings->SetUsername("user");
        settings->SetPassword("secret");
        settings->SetDefaultProcessName("Release 2024.1");
        settings->SetDefaultProperties("Validate");
        settings->SetRetryInterval(0);
        settings->SetTimeOutInSeconds(600);
        settings->SetModelDocPath((root / "docs").string());
        settings->SetResultsPath((root / "results").string());
        settings->SaveConfig();

        const auto facts = modelhost::WriteSampleModel(root / "sample.qea");
        auto repository = modelhost::Repository::Open(root / "sample.qea");
        auto package = platform::ea::GetPackageByGuid(repository.Get(), facts.publishedPackageGuid);
        MakeDocumentFolder(
            root / "docs" / "modeldoc" / SanitizeFileName(facts.publishedPackageName), megabytes);
        const long before = MaxRssKb();

        TJob job(repository, package, std::make_unique<TJobSettings>(*settings));
        bool done = false;
        auto worker = std::make_unique<TBackgroundWorker>();
        worker->SetWorkerReportsProgress(true);
        worker->SetWorkerSupportsCancellation(true);
        worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs& e) {
            std::any_cast<TJob*>(e.Argument())->StartJob(static_cast<TBackgroundWorker*>(sender));
        });
        worker->SetOnRunWorkerCompleted(
            [&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs&) { done = true; });
        TBackgroundWorker* started = worker.get();
        job.SetBackgroundWorker(std::move(worker));
        started->RunWorkerAsync(&job);
        while (!done) platform::sync::CheckSynchronize(50);

        const long after = MaxRssKb();
        std::cout << "publication with " << megabytes << " MB of model documents: status \""
                  << job.Status() << "\"\npeak RSS " << after / 1024 << " MB (before the job "
                  << before / 1024 << " MB); goal: under 64 MB\n";
        status = job.Status() == "Finished" ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "bench_jobs_peak_memory: " << error.what() << "\n";
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
