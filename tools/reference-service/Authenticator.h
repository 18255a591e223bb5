// Checks a request's "Authorization" header against the scenario's accounts and tokens.
#pragma once

#include <string>
#include <string_view>

#include "Scenario.h"

namespace refservice {

class Authenticator {
  public:
    explicit Authenticator(const Scenario& scenario) : FScenario(scenario) {}
    // True for "Basic" with a known user and its password, or "Bearer" with a known token.
    bool Accepts(std::string_view authorization) const;
    // The user name of a "Basic" header; empty for any other.
    static std::string UserOf(std::string_view authorization);

  private:
    bool AcceptsBasic(std::string_view encoded) const;
    bool AcceptsBearer(std::string_view token) const;

    const Scenario& FScenario;
};

// Decodes standard Base64; returns false on a malformed text.
bool DecodeBase64(std::string_view text, std::string& out);

}  // namespace refservice
