// Requests, answers and failures of the HTTP layer.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/http/MultipartFormData.h"

namespace zelvanto::platform::http {

// The most an answer read into memory may hold once decoded (a compressed answer counts as it
// inflates), so a huge or compressed answer cannot exhaust memory. Every answer of the service
// that is read into memory is far smaller; answers written to a stream are not bounded.
inline constexpr std::size_t MaxAnswerBytesInMemory = std::size_t{64} << 20;
// A download written to a stream that brings fewer bytes than this per second, for as long as
// its response time-out, is ended.
inline constexpr long MinStreamedBytesPerSecond = 10;

struct HttpHeader {
    std::string Name;
    std::string Value;
};

// What went wrong below HTTP, so callers and tests can tell the shapes apart.
enum class HttpFailure {
    ConnectFailed,      // refused, unreachable, unknown host or proxy
    TimedOut,           // connect, send or response time-out, or a download that crawls
    ConnectionDropped,  // the peer closed the connection before the answer was complete
    Tls,                // certificate or handshake failure
    LocalFile,          // a file to send could not be read, or the answer could not be written
    InvalidRequest,     // a URL or proxy text the client cannot use
    AnswerTooLarge,     // an answer read into memory grew past MaxAnswerBytesInMemory
    Other,
};

// A transport failure. The message names the request's URL and proxy without user
// information and never holds a credential.
class HttpException : public platform::Exception {
  public:
    HttpException(HttpFailure kind, const std::string& message)
        : platform::Exception(message), FKind(kind) {}
    HttpFailure Kind() const { return FKind; }

  private:
    HttpFailure FKind;
};

struct HttpResponse {
    int StatusCode = 0;
    std::string StatusText;           // the reason phrase of the final status line
    std::vector<HttpHeader> Headers;  // the final answer's headers, in arrival order
    // Raw bytes (decoded from gzip), at most MaxAnswerBytesInMemory; empty when streamed.
    std::string Body;
    std::string EffectiveUrl;  // where the answer came from, without user information

    // The first header of that name (ignoring case), or empty text.
    std::string Header(std::string_view name) const;
};

// A proxy: its URL without user information, and the credential that the URL carried.
struct HttpProxy {
    std::string Url;
    std::string UserName;
    std::string Password;
    bool Empty() const { return Url.empty(); }
};

// Everything about how a client makes its requests.
struct HttpClientOptions {
    std::vector<HttpHeader> CustomHeaders;
    std::optional<std::string> UserName;  // with Password: pre-emptive Basic credential
    std::string Password;
    std::string UserAgent;
    int ConnectTimeoutMs = 60000;  // <= 0: no limit
    int SendTimeoutMs = 30000;
    // The send time-out bounds each stall while a request with a body is still being sent, also
    // after an answer below 300 has come: until the connection's peer (the proxy, where one is
    // used) has taken the whole request, its body's bytes handed to the connection or taken from
    // it moving it on. Once it is sent, or an answer of 300 and up has stopped the sending: the
    // longest wait for the next bytes of the answer, and for an answer read into memory also for
    // the whole answer; a download written to a stream must keep up MinStreamedBytesPerSecond
    // over this span.
    int ResponseTimeoutMs = 30000;
    bool FollowRedirects = false;
    HttpProxy Proxy;
    // Value of the "Expect" header; empty: none is sent. A server that refuses it with 417 gets
    // the request once more without it.
    std::string Expect;
    bool AcceptGzip = true;
};

struct HttpRequest {
    std::string Method;
    std::string Url;
    std::string Body;  // for a plain POST
    std::string ContentType;
    const MultipartFormData* Form = nullptr;  // streamed from its files when set
    std::ostream* Sink = nullptr;             // the answer's body goes here when set
};

}  // namespace zelvanto::platform::http
