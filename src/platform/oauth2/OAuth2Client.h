// The OAuth2 client component: the authorization-code grant (plain or with PKCE S256) with
// a local listener for the browser's redirect, the client-credentials grant, and the
// renewal of the token on its own timer before it expires. It reports every outcome
// through its events, which it raises on threads of its own (its listener's and its
// worker's); handlers must not wait for the thread that calls Start or Stop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/oauth2/TokenEndpoint.h"

namespace zelvanto::platform::oauth2 {

enum class TOAuth2GrantType { auth2Code, auth2CodePKCE, auth2ClientCredentials };

struct TAuthorizationServerOptions {
    std::string AuthURL;
    std::string TokenURL;
    std::vector<std::string> Scope;  // sent joined by spaces
};

struct TLocalServerSSLOptions {
    int Port = 443;  // the listener's port when SSL is on
};

struct TLocalServerOptions {
    std::string IP = "127.0.0.1";  // the only address the listener binds to
    std::string RedirectURL;       // empty: scheme://IP:port/ of the listener
    int Port = 8080;               // the listener's port when SSL is off; 0 picks a free one
    bool SSL = false;              // TLS with a certificate made at run time
    TLocalServerSSLOptions SSLOptions;
};

struct TOAuth2Options {
    TOAuth2GrantType GrantType = TOAuth2GrantType::auth2Code;
    std::string ClientId;
    std::string ClientSecret;  // sent only when not empty
    std::string Username;
    std::string Password;
};

// The data of OnAfterAccessToken and OnAfterRefreshToken.
struct TAccessTokenEvent {
    std::string AccessToken;
    std::string TokenType;
    std::string ExpiresIn;  // the lifetime in seconds as received
    std::string RefreshToken;
    std::string Scope;
    std::string RawParams;
};

// The data of OnErrorAuthorizeCode, OnErrorAccessToken and OnErrorRefreshToken.
struct TErrorEvent {
    std::string Error;
    std::string ErrorDescription;
    std::string ErrorURI;
    std::string RawParams;
};

class TOAuth2Client {
  public:
    TOAuth2Client();
    ~TOAuth2Client();
    TOAuth2Client(const TOAuth2Client&) = delete;
    TOAuth2Client& operator=(const TOAuth2Client&) = delete;

    // Read when Start runs; later changes take effect at the next Start.
    TAuthorizationServerOptions AuthorizationServerOptions;
    TLocalServerOptions LocalServerOptions;
    TOAuth2Options OAuth2Options;
    TokenRequestOptions TokenRequest;

    std::function<void(const TAccessTokenEvent&)> OnAfterAccessToken;
    std::function<void(const TAccessTokenEvent&)> OnAfterRefreshToken;
    std::function<void(const TErrorEvent&)> OnErrorAccessToken;
    std::function<void(const TErrorEvent&)> OnErrorAuthorizeCode;
    std::function<void(const TErrorEvent&)> OnErrorRefreshToken;
    // The status code and text that the listener is about to answer to the browser; a
    // handler may change them.
    std::function<void(int& code, std::string& text)> OnHTTPResponse;
    // Opens the authorization request in the user's web browser; empty: xdg-open.
    std::function<void(const std::string& url)> OpenBrowser;

    // Ends any earlier run, then begins the login of the chosen grant. Raises when the
    // listener cannot bind or the browser cannot be opened.
    void Start();
    // Ends the run: the listener closes, pending requests and the renewal are dropped.
    // Not to be called from an event handler.
    void Stop();

    // The port the listener is bound to while a code grant runs (0 otherwise).
    int ListenerPort() const;
    // The redirect URI of the current run.
    std::string RedirectURI() const;
    // The PEM certificate of the TLS listener of the current run (empty without TLS).
    std::string ListenerCertificatePem() const;

  private:
    struct TRun;
    std::unique_ptr<TRun> FRun;
};

// The system's web browser through xdg-open, started without a shell.
void OpenInSystemBrowser(const std::string& url);

}  // namespace zelvanto::platform::oauth2
