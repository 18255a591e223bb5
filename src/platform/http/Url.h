// URL texts as the HTTP layer shows them and hands them to the transport.
#pragma once

#include <string>
#include <string_view>

#include "platform/http/HttpTypes.h"

namespace zelvanto::platform::http {

// Every %XX replaced by its byte; with `plusIsBlank` (form encoding) "+" becomes a blank.
std::string PercentDecode(std::string_view text, bool plusIsBlank = false);

// The URL without the "user:password@" of its authority.
std::string StripUserInfo(std::string_view url);

// A URL as it may appear in a log record or a message: without user name and password,
// and with the values of query parameters that carry a password, secret or token replaced
// by "***".
std::string RedactUrl(std::string_view url);

// Splits a proxy text ("scheme://user:password@host:port", scheme and credential optional)
// into the proxy URL without user information and its percent-decoded credential.
HttpProxy ParseProxy(std::string_view proxyText);

}  // namespace zelvanto::platform::http
