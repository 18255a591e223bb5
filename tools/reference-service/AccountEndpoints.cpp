/*
 * Answers the account requests against a read-only scenario: each check picks either a refusal or
 * a success message, and nothing is added, deleted or changed, so adding the same new id twice
 * succeeds both times. Post dispatches by endpoint name to helpers that share Success and Known,
 * and IsAccountRequest names the same four endpoints that Post handles.
 */
#include "AccountEndpoints.h"

namespace refservice {
namespace {

// Wraps the escaped message in a <result> element with status 200, the success counterpart of
// ErrorAnswer.
Answer Success(const std::string& text) {
    return Answer{200, "<?xml version=\"1.0\"?>\n<result>" + EscapeXml(text) + "</result>\n"};
}

bool Known(const Scenario& scenario, const std::string& userId) {
    return scenario.Accounts.count(userId) > 0;
}

// The checks run in this order, so an empty id answers 400 before any lookup, and a known id
// answers 409 even when its authorization is also unknown.
Answer AddUser(const AccountQuery& query, const Scenario& scenario) {
    if (query.UserId.empty()) return ErrorAnswer(400, "A user id is required");
    if (Known(scenario, query.UserId))
        return ErrorAnswer(409, "User " + query.UserId + " already exists");
    if (query.Authorization != "baseuser" && query.Authorization != "administrator" &&
        query.Authorization != "superuser")
        return ErrorAnswer(400, "Unknown authorization " + query.Authorization);
    return Success("User " + query.UserId + " added");
}

Answer ForKnownUser(const AccountQuery& query, const Scenario& scenario, const std::string& done) {
    if (!Known(scenario, query.UserId))
        return ErrorAnswer(404, "User " + query.UserId + " does not exist");
    return Success("User " + query.UserId + " " + done);
}

}  // namespace

// With no owners the body is an empty <owners></owners> element.
Answer AccountEndpoints::Owners(const Scenario& scenario) {
    std::string body = "<?xml version=\"1.0\"?>\n<owners>";
    for (const auto& owner : scenario.Owners) body += "<owner>" + EscapeXml(owner) + "</owner>";
    return Answer{200, body + "</owners>\n"};
}

bool AccountEndpoints::IsAccountRequest(const std::string& endpoint) {
    return endpoint == "add-user" || endpoint == "delete-user" || endpoint == "reset-password" ||
           endpoint == "change-password";
}

Answer AccountEndpoints::Post(const std::string& endpoint, const AccountQuery& query,
                              const Scenario& scenario) {
    if (endpoint == "add-user") return AddUser(query, scenario);
    if (endpoint == "delete-user") return ForKnownUser(query, scenario, "deleted");
    if (endpoint == "reset-password") return ForKnownUser(query, scenario, "reset");
    // The caller's credentials were checked before: the change itself always succeeds.
    if (endpoint == "change-password") {
        if (query.NewPassword.empty()) return ErrorAnswer(400, "A new password is required");
        return Success("Password changed");
    }
    return ErrorAnswer(404, "Not found");
}

}  // namespace refservice
