// The job list and its archives: "job-list?days=" with the jobs a user may see over a
// period, "job-zip?jobId=" with a job's archive and "release-zip?releaseName=" with a
// release's archive.
#pragma once

#include <string>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

class JobListEndpoints {
  public:
    // The job-list document for `user` over `days` (a whole number, else 400).
    static Answer List(const Scenario& scenario, const std::string& user, const std::string& days);
    static Answer JobArchive(const Scenario& scenario, const std::string& jobId);
    static Answer ReleaseArchive(const Scenario& scenario, const std::string& releaseName);

    // The document element and its jobs, as the service writes them.
    static std::string Render(const Scenario& scenario, const std::vector<ListedJob>& jobs);
};

}  // namespace refservice
