// A job's surroundings for tests: a reference service on loopback, settings pointing at it,
// a generated sample model opened through the host's model, and a user-interface thread
// (the test's own) that serves the job's hand-overs while a worker runs the job.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceService.h"
#include "jobs/BackgroundWorker.h"
#include "jobs/Job.h"
#include "model/Repository.h"
#include "model/SampleModel.h"

namespace zelvanto::testing {

class JobTestRig {
  public:
    JobTestRig();
    ~JobTestRig();

    refservice::ReferenceService Service;
    std::unique_ptr<TSettings> Settings;
    modelhost::SampleModelFacts Facts;
    platform::com::ComPtr<modelhost::Repository> Repository;
    platform::com::ComPtr<platform::ea::IDualPackage> Package;

    std::filesystem::path ResultsFolder() const;
    // Writes the settings that the job copy takes from the file (user, model documentation).
    void SaveSettings() { Settings->SaveConfig(); }

    std::unique_ptr<TJob> NewJob();
    std::unique_ptr<TJob> NewJob(platform::com::ComPtr<platform::ea::IDualPackage> package);

    // Starts the job on a worker that the job owns; statuses seen by the progress handler
    // are appended to `Seen`, the job's tries then to `SeenTries`.
    void Start(TJob& job);
    // Serves hand-overs until every started job's completion event has run.
    void WaitForAll();
    // Start, then wait.
    void Run(TJob& job);

    std::vector<std::string> Seen;
    std::vector<std::int32_t> SeenTries;
    // The most tries the handler has seen so far; the job's worker may read it.
    std::atomic<std::int32_t> MostTriesSeen{0};
    int Completed = 0;
    int Started = 0;

    // Requests of the log with that endpoint in their path.
    std::vector<refservice::LoggedRequest> RequestsTo(const std::string& endpoint) const;
};

}  // namespace zelvanto::testing
