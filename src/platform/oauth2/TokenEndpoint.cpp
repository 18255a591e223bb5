/*
 * Turns form fields into a token request, posts it through the shared HTTP client and reads the
 * reply into a TokenResult that holds either a token or an error. EncodeForm and FormUrlEncode
 * build the body, and ReadTokenAnswer reads the reply with StringMember and ReadLifetime.
 * IsSecureProviderAddress parses an address with libcurl's parser and admits https, or http to a
 * loopback host.
 */
#include "platform/oauth2/TokenEndpoint.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Url.h"
#include "platform/oauth2/OAuth2Exception.h"

namespace zelvanto::platform::oauth2 {

namespace {

using Json = nlohmann::json;

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string StringMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    // A member that is absent or not a string reads as empty, so a numeric access_token counts as
    // missing.
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// expires_in arrives as a number or as a numeric string, depending on the provider.
void ReadLifetime(const Json& object, TokenAnswer& answer) {
    // Examples: 3600 gives "3600" and 3600; 3599.9 keeps "3599.9" and rounds down to 3599; "3600s"
    // parses 4 of 5 characters and leaves the seconds at 0 for a fresh answer; "abc" or an
    // out-of-range string makes stoll throw, giving 0.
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
    // Covers a negative string such as "-5" too.
    if (answer.ExpiresInSeconds < 0) answer.ExpiresInSeconds = 0;
}

// One part of a URL as libcurl's parser reads it (the same parser that sends the requests).
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A part the URL lacks reads as empty; text that curl returns is its own allocation and goes
    // back through curl_free.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string value = text;
    curl_free(text);
    return value;
}

bool IsLoopbackHost(std::string host) {
    host = LowerCase(host);
    if (host == "localhost") return true;
    // Strips the brackets of an IPv6 literal so that inet_pton sees "::1" rather than "[::1]".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

ErrorAnswer TransportFailure(const std::string& message) {
    ErrorAnswer failure;
    failure.Error = "token_request_failed";
    failure.ErrorDescription = message;
    return failure;
}

}  // namespace

// Space and every non-ASCII byte are escaped byte by byte, never as '+'. A space gives %20, and
// UTF-8 "é" (0xC3 0xA9) gives %C3%A9: the high nibble 12 picks 'C' and the low nibble 3 picks '3'.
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
    // Parsing without exceptions marks malformed JSON as discarded, so a non-JSON body falls
    // through to the generic failure.
    const Json json = Json::parse(body, nullptr, false);
    const bool isObject = !json.is_discarded() && json.is_object();
    const bool success = status >= 200 && status < 300;
    // A 200 answer that carries only "error" is read as that error.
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
    // Example: status 400 with {"error":"invalid_grant"} gives Error "invalid_grant"; status 502
    // with an HTML page gives invalid_token_response naming 502.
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

bool IsSecureProviderAddress(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    const std::string scheme = LowerCase(UrlPart(parsed.get(), CURLUPART_SCHEME));
    if (scheme == "https") return true;
    return scheme == "http" && IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST));
}

void RequireSecureProviderAddress(const std::string& url, const std::string& what) {
    if (IsSecureProviderAddress(url)) return;
    throw OAuth2Exception("The OAuth2 " + what + " address \"" + http::RedactUrl(url) +
                          "\" does not use https: only an address of this computer (localhost, "
                          "127.0.0.1, ::1) may use http. Change the address in the settings.");
}

TokenResult RequestToken(const std::string& url, const FormFields& fields,
                         const TokenRequestOptions& options) {
    http::HttpClient client;
    client.SetCustomHeader("Accept", "application/json");
    client.SetProxy(options.Proxy);
    // Connecting is always bounded at 10000 ms; the send and response limits follow
    // TimeoutSeconds, so the default 30 gives 30000 ms.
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
