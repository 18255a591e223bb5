// The seam under HttpClient: whatever carries a request and brings back its answer.
// The client owns one; tests can hand it a transport that fails in a chosen way.
#pragma once

#include <memory>

#include "platform/http/HttpTypes.h"

namespace zelvanto::platform::http {

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Sends the request; returns the answer whatever its status, raises HttpException
    // when no complete answer arrives.
    virtual HttpResponse Perform(const HttpRequest& request, const HttpClientOptions& options) = 0;
};

// The transport over libcurl.
std::unique_ptr<HttpTransport> MakeCurlTransport();

}  // namespace zelvanto::platform::http
