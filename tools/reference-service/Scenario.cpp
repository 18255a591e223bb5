#include "Scenario.h"

#include <stdexcept>

namespace refservice {

Fault Scenario::FaultFor(std::string_view endpoint) const {
    if (const auto own = Faults.find(std::string(endpoint)); own != Faults.end())
        return own->second;
    if (const auto all = Faults.find("*"); all != Faults.end()) return all->second;
    return Fault{};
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
