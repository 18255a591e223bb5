/*
 * Fills in the scenarios the service can run. Default gives a complete baseline of configuration,
 * accounts, jobs and metadata. Named starts from that baseline and changes one part per name,
 * mostly a fault under the "*" key that FaultFor falls back to for every endpoint. FaultFor and
 * AuthoritiesOf both look up an entry of their own (per endpoint, per user) and fall back to the
 * shared one.
 */
#include "Scenario.h"

#include <stdexcept>

namespace refservice {

namespace {

// Warnings and errors about the sample model that modelhost-sample-model writes: a class, an
// attribute, an association and a package by their GUIDs, one in the XMI form of a GUID.
std::vector<ReportMessage> SampleModelMessages() {
    return {
        {"error", "{0A1B2C3D-0002-4E5F-8A9B-000000000001}", "validate", "Objecttype",
         "Persoon has no unique identification", "MIM-OBJ-07"},
        {"error", "{0A1B2C3D-0005-4E5F-8A9B-000000000001}", "validate", "Relatiesoort",
         "The association woont op has no role name at its target", "MIM-REL-03"},
        {"warning", "{0A1B2C3D-0003-4E5F-8A9B-000000000001}", "validate", "Attribuutsoort",
         "The attribute naam has no definition", "MIM-ATT-01"},
        {"warning", "EAID_0A1B2C3D_0002_4E5F_8A9B_000000000002", "validate", "Objecttype",
         "Adres has no definition", "MIM-OBJ-01"},
        {"warning", "{0A1B2C3D-0001-4E5F-8A9B-000000000003}", "transform", "Domein",
         "The domain Personen has no version", "MIM-DOM-02"},
    };
}

}  // namespace

// An endpoint's own entry wins over "*" even when it holds only defaults, so setting
// Faults["config"] = Fault{} exempts that endpoint from a "*" fault.
Fault Scenario::FaultFor(std::string_view endpoint) const {
    if (const auto own = Faults.find(std::string(endpoint)); own != Faults.end())
        return own->second;
    if (const auto all = Faults.find("*"); all != Faults.end()) return all->second;
    return Fault{};
}

// Returns a reference into this scenario, so it is valid only while the scenario lives.
const std::vector<std::string>& Scenario::AuthoritiesOf(const std::string& user) const {
    const auto own = UserAuthorities.find(user);
    return own != UserAuthorities.end() ? own->second : Authorities;
}

Scenario Scenario::Default() {
    Scenario scenario;
    scenario.Releases = {"Release 2024.1", "Release 2024.2"};
    scenario.RunTypes = {{"Validate", "Checks the model", "MIM"},
                         {"Publish", "Validates and publishes", "MIM"}};
    scenario.Owner = "Tessivar";
    scenario.Authorities = {"ADD-USER", "JOB-LIST-OWNER"};
    scenario.Owners = {"Tessivar", "Gemeente Zuidwest"};
    scenario.Accounts = {{"user", "secret"}};
    scenario.BearerTokens = {"token-1"};
    // The last field is AgeDays, here 1, 21 and 115 days, so a shorter period lists fewer of these
    // jobs.
    scenario.JobList = {
        {"Tessivar/Monumenten", "2024-05-02T09:15:00", "02-05-2024 09:15", "3", "0", "2024.2",
         "Publish", "job-3", "b-17", "user", "Tessivar", "Release 2024.2", 1},
        {"Tessivar/Monumenten", "2024-04-11T14:02:00", "11-04-2024 14:02", "12", "2", "2024.1",
         "Validate", "job-2", "b-12", "user", "Tessivar", "Release 2024.1", 21},
        {"Tessivar/Inkomen", "2024-01-08T08:40:00", "08-01-2024 08:40", "0", "1", "2024.1",
         "Validate", "job-1", "b-9", "user", "Tessivar", "Release 2024.1", 115},
    };
    scenario.Metadata = {
        {"Herkomst", {"class|Objecttype", "attribute|Attribuutsoort"}, {}},
        {"Indicatie materiële historie", {"attribute|Attribuutsoort"}, {"Ja", "Nee", "Zie groep"}},
    };
    return scenario;
}

Scenario Scenario::Named(std::string_view name) {
    Scenario scenario = Default();
    // Every other name changes one part of the default. The faults go to "*", except report-bomb,
    // which touches only the "report" endpoint.
    if (name == "default") return scenario;
    if (name == "slow") {
        scenario.Faults["*"].DelayMs = 2000;
    } else if (name == "refuse-401") {
        scenario.Faults["*"].Status = 401;
    } else if (name == "refuse-500") {
        scenario.Faults["*"].Status = 500;
    } else if (name == "malformed") {
        scenario.Faults["*"].MalformedBody = true;
    } else if (name == "drop") {
        scenario.Faults["*"].DropConnection = true;
    } else if (name == "hang") {
        scenario.Faults["*"].NeverAnswer = true;
    } else if (name == "messages") {
        scenario.Jobs = JobScenario::CompiledWithMessages(SampleModelMessages());
    } else if (name == "failed") {
        scenario.Jobs = JobScenario::Failed();
    } else if (name == "no-status") {
        // Reports is replaced by this single step, whose other fields keep their defaults.
        ReportStep noStatus;
        noStatus.Message = "This report holds no status";
        scenario.Jobs.Reports = {noStatus};
    } else if (name == "report-503") {
        ReportStep refused;
        refused.HttpStatus = 503;
        scenario.Jobs.Reports = {refused};
    } else if (name == "report-bomb") {
        // 2^30 bytes, one GiB once inflated.
        scenario.Faults["report"].GzipBombBytes = std::size_t{1} << 30;
    } else if (name == "non-ascii") {
        scenario.Releases = {"Versie één", "Ausgabe für Straße"};
        scenario.RunTypes = {{"Contrôle", "Prüft das Modell – schnell", "Überblick"}};
        scenario.Owner = "Gemeente Súdwest-Fryslân";
    } else {
        // Names are compared exactly, so anything unlisted, such as "Slow", throws.
        throw std::invalid_argument("unknown scenario \"" + std::string(name) + "\"");
    }
    return scenario;
}

}  // namespace refservice
