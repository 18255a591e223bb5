// URL texts as the HTTP layer shows them and hands them to the transport.
#pragma once

#include <string>
#include <string_view>

#include "platform/http/HttpTypes.h"

namespace zelvanto::platform::http {

// The URL without the "user:password@" of its authority.
std::string StripUserInfo(std::string_view url);

// Splits a proxy text ("scheme://user:password@host:port", scheme and credential optional)
// into the proxy URL without user information and its percent-decoded credential.
HttpProxy ParseProxy(std::string_view proxyText);

}  // namespace zelvanto::platform::http
