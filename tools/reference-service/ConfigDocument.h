// The service configuration document ("config"): releases, run types, owner, authorities.
#pragma once

#include <string>
#include <utility>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

class ConfigDocument {
  public:
    // `user`: the account asking, whose authorities the document lists.
    explicit ConfigDocument(const Scenario& scenario, std::string user = {})
        : FScenario(scenario), FUser(std::move(user)) {}
    std::string Render() const;
    Answer AsAnswer() const;

  private:
    const Scenario& FScenario;
    std::string FUser;
};

}  // namespace refservice
