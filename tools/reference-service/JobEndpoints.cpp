#include "JobEndpoints.h"

#include <string>

namespace refservice {

Answer JobEndpoints::Upload(const std::vector<LoggedPart>& parts) {
    if (parts.empty()) return Answer{400, "<?xml version=\"1.0\"?>\n<error>No form data</error>\n"};
    const std::string jobId = "job-" + std::to_string(FNextJob++);
    return Answer{200, "<?xml version=\"1.0\"?>\n<upload><jobid>" + jobId + "</jobid></upload>\n"};
}

}  // namespace refservice
