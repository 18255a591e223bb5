/*
 * Answers the job-list, job-zip and release-zip requests from one scenario snapshot. List first
 * checks the days value. It then either sends the scenario's raw list text, or filters the
 * scenario's jobs by age and by what the user's authorities let them see. Render writes the kept
 * jobs as XML under the scenario's own root element. Both archive methods prefer bytes the
 * scenario stores under the given id or name, else build a small stored zip for the first listed
 * job that matches, else refuse with 404.
 */
#include "JobListEndpoints.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "Responder.h"
#include "StoredZip.h"

namespace refservice {

namespace {

// Authority names ignore case, as the add-in's test of them does.
bool Holds(const std::vector<std::string>& authorities, const std::string& authority) {
    // Upper-cases each held name before comparing, so the authority passed in must already be
    // upper case: a held "job-list-all" matches "JOB-LIST-ALL".
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    return std::any_of(authorities.begin(), authorities.end(),
                       [&](const std::string& held) { return upper(held) == authority; });
}

// The broadest authority decides. JOB-LIST-ALL shows every job. JOB-LIST-OWNER shows only jobs of
// the scenario's owner, and none when the scenario has no owner, without falling back to the
// user's own jobs. Otherwise only jobs whose User is the requesting user are shown.
bool Visible(const ListedJob& job, const Scenario& scenario, const std::string& user) {
    const auto& authorities = scenario.AuthoritiesOf(user);
    if (Holds(authorities, "JOB-LIST-ALL")) return true;
    if (Holds(authorities, "JOB-LIST-OWNER")) return scenario.Owner && job.Owner == *scenario.Owner;
    return job.User == user;
}

void AppendElement(std::string& xml, const char* name, const std::string& text) {
    xml += "<";
    xml += name;
    xml += ">" + EscapeXml(text) + "</";
    xml += name;
    xml += ">";
}

// An absent value leaves the element out altogether rather than writing it empty.
void AppendElement(std::string& xml, const char* name, const std::optional<std::string>& text) {
    if (text) AppendElement(xml, name, *text);
}

void AppendJob(std::string& xml, const ListedJob& job) {
    xml += "<job>";
    AppendElement(xml, "subpath", job.SubPath);
    // The formatted attribute is written only inside a present run date; a formatted value without
    // a run date is dropped.
    if (job.RunDate) {
        xml += "<run-date";
        if (job.RunDateFormatted) xml += " formatted=\"" + EscapeXml(*job.RunDateFormatted) + "\"";
        xml += ">" + EscapeXml(*job.RunDate) + "</run-date>";
    }
    AppendElement(xml, "warning-count", job.WarningCount);
    AppendElement(xml, "error-count", job.ErrorCount);
    AppendElement(xml, "version", job.Version);
    AppendElement(xml, "processingmode", job.ProcessingMode);
    AppendElement(xml, "job-id", job.JobId);
    AppendElement(xml, "build", job.Build);
    AppendElement(xml, "user", job.User);
    AppendElement(xml, "owner", job.Owner);
    AppendElement(xml, "release-name", job.ReleaseName);
    xml += "</job>\n";
}

Answer Archive(const std::string& bytes) {
    return Answer{200, bytes, "application/zip"};
}

}  // namespace

std::string JobListEndpoints::Render(const Scenario& scenario, const std::vector<ListedJob>& jobs) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + scenario.JobListRoot + ">\n";
    for (const ListedJob& job : jobs) AppendJob(xml, job);
    xml += "</" + scenario.JobListRoot + ">\n";
    return xml;
}

Answer JobListEndpoints::List(const Scenario& scenario, const std::string& user,
                              const std::string& days) {
    int period = -1;
    // from_chars takes no sign or spaces and must consume the whole text: "7" gives 7, while "",
    // "7d", "+7" and "-1" all end in 400.
    const auto [end, error] = std::from_chars(days.data(), days.data() + days.size(), period);
    if (error != std::errc() || end != days.data() + days.size() || period < 0)
        return ErrorAnswer(400, "days must be a whole number of days");
    // The raw list is sent only after days passed the check, so a bad days value still gets 400
    // even then.
    if (scenario.RawJobList) return Answer{200, *scenario.RawJobList, "application/xml"};
    std::vector<ListedJob> listed;
    // A job aged exactly `period` days is kept: with days=0 only jobs of age 0 or less are listed.
    for (const ListedJob& job : scenario.JobList)
        if (job.AgeDays <= period && Visible(job, scenario, user)) listed.push_back(job);
    return Answer{200, Render(scenario, listed), "application/xml"};
}

Answer JobListEndpoints::JobArchive(const Scenario& scenario, const std::string& jobId) {
    if (const auto own = scenario.JobArchives.find(jobId); own != scenario.JobArchives.end())
        return Archive(own->second);
    // Only the first job with this id is used, and its SubPath names the model file inside the
    // built archive.
    for (const ListedJob& job : scenario.JobList)
        if (job.JobId == jobId)
            return Archive(StoredZip({{"job.txt", "Job " + jobId + "\n"},
                                      {"model/" + job.SubPath + ".xml", "<model/>\n"}}));
    return Responder::Refusal(404);
}

Answer JobListEndpoints::ReleaseArchive(const Scenario& scenario, const std::string& releaseName) {
    if (const auto own = scenario.ReleaseArchives.find(releaseName);
        own != scenario.ReleaseArchives.end())
        return Archive(own->second);
    for (const ListedJob& job : scenario.JobList)
        if (job.ReleaseName == releaseName)
            return Archive(StoredZip({{"release.txt", "Release " + releaseName + "\n"}}));
    return Responder::Refusal(404);
}

}  // namespace refservice
