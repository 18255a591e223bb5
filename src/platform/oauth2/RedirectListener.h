// The local listener that takes the browser's redirect at the end of a login. It serves every
// connection from one poll loop, so no connection can hold a worker that another needs: a
// connection that has not sent a whole request head within RequestTimeLimit is dropped, and
// when MaxConnections are open the oldest one makes room for a new one. Its port is its own
// (no SO_REUSEPORT), and it stops listening once a handler's answer asks it to.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/oauth2/SelfSignedCertificate.h"

namespace zelvanto::platform::oauth2 {

// The parameters of a query text ("a=1&b=x%20y"), percent-decoded, "+" read as a blank.
class TQueryParameters {
  public:
    explicit TQueryParameters(const std::string& query);
    bool Has(const std::string& name) const;
    // The first value of `name`, or empty text.
    std::string Value(const std::string& name) const;

  private:
    std::vector<std::pair<std::string, std::string>> FParameters;
};

struct TListenerRequest {
    std::string Method;
    std::string Target;  // the path and query as sent
    // The text after "?" in the target, undecoded.
    std::string Query() const;
};

struct TListenerAnswer {
    int Code = 200;
    std::string Reason = "OK";
    std::string Body;
    std::string ContentType = "text/html; charset=utf-8";
    // Stop listening once this answer is on its way: no further connection is taken, and the
    // other open ones are dropped.
    bool CloseListener = false;
};

class TRedirectListener {
  public:
    using THandler = std::function<TListenerAnswer(const TListenerRequest&)>;

    static constexpr std::chrono::seconds RequestTimeLimit{5};
    static constexpr std::size_t MaxConnections = 64;
    static constexpr std::size_t MaxRequestHead = 16 * 1024;

    // Binds `ip` and `port` (0: a free port) and serves on a thread of its own, with TLS when
    // a certificate is given. `handler` runs on that thread. Raises OAuth2Exception when the
    // port cannot be bound.
    TRedirectListener(const std::string& ip, int port, const SelfSignedCertificate* certificate,
                      THandler handler);
    // Stops serving; every connection is closed when it returns.
    ~TRedirectListener();
    TRedirectListener(const TRedirectListener&) = delete;
    TRedirectListener& operator=(const TRedirectListener&) = delete;

    int Port() const;

  private:
    struct TLoop;
    std::unique_ptr<TLoop> FLoop;
};

}  // namespace zelvanto::platform::oauth2
