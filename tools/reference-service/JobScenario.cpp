/*
 * Builds the stock job scenarios as sequences of report steps, each a status with an optional
 * track, message and links; CompiledWithMessages reuses Compiled and changes only its final step.
 */
#include "JobScenario.h"

namespace refservice {

JobScenario JobScenario::Compiled() {
    JobScenario scenario;
    ReportStep queued;
    queued.Status = "1";
    ReportStep running;
    running.Status = "2";
    running.Track = "Transforming the model";
    ReportStep compiled;
    compiled.Status = "3";
    compiled.Message = "Job compiled";
    compiled.WithZip = true;
    compiled.WithDoc = true;
    // Each step answers one poll by default, and the last, compiled step, which names the archive
    // and report page, keeps answering every later poll.
    scenario.Reports = {queued, running, compiled};
    return scenario;
}

JobScenario JobScenario::CompiledWithMessages(std::vector<ReportMessage> messages) {
    JobScenario scenario = Compiled();
    // Relies on Compiled putting the compiled step last, so the messages land in that final
    // report.
    scenario.Reports.back().Messages = std::move(messages);
    return scenario;
}

JobScenario JobScenario::Failed() {
    JobScenario scenario;
    ReportStep queued;
    queued.Status = "1";
    ReportStep running;
    running.Status = "2";
    running.Track = "Validating";
    ReportStep failed;
    failed.Status = "4";
    failed.Message = "Validation failed";
    // The two warnings come before the error, and their ids take two different shapes.
    failed.Messages = {
        {"warning", "{11111111-2222-3333-4444-555555555555}", "validate", "Class", "First warning",
         "W1"},
        {"warning", "EAID_11111111_2222_3333_4444_666666666666", "validate", "Attribute",
         "Second warning", "W2"},
        {"error", "{11111111-2222-3333-4444-777777777777}", "transform", "Association", "The error",
         "E1"},
    };
    scenario.Reports = {queued, running, failed};
    return scenario;
}

}  // namespace refservice
