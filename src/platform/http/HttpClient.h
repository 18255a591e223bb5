// An HTTP client object: custom headers, a pre-emptive Basic credential or a bearer header,
// time-outs, redirects, a proxy, and GET and POST into memory or into a stream.
// TLS certificates are always verified.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/http/HttpTransport.h"
#include "platform/http/HttpTypes.h"
#include "platform/http/MultipartFormData.h"

namespace zelvanto::platform::http {

class HttpClient {
  public:
    // The library's own agent text, sent unless another is set.
    static constexpr std::string_view DefaultUserAgent = "Zelvanto-HttpClient/1.0";

    HttpClient();
    explicit HttpClient(std::unique_ptr<HttpTransport> transport);

    // Sets a request header; a header of the same name (ignoring case) is replaced in place,
    // so headers go out in the order they were first set.
    void SetCustomHeader(const std::string& name, const std::string& value);
    // Sent with the first request as "Authorization: Basic ...", without waiting for a challenge.
    void SetCredentials(const std::string& userName, const std::string& password);
    // "Authorization: Bearer <token>" as a custom header; drops any Basic credential.
    void SetBearerToken(const std::string& token);

    void SetConnectionTimeout(int milliseconds) { FOptions.ConnectTimeoutMs = milliseconds; }
    void SetSendTimeout(int milliseconds) { FOptions.SendTimeoutMs = milliseconds; }
    void SetResponseTimeout(int milliseconds) { FOptions.ResponseTimeoutMs = milliseconds; }
    void SetFollowRedirects(bool follow) { FOptions.FollowRedirects = follow; }
    // A proxy URL with optional user name and password; empty text: no proxy.
    void SetProxy(std::string_view proxyUrl);
    // The proxy as it may be shown or logged: without user information.
    std::string ProxyForDisplay() const { return FOptions.Proxy.Url; }
    void SetUserAgent(const std::string& agent) { FOptions.UserAgent = agent; }
    // The "Expect" header's value (e.g. "100-continue"); empty text: none is sent.
    void SetExpect(const std::string& value) { FOptions.Expect = value; }
    // Asks for gzip answers ("Accept-Encoding: gzip") and decodes them; on by default.
    void SetAcceptGzip(bool accept) { FOptions.AcceptGzip = accept; }

    const HttpClientOptions& Options() const { return FOptions; }

    // Into memory: the answer may hold at most MaxAnswerBytesInMemory and must be complete
    // within the response time-out; HttpException otherwise.
    HttpResponse Get(const std::string& url);
    // The answer's body is written to `into` as it arrives (Body stays empty), for as long as
    // it keeps up MinStreamedBytesPerSecond.
    HttpResponse Get(const std::string& url, std::ostream& into);
    HttpResponse Post(const std::string& url, const std::string& body = {},
                      const std::string& contentType = {});
    HttpResponse Post(const std::string& url, const MultipartFormData& form);
    HttpResponse Post(const std::string& url, const MultipartFormData& form, std::ostream& into);

  private:
    HttpResponse Perform(HttpRequest request);

    HttpClientOptions FOptions;
    std::unique_ptr<HttpTransport> FTransport;
};

}  // namespace zelvanto::platform::http
