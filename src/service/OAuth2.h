// The process-wide OAuth2 login: yields the bearer token for service requests.
#pragma once

#include <memory>
#include <string>

namespace zelvanto {

class TSettings;

class TOAuth2Authentication {
public:
    // The access token for requests made with `settings`; may run the interactive login.
    // Raises when no token can be had.
    std::string GetAccessToken(TSettings& settings);
};

// Created and freed by the library's start-up and shut-down.
extern std::unique_ptr<TOAuth2Authentication> OAuth2Authentication;

}  // namespace zelvanto
