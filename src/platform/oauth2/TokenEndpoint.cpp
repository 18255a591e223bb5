#include "platform/oauth2/TokenEndpoint.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/http/HttpClient.h"

namespace zelvanto::platform::oauth2 {

namespace {

using Json = nlohmann::json;

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string StringMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// expires_in arrives as a number or as a numeric string, depending on the provider.
void ReadLifetime(const Json& object, TokenAnswer& answer) {
    const auto it = object.find("expires_in");
    if (it == object.end()) return;
    if (it->is_number_integer()) {
        answer.ExpiresInSeconds = it->get<long long>();
        answer.ExpiresIn = std::to_string(answer.ExpiresInSeconds);
    } else if (it->is_number()) {
        const double value = it->get<double>();
        answer.ExpiresInSeconds = static_cast<long long>(std::floor(value));
        answer.ExpiresIn = it->dump();
    } else if (it->is_string()) {
        answer.ExpiresIn = it->get<std::string>();
        try {
            std::size_t used = 0;
            const long long value = std::stoll(answer.ExpiresIn, &used);
            if (used == answer.ExpiresIn.size()) answer.ExpiresInSeconds = value;
        } catch (const std::exception&) {
            answer.ExpiresInSeconds = 0;
        }
    }
    if (answer.ExpiresInSeconds < 0) answer.ExpiresInSeconds = 0;
}

ErrorAnswer TransportFailure(const std::string& message) {
    ErrorAnswer failure;
    failure.Error = "token_request_failed";
    failure.ErrorDescription = message;
    return failure;
}

}  // namespace

std::string FormUrlEncode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string EncodeForm(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += FormUrlEncode(name) + '=' + FormUrlEncode(value);
    }
    return body;
}

TokenResult ReadTokenAnswer(long status, const std::string& body) {
    TokenResult result;
    const Json json = Json::parse(body, nullptr, false);
    const bool isObject = !json.is_discarded() && json.is_object();
    const bool success = status >= 200 && status < 300;
    if (isObject && success && !StringMember(json, "access_token").empty()) {
        TokenAnswer answer;
        answer.AccessToken = StringMember(json, "access_token");
        answer.TokenType = StringMember(json, "token_type");
        answer.RefreshToken = StringMember(json, "refresh_token");
        answer.Scope = StringMember(json, "scope");
        answer.RawParams = body;
        ReadLifetime(json, answer);
        result.Token = std::move(answer);
        return result;
    }
    result.Failure.RawParams = body;
    if (isObject && !StringMember(json, "error").empty()) {
        result.Failure.Error = StringMember(json, "error");
        result.Failure.ErrorDescription = StringMember(json, "error_description");
        result.Failure.ErrorURI = StringMember(json, "error_uri");
    } else {
        result.Failure.Error = "invalid_token_response";
        result.Failure.ErrorDescription = "The token endpoint answered HTTP status " +
                                          std::to_string(status) + " without a token";
    }
    return result;
}

TokenResult RequestToken(const std::string& url, const FormFields& fields,
                         const TokenRequestOptions& options) {
    http::HttpClient client;
    client.SetCustomHeader("Accept", "application/json");
    client.SetProxy(options.Proxy);
    client.SetConnectionTimeout(10000);
    const int timeout = static_cast<int>(options.TimeoutSeconds * 1000);
    client.SetSendTimeout(timeout);
    client.SetResponseTimeout(timeout);
    try {
        const http::HttpResponse answer =
            client.Post(url, EncodeForm(fields), "application/x-www-form-urlencoded");
        return ReadTokenAnswer(answer.StatusCode, answer.Body);
    } catch (const http::HttpException& failure) {
        return {std::nullopt,
                TransportFailure(std::string("The token request failed: ") + failure.what())};
    }
}

}  // namespace zelvanto::platform::oauth2
