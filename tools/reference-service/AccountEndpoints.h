// The account requests: the owners list and adding, deleting and resetting users and
// changing a password. The accounts themselves are the scenario's; nothing is kept.
#pragma once

#include <string>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

// The decoded query values of one request.
struct AccountQuery {
    std::string UserId;
    std::string Owner;
    std::string UserName;
    std::string Email;
    std::string Authorization;
    std::string NewPassword;
};

class AccountEndpoints {
  public:
    // GET "owners": the scenario's owners, one element each.
    static Answer Owners(const Scenario& scenario);
    // POST "add-user", "delete-user", "reset-password", "change-password"; any other name
    // answers 404.
    static Answer Post(const std::string& endpoint, const AccountQuery& query,
                       const Scenario& scenario);
    static bool IsAccountRequest(const std::string& endpoint);
};

}  // namespace refservice
