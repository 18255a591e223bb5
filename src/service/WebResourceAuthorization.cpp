#include "service/WebResourceAuthorization.h"

#include "platform/oauth2/Pkce.h"
#include "service/OAuth2.h"
#include "service/Settings.h"

namespace zelvanto {

namespace {

// Runs the login (the user-interface thread is free here); answers whether it yielded a
// token, so that the page is loaded again with it.
bool LogIn() {
    if (!ZelvantoSettings || !OAuth2Authentication) return false;
    // A login already running (another tab's, a job's) is not waited for inside this one.
    if (OAuth2Authentication->LoginRunning()) return false;
    if (!OAuth2Authentication->HeldAccessToken().empty()) return true;
    try {
        OAuth2Authentication->GetAccessToken(*ZelvantoSettings);
        return true;
    } catch (const std::exception&) {
        return false;  // the login has reported its failure
    }
}

}  // namespace

std::string Base64Encode(std::string_view Bytes) {
    std::string text = platform::oauth2::Base64UrlEncode(Bytes);
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    text.append((4 - text.size() % 4) % 4, '=');
    return text;
}

std::string BrowserServiceAddress(const TSettings& Settings) {
    std::string address = Settings.ZelvantoURL();
    if (address.empty() || address.back() != '/') address += '/';
    return address;
}

void WebResourceRequested(platform::webview::TWebView& aWebView,
                          platform::webview::TWebResourceRequestedEventArgs& aArgs) {
    if (!ZelvantoSettings) return;
    std::string authorization;
    if (ZelvantoSettings->UseOAuth2()) {
        const std::string token =
            OAuth2Authentication ? OAuth2Authentication->HeldAccessToken() : std::string();
        if (token.empty()) {
            aWebView.ReloadAfter(LogIn);
            return;
        }
        authorization = "Bearer " + token;
    } else {
        authorization = "Basic " + Base64Encode(ZelvantoSettings->Username() + ":" +
                                                ZelvantoSettings->Password());
    }
    try {
        aArgs.SetHeader("Authorization", authorization);
    } catch (...) {
        // A failing browser call leaves the request as it was.
    }
}

}  // namespace zelvanto
