// How the reference service follows a job: the report it answers at each poll, the result
// archive and the upload's answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace refservice {

struct ReportMessage {
    std::string Kind;               // "warning" or "error"
    std::optional<std::string> Id;  // the attribute "id"; none leaves it out
    std::string Step, Construct, Text, Wiki;
};

// One answer to a report request.
struct ReportStep {
    int HttpStatus = 200;               // anything else answers a refusal
    std::optional<std::string> Status;  // the status element's text; none leaves it out
    std::optional<std::string> Track;
    std::optional<std::string> Message;
    std::vector<ReportMessage> Messages;  // warnings and errors, in this order
    bool WithZip = false;                 // names the result archive
    bool WithDoc = false;                 // names the report page
    std::optional<std::string> RawBody;   // sent instead of a built document
    int Repeat = 1;                       // answered this many polls in a row
};

struct JobScenario {
    // The reports in order; the last one is answered for every later poll.
    std::vector<ReportStep> Reports;
    // The result archive's bytes and the file name in its address.
    std::string ResultArchive = "PK\x05\x06" + std::string(18, '\0');
    std::string ResultName;  // empty: "<job id>.zip"
    int ResultStatus = 200;  // anything else refuses the download
    bool UploadWithoutJobId = false;

    // Queued, in progress with a track, then compiled with result archive and report page.
    static JobScenario Compiled();
    // As Compiled, the compiled report also holding these warnings and errors.
    static JobScenario CompiledWithMessages(std::vector<ReportMessage> messages);
    // Queued, in progress, then failed with a message, two warnings and an error.
    static JobScenario Failed();
};

}  // namespace refservice
