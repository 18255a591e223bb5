// What the reference service answers in one run: the configuration it hands out, the
// accounts it accepts and the ways each endpoint misbehaves.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JobScenario.h"

namespace refservice {

struct RunType {
    std::string Name;
    std::string Description;
    std::string Project;
};

// One entry of the metadata document: a tagged value, the keys ("construct|stereotype") it
// applies to and its allowed values.
struct MetadataEntry {
    std::optional<std::string> Name;  // nothing: the entry has no "naam" (a malformed entry)
    std::vector<std::string> Keys;
    std::vector<std::string> Values;  // empty: no "waarden" at all
};

// One job of the job list ("job-list"). An element whose value is none is left out.
struct ListedJob {
    std::string SubPath;
    std::optional<std::string> RunDate;           // "run-date": the sort key
    std::optional<std::string> RunDateFormatted;  // its attribute "formatted"
    std::optional<std::string> WarningCount;
    std::optional<std::string> ErrorCount;
    std::string Version, ProcessingMode, JobId, Build, User, Owner, ReleaseName;
    int AgeDays = 0;  // listed for a period of at least this many days
};

// How one endpoint misbehaves; the default answers normally.
struct Fault {
    int Status = 0;                  // answer with this status instead (0: normal)
    int DelayMs = 0;                 // wait this long before answering
    bool NeverAnswer = false;        // hold the request until the service stops
    bool HoldUntilReleased = false;  // hold the request until ReleaseHeldRequests (or a stop)
    bool DropConnection = false;     // send the headers and part of the body, then close
    bool MalformedBody = false;      // a body that is not well-formed XML
    int DribbleMs = 0;               // send the body in small pieces, this long apart
    std::size_t DribbleBytes = 16;   // the size of those pieces
    bool Uncompressed = false;       // never compress the body, whatever the client accepts
    // Instead of the body: one of this many bytes (the start of a document, then blanks),
    // made while it is sent, never held whole.
    std::size_t HugeBodyBytes = 0;
    // Instead of the body: a gzip-compressed one that inflates to this many bytes, sent with
    // "Content-Encoding: gzip" whatever the client accepts (a gzip bomb).
    std::size_t GzipBombBytes = 0;
};

struct Scenario {
    std::string PathPostFix = "zelvanto-executor/";
    // The configuration document's content.
    std::vector<std::string> Releases;
    std::vector<RunType> RunTypes;
    std::optional<std::string> Owner;
    std::vector<std::string> Authorities;
    // The "owners" document's entries.
    std::vector<std::string> Owners;
    // When set, sent verbatim as the configuration body instead of the lists above.
    std::optional<std::string> RawConfig;
    // Accepted Basic credentials (user -> password) and bearer tokens.
    std::map<std::string, std::string> Accounts;
    std::vector<std::string> BearerTokens;
    // Misbehaviour by endpoint name ("config", "upload", ...; "*" for every endpoint).
    std::map<std::string, Fault> Faults;
    // Files served by GET at their path below the root ("results/job-1.zip").
    std::map<std::string, std::string> Files;
    // How jobs proceed: reports, result archive, upload answer.
    JobScenario Jobs = JobScenario::Compiled();
    // Paths below the root answered by GET with "302 Found" and this location.
    std::map<std::string, std::string> Redirects;
    // The metadata document ("metagegevens"): the entries for a "version|mimVersion" pair
    // listed in MetadataByVersion, else Metadata.
    std::vector<MetadataEntry> Metadata;
    std::map<std::string, std::vector<MetadataEntry>> MetadataByVersion;
    // When set, sent verbatim as the metadata body instead of the entries.
    std::optional<std::string> RawMetadata;
    // The encoding the metadata document declares and is sent in: "UTF-8" or "ISO-8859-1".
    std::string MetadataEncoding = "UTF-8";
    // The report page's link with a target to an address outside the service, and the
    // base address of another origin whose image the page shows (empty: none).
    std::string ReportOutsideLink = "https://www.example.org/zelvanto";
    std::string ReportOtherOrigin;
    // Bearer tokens that are accepted whatever they are (a login's token is not known ahead).
    bool AcceptAnyBearerToken = false;
    // Pages served by GET at their path below the root ("pages/frame.html"), typed by their
    // name's ending (BrowserPages::ContentTypeOf).
    std::map<std::string, std::string> Pages;
    // Further response headers of those pages, by their path ("Content-Security-Policy",
    // "Link", "Content-Disposition", ...).
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> PageHeaders;
    // A site of another party: answers every request without asking for credentials, lets
    // every origin read its answers and passes every CORS preflight (OPTIONS).
    bool OpenToEveryone = false;

    // Authorities by user name (Basic accounts); a user not listed here gets Authorities.
    std::map<std::string, std::vector<std::string>> UserAuthorities;
    // The jobs the service holds. A user is listed those of the period asked for that the
    // user's authorities show: "JOB-LIST-ALL" every job, "JOB-LIST-OWNER" the jobs of Owner,
    // neither the user's own.
    std::vector<ListedJob> JobList;
    std::string JobListRoot = "joblist";    // the job-list document's element name
    std::optional<std::string> RawJobList;  // sent verbatim instead of the jobs
    // Archive bytes by job id ("job-zip") and by release name ("release-zip"). A listed job or
    // a release that a listed job names without an entry here gets a small archive of its
    // own; any other id or name is answered 404.
    std::map<std::string, std::string> JobArchives;
    std::map<std::string, std::string> ReleaseArchives;

    // The fault that applies to an endpoint: its own, else the one for "*".
    Fault FaultFor(std::string_view endpoint) const;
    // The authorities the configuration hands to `user`.
    const std::vector<std::string>& AuthoritiesOf(const std::string& user) const;

    // A small configuration with one account ("user"/"secret") and one token ("token-1").
    static Scenario Default();
    // A scenario by name, for the program: "default", "slow", "refuse-401", "refuse-500",
    // "malformed", "drop", "hang", "non-ascii", "messages" (jobs finish with warnings and
    // errors about elements of the host's sample model), "failed" (jobs fail with a message,
    // warnings and an error), "no-status" (every report lacks its status), "report-503"
    // (every report poll is refused with 503), "report-bomb" (every report is a gzip bomb that
    // inflates to 1 GB). Raises std::invalid_argument for others.
    static Scenario Named(std::string_view name);
};

}  // namespace refservice
