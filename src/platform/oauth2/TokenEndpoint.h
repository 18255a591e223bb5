// Requests to the identity provider's token endpoint and the reading of its answers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvanto::platform::oauth2 {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded (RFC 3986 unreserved characters kept, the rest %XX).
std::string FormUrlEncode(const std::string& text);
std::string EncodeForm(const FormFields& fields);

// A token answer that holds an access token.
struct TokenAnswer {
    std::string AccessToken;
    std::string TokenType;
    std::string
        ExpiresIn;  // the lifetime as received: a number's decimal text, or the string given
    long long ExpiresInSeconds = 0;  // the lifetime as a number; 0 when absent or not numeric
    std::string RefreshToken;
    std::string Scope;
    std::string RawParams;  // the answer's body
};

// An error answer, or a request that got no usable answer.
struct ErrorAnswer {
    std::string Error;
    std::string ErrorDescription;
    std::string ErrorURI;
    std::string RawParams;
};

struct TokenResult {
    std::optional<TokenAnswer> Token;
    ErrorAnswer Failure;  // meaningful when Token is empty
};

// Reads an answer of the token endpoint: a JSON object with "access_token" and a 2xx
// status is a token; anything else is an error, described from the answer's "error",
// "error_description" and "error_uri" when it has them.
TokenResult ReadTokenAnswer(long status, const std::string& body);

// Whether an identity provider's address may be used: https, or http only to this computer
// itself (the host "localhost", an address in 127.0.0.0/8, or ::1), so that no secret, code or
// token crosses a network in clear.
bool IsSecureProviderAddress(const std::string& url);

// Raises OAuth2Exception, naming the address (without credentials) and what to do, unless
// IsSecureProviderAddress; `what` names the address ("token", "authorization").
void RequireSecureProviderAddress(const std::string& url, const std::string& what);

struct TokenRequestOptions {
    // The proxy of the requests, in URL form with an optional credential, as the service
    // requests have it; empty: none. The environment's proxy variables are never used.
    std::string Proxy;
    long TimeoutSeconds = 30;
};

// POSTs `fields` to `url` through the HTTP client of the service requests and reads the
// answer. TLS peers are always verified.
TokenResult RequestToken(const std::string& url, const FormFields& fields,
                         const TokenRequestOptions& options);

}  // namespace zelvanto::platform::oauth2
