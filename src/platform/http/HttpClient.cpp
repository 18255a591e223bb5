#include "platform/http/HttpClient.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/http/Url.h"

namespace zelvanto::platform::http {

std::string HttpResponse::Header(std::string_view name) const {
    const auto found = std::find_if(Headers.begin(), Headers.end(),
                                    [&](const HttpHeader& h) { return SameText(h.Name, name); });
    return found == Headers.end() ? std::string() : found->Value;
}

HttpClient::HttpClient() : HttpClient(MakeCurlTransport()) {}

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport)
    : FTransport(std::move(transport)) {
    FOptions.UserAgent = std::string(DefaultUserAgent);
}

void HttpClient::SetCustomHeader(const std::string& name, const std::string& value) {
    auto& headers = FOptions.CustomHeaders;
    const auto found = std::find_if(headers.begin(), headers.end(),
                                    [&](const HttpHeader& h) { return SameText(h.Name, name); });
    if (found != headers.end())
        found->Value = value;
    else
        headers.push_back(HttpHeader{name, value});
}

void HttpClient::SetCredentials(const std::string& userName, const std::string& password) {
    FOptions.UserName = userName;
    FOptions.Password = password;
}

void HttpClient::SetBearerToken(const std::string& token) {
    FOptions.UserName.reset();
    FOptions.Password.clear();
    SetCustomHeader("Authorization", "Bearer " + token);
}

void HttpClient::SetProxy(std::string_view proxyUrl) {
    FOptions.Proxy = ParseProxy(proxyUrl);
}

HttpResponse HttpClient::Get(const std::string& url) {
    return Perform(HttpRequest{"GET", url, {}, {}, nullptr, nullptr});
}

HttpResponse HttpClient::Get(const std::string& url, std::ostream& into) {
    return Perform(HttpRequest{"GET", url, {}, {}, nullptr, &into});
}

HttpResponse HttpClient::Post(const std::string& url, const std::string& body,
                              const std::string& contentType) {
    return Perform(HttpRequest{"POST", url, body, contentType, nullptr, nullptr});
}

HttpResponse HttpClient::Post(const std::string& url, const MultipartFormData& form) {
    return Perform(HttpRequest{"POST", url, {}, {}, &form, nullptr});
}

HttpResponse HttpClient::Post(const std::string& url, const MultipartFormData& form,
                              std::ostream& into) {
    return Perform(HttpRequest{"POST", url, {}, {}, &form, &into});
}

HttpResponse HttpClient::Perform(HttpRequest request) {
    return FTransport->Perform(request, FOptions);
}

}  // namespace zelvanto::platform::http
