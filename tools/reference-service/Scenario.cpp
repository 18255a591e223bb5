#include "Scenario.h"

#include <stdexcept>

namespace refservice {

Fault Scenario::FaultFor(std::string_view endpoint) const {
    if (const auto own = Faults.find(std::string(endpoint)); own != Faults.end())
        return own->second;
    if (const auto all = Faults.find("*"); all != Faults.end()) return all->second;
    return Fault{};
}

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
    } else if (name == "non-ascii") {
        scenario.Releases = {"Versie één", "Ausgabe für Straße"};
        scenario.RunTypes = {{"Contrôle", "Prüft das Modell – schnell", "Überblick"}};
        scenario.Owner = "Gemeente Súdwest-Fryslân";
    } else {
        throw std::invalid_argument("unknown scenario \"" + std::string(name) + "\"");
    }
    return scenario;
}

}  // namespace refservice
