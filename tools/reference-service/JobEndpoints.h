// The job requests: the upload that creates a job, the start request, the report that
// follows the job's scenario, the result archive and the report page.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Answer.h"
#include "JobScenario.h"
#include "RequestLog.h"

namespace refservice {

class JobEndpoints {
  public:
    // The upload's parts have been read; answers the new job's id.
    Answer Upload(const std::vector<LoggedPart>& parts, const JobScenario& scenario);
    Answer Execute(const std::string& jobId);
    Answer Report(const std::string& jobId, const JobScenario& scenario);
    // GET below "results/": the archive of a job; "reports/": its report page.
    Answer Result(const std::string& path, const JobScenario& scenario);
    Answer ReportPage(const std::string& path);

    // How often the job's start was requested.
    int StartRequests(const std::string& jobId) const;

    // Whether an upload's parts are those the add-in sends, in its order; `problem` says
    // what is wrong otherwise.
    static bool CheckParts(const std::vector<LoggedPart>& parts, std::string& problem);

  private:
    struct JobState {
        int Polls = 0;
        int Starts = 0;
    };
    static std::string ArchiveName(const std::string& jobId, const JobScenario& scenario);

    std::atomic<int> FNextJob{1};
    mutable std::mutex FLock;
    std::map<std::string, JobState> FJobs;
};

}  // namespace refservice
