// The job requests: the upload that creates a job. Start, report and result requests
// join here.
#pragma once

#include <atomic>
#include <vector>

#include "Answer.h"
#include "RequestLog.h"

namespace refservice {

class JobEndpoints {
  public:
    // The upload's parts have been read; answers the new job's id.
    Answer Upload(const std::vector<LoggedPart>& parts);

  private:
    std::atomic<int> FNextJob{1};
};

}  // namespace refservice
