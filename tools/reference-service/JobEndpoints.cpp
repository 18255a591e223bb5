/*
 * Simulates a job's life. Upload checks the multipart parts and registers a job id, Execute counts
 * start requests, and Report answers successive polls from the scenario's report steps. They and
 * Result share FJobs under FLock, keyed by the id Upload issued, so they answer 404 for an id
 * never uploaded. Report documents link to the results/ path served by Result and the
 * download/dat/ path served by BrowserPages.
 */
#include "JobEndpoints.h"

#include <algorithm>
#include <string>

#include "ReportDocument.h"

namespace refservice {

namespace {

// The step answered at the given poll (counted from 0).
const ReportStep* StepAt(const JobScenario& scenario, int poll) {
    // Each step covers Repeat polls, at least 1. With repeats 2 and 0, polls 0 and 1 get the first
    // step, poll 2 the second, and every later poll stays on the last. An empty list gives null.
    int seen = 0;
    for (const ReportStep& step : scenario.Reports) {
        seen += std::max(step.Repeat, 1);
        if (poll < seen) return &step;
    }
    return scenario.Reports.empty() ? nullptr : &scenario.Reports.back();
}

}  // namespace

// Each part is a known field (no file name) or a known file part with its content type,
// at most once and in the order the add-in sends them; the model archive must be there.
bool JobEndpoints::CheckParts(const std::vector<LoggedPart>& parts, std::string& problem) {
    static const std::map<std::string, std::string> fileTypes = {
        {"umlfile", "application/zip"},
        {"modeldocsfile", "application/zip"},
        {"hisfile", "application/x-msexcel"},
        {"propfile", "text/plain"}};
    static const std::vector<std::string> order = {"procname",      "properties", "umlfile",
                                                   "modeldocsfile", "hisfile",    "propfile"};
    bool model = false;
    std::size_t next = 0;  // the first place in `order` the next part may take
    for (const LoggedPart& part : parts) {
        // Searching only from next makes an earlier-ordered part, or a second copy of any listed
        // part, fail as out of order. A name not listed at all passes here and is refused as
        // unexpected below.
        const auto place =
            std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), part.Name);
        if (place == order.end() &&
            std::find(order.begin(), order.end(), part.Name) != order.end()) {
            problem = "the part \"" + part.Name + "\" is out of order";
            return false;
        }
        if (place != order.end()) next = static_cast<std::size_t>(place - order.begin()) + 1;
        if (part.Name == "procname" || part.Name == "properties") {
            if (!part.FileName.empty()) {
                problem = "the field \"" + part.Name + "\" carries a file";
                return false;
            }
            continue;
        }
        const auto known = fileTypes.find(part.Name);
        if (known == fileTypes.end() || part.FileName.empty() ||
            part.ContentType != known->second) {
            problem = "unexpected part \"" + part.Name + "\"";
            return false;
        }
        // For example, procname, umlfile, hisfile passes, while umlfile then procname fails
        // because procname lies before next = 3.
        model = model || part.Name == "umlfile";
    }
    if (!model) problem = "no umlfile part";
    return model;
}

Answer JobEndpoints::Upload(const std::vector<LoggedPart>& parts, const JobScenario& scenario) {
    std::string problem;
    if (!CheckParts(parts, problem)) return ErrorAnswer(400, problem);
    // The atomic counter gives distinct ids even to concurrent uploads, so only the map insertion
    // needs the lock.
    const std::string jobId = "job-" + std::to_string(FNextJob++);
    {
        std::lock_guard guard(FLock);
        FJobs[jobId];
    }
    // The job is registered either way; only the answer leaves out its id.
    if (scenario.UploadWithoutJobId)
        return Answer{200, "<?xml version=\"1.0\"?>\n<upload><stored/></upload>\n"};
    return Answer{200, "<?xml version=\"1.0\"?>\n<upload><jobid>" + jobId + "</jobid></upload>\n"};
}

Answer JobEndpoints::Execute(const std::string& jobId) {
    std::lock_guard guard(FLock);
    const auto job = FJobs.find(jobId);
    if (job == FJobs.end()) return ErrorAnswer(404, "no job \"" + jobId + "\"");
    ++job->second.Starts;
    return Answer{200, "<?xml version=\"1.0\"?>\n<execute>started</execute>\n"};
}

Answer JobEndpoints::Report(const std::string& jobId, const JobScenario& scenario) {
    int poll = 0;
    {
        std::lock_guard guard(FLock);
        const auto job = FJobs.find(jobId);
        if (job == FJobs.end()) return ErrorAnswer(404, "no job \"" + jobId + "\"");
        // The poll is counted under the lock before the step is chosen, so concurrent polls get
        // distinct numbers. Polls that get error steps also use up a number.
        poll = job->second.Polls++;
    }
    const ReportStep* step = StepAt(scenario, poll);
    if (step == nullptr) return ErrorAnswer(404, "no report");
    if (step->HttpStatus != 200) return ErrorAnswer(step->HttpStatus, "report not available");
    if (step->RawBody) return Answer{200, *step->RawBody};
    return Answer{200,
                  ReportDocument(*step, "results/" + jobId + "/" + ArchiveName(jobId, scenario),
                                 "download/dat/" + jobId + "/work/app/doc/index.html")
                      .Text()};
}

std::string JobEndpoints::ArchiveName(const std::string& jobId, const JobScenario& scenario) {
    // An empty ResultName falls back to <job id>.zip, the name the report document links to.
    return scenario.ResultName.empty() ? jobId + ".zip" : scenario.ResultName;
}

Answer JobEndpoints::Result(const std::string& path, const JobScenario& scenario) {
    // results/<job id>/<name>
    const std::string rest = path.substr(std::string("results/").size());
    // The path is expected to start with results/. For results/job-1/job-1.zip the id is job-1,
    // and a path without a further slash uses the whole rest as the id.
    const std::string jobId = rest.substr(0, rest.find('/'));
    {
        std::lock_guard guard(FLock);
        if (!FJobs.contains(jobId)) return ErrorAnswer(404, "no job \"" + jobId + "\"");
    }
    if (scenario.ResultStatus != 200) return ErrorAnswer(scenario.ResultStatus, "no result");
    return Answer{200, scenario.ResultArchive, "application/zip"};
}

Answer JobEndpoints::ReportPage(const std::string& path) {
    const std::string name = path.substr(std::string("reports/").size());
    // The text before the first dot is the id, so reports/job-1.html gives job-1. No job lookup
    // happens, so any id gets a page.
    const std::string jobId = name.substr(0, name.find('.'));
    return Answer{200,
                  "<!DOCTYPE html>\n<html><head><title>Report " + EscapeXml(jobId) +
                      "</title></head><body><h1>Report of " + EscapeXml(jobId) +
                      "</h1></body></html>\n",
                  "text/html; charset=utf-8"};
}

int JobEndpoints::StartRequests(const std::string& jobId) const {
    std::lock_guard guard(FLock);
    const auto job = FJobs.find(jobId);
    return job == FJobs.end() ? 0 : job->second.Starts;
}

}  // namespace refservice
