// The user's authorization on the embedded browsers' requests to the service.
#pragma once

#include <string>
#include <string_view>

#include "platform/webview/WebViewEvents.h"

namespace zelvanto {

class TSettings;

// Standard Base64 (RFC 4648 alphabet with its closing "=", no line breaks).
std::string Base64Encode(std::string_view Bytes);

// The service address of the embedded browsers: `zelvantoURL` with a trailing "/".
std::string BrowserServiceAddress(const TSettings& Settings);

// Sets the request's "Authorization" header from the process-wide settings: "Bearer " and the
// login's token with OAuth2 on, else "Basic " and the user name and password. The handler of
// the browsers' request filter, which passes only requests to the service that the browser
// itself or a document of the service's own origin starts.
//
// With OAuth2 on and no token held yet, the request goes without the header and the login
// runs right after the engine's request callback (never inside it, where a modal dialog
// could outlive the page that asked); once it yields a token the page is loaded again. A
// login that fails has reported itself, and the page stays as the service answered it.
void WebResourceRequested(platform::webview::TWebView& aWebView,
                          platform::webview::TWebResourceRequestedEventArgs& aArgs);

}  // namespace zelvanto
