// The service configuration document ("config"): releases, run types, owner, authorities.
#pragma once

#include <string>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

class ConfigDocument {
  public:
    explicit ConfigDocument(const Scenario& scenario) : FScenario(scenario) {}
    std::string Render() const;
    Answer AsAnswer() const;

  private:
    const Scenario& FScenario;
};

}  // namespace refservice
