/*
 * Sets up a job's test surroundings and drives jobs through background workers. The constructor
 * marks this thread as main, starts the reference service and saves settings that point at it. It
 * then writes and opens a sample model and finds the published package. Start gives the job a
 * worker whose handlers record statuses and tries and count completions. WaitForAll then serves
 * hand-overs until every started job has completed.
 */
#include "JobTestRig.h"

#include <gtest/gtest.h>

#include "platform/ea/Calls.h"
#include "platform/sync/Sync.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::testing {

namespace ea = platform::ea;

JobTestRig::JobTestRig() {
    platform::sync::SetMainThread();
    Service.Start();
    // The settings are saved once all values are set, so a job copy that reads from the file sees
    // them.
    Settings = std::make_unique<TSettings>();
    Settings->SetZelvantoURL(Service.BaseUrl());
    Settings->SetUrlPostFix("zelvanto-executor/");
    Settings->SetUsername("user");
    Settings->SetPassword("secret");
    Settings->SetDefaultProcessName("Release 2024.1");
    Settings->SetDefaultProperties("Validate");
    Settings->SetTimeOutInSeconds(30);
    Settings->SetRetryInterval(0);
    Settings->SetResultsPath(ResultsFolder().string());
    Settings->SaveConfig();

    const std::filesystem::path model = IsolatedEnvironment::Root() / "sample.qea";
    Facts = modelhost::WriteSampleModel(model);
    Repository = modelhost::Repository::Open(model);
    // NewJob() with no argument builds jobs on this package.
    Package = ea::GetPackageByGuid(Repository.Get(), Facts.publishedPackageGuid);
}

JobTestRig::~JobTestRig() {
    Service.Stop();
}

std::filesystem::path JobTestRig::ResultsFolder() const {
    return IsolatedEnvironment::Root() / "results";
}

std::unique_ptr<TJob> JobTestRig::NewJob() {
    return NewJob(Package);
}

std::unique_ptr<TJob> JobTestRig::NewJob(platform::com::ComPtr<ea::IDualPackage> package) {
    return std::make_unique<TJob>(Repository, std::move(package),
                                  std::make_unique<TJobSettings>(*Settings));
}

void JobTestRig::Start(TJob& job) {
    auto worker = std::make_unique<TBackgroundWorker>();
    worker->SetWorkerReportsProgress(true);
    worker->SetWorkerSupportsCancellation(true);
    worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs& e) {
        // This runs on the worker thread, and the argument is the job pointer passed to
        // RunWorkerAsync.
        TJob* running = std::any_cast<TJob*>(e.Argument());
        running->StartJob(static_cast<TBackgroundWorker*>(sender));
        e.SetResult(running);
    });
    worker->SetOnProgressChanged([this](TCustomBackgroundWorker*, TProgressChangedEventArgs& e) {
        const TJob* reporting = std::any_cast<TJob*>(e.UserState());
        Seen.push_back(reporting->Status());
        SeenTries.push_back(reporting->Tries());
        if (reporting->Tries() > MostTriesSeen) MostTriesSeen = reporting->Tries();
    });
    worker->SetOnRunWorkerCompleted(
        [this](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs&) { ++Completed; });
    // The raw pointer is kept because after the move the worker belongs to the job.
    TBackgroundWorker* started = worker.get();
    job.SetBackgroundWorker(std::move(worker));
    // Started is counted before the run begins, so WaitForAll cannot stop while this job is still
    // running.
    ++Started;
    started->RunWorkerAsync(&job);
}

void JobTestRig::WaitForAll() {
    while (Completed < Started) platform::sync::CheckSynchronize(50);
}

void JobTestRig::Run(TJob& job) {
    Start(job);
    WaitForAll();
}

std::vector<refservice::LoggedRequest> JobTestRig::RequestsTo(const std::string& endpoint) const {
    std::vector<refservice::LoggedRequest> found;
    for (const auto& request : const_cast<refservice::ReferenceService&>(Service).Log().Requests())
        if (request.Path.ends_with("/" + endpoint)) found.push_back(request);
    return found;
}

}  // namespace zelvanto::testing
