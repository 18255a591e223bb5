// The metadata document ("metagegevens"): the tagged values that a process version and a MIM
// version require, each with the keys it applies to and its allowed values.
#pragma once

#include <string>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

class MetadataDocument {
  public:
    // The document for the request's "version" and "mimVersion" values (decoded).
    MetadataDocument(const Scenario& scenario, std::string version, std::string mimVersion)
        : FScenario(scenario), FVersion(std::move(version)), FMimVersion(std::move(mimVersion)) {}
    // The document's text in the scenario's encoding (the bytes that go out).
    std::string Render() const;
    Answer AsAnswer() const;

    // The key of MetadataByVersion for a pair of versions: "version|mimVersion".
    static std::string VersionKey(const std::string& version, const std::string& mimVersion) {
        return version + "|" + mimVersion;
    }

  private:
    const std::vector<MetadataEntry>& Entries() const;

    const Scenario& FScenario;
    std::string FVersion;
    std::string FMimVersion;
};

}  // namespace refservice
