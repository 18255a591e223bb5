// The process-wide OAuth2 login: yields the bearer token for service requests. It drives
// the OAuth2 client component and shows "Please login using the webbrowser" while the
// user logs in in the web browser.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/oauth2/OAuth2Client.h"
#include "platform/ui/UserInterface.h"

namespace zelvanto {

class TSettings;

// The OAuth2 values of a settings object that the login reads.
struct TOAuth2LoginSettings {
    bool UseOAuth2 = false;
    std::string AuthURL;
    std::string TokenURL;
    std::string RedirectURL;
    std::string GrantType;
    std::string Scope;
    std::string ClientId;
    std::string Secret;
    bool SSL = false;
    std::string IP;
    int Port = 0;
    std::string Proxy;  // of the token requests, as of the service requests
};

// The grant of a GrantType text, compared without regard to case: "auth2CodePKCE" and
// "auth2ClientCredentials" select their grants, any other text the authorization code.
platform::oauth2::TOAuth2GrantType SelectGrantType(const std::string& GrantType);
// A scope text as the component's scope list: one entry per line.
std::vector<std::string> ScopeEntries(const std::string& Scope);

inline constexpr const char* LoginDialogText = "Please login using the webbrowser";
inline constexpr const char* LoginFailedText = "Login failed; error getting access token from IDP";
inline constexpr const char* NoRefreshTokenText = "IDP did not provide a refresh token";
inline constexpr const char* ClientCredentialsWithoutRefreshTokenText =
    "IDP did not provide a refresh token (none is issued for the client-credentials grant)";

class TOAuth2Authentication {
  public:
    TOAuth2Authentication();
    ~TOAuth2Authentication();
    TOAuth2Authentication(const TOAuth2Authentication&) = delete;
    TOAuth2Authentication& operator=(const TOAuth2Authentication&) = delete;

    // The access token for requests made with `Settings`; runs the login first when no
    // token is held and OAuth2 is on. Raises LoginFailedText when no token can be had.
    // Callable from any thread: a login that another thread needs runs on the
    // user-interface thread, and a caller that comes while a login runs waits for it.
    std::string GetAccessToken(TSettings& Settings);
    std::string GetAccessToken(const TOAuth2LoginSettings& Settings);

    // The token held now, without a login; empty when none is held.
    std::string HeldAccessToken();
    // Whether a login is running (its dialog may be up).
    bool LoginRunning();

    // How long a login waits for the identity provider (five minutes unless changed).
    void SetLoginTimeout(std::chrono::milliseconds timeout);
    // The component, for the browser opener and its requests' options.
    platform::oauth2::TOAuth2Client& Client() { return *FOAuth2Client; }

  private:
    void Start(const TOAuth2LoginSettings& Settings);
    std::string RunLogin(const TOAuth2LoginSettings& Settings);
    void WaitForOutcome(std::unique_lock<std::mutex>& guard,
                        std::chrono::steady_clock::time_point deadline, bool runner);
    std::string TokenOrRaise();

    void OAuth2AfterAccessToken(const platform::oauth2::TAccessTokenEvent& Event);
    void OAuth2AfterRefreshToken(const platform::oauth2::TAccessTokenEvent& Event);
    void OAuth2ErrorAccessToken(const platform::oauth2::TErrorEvent& Event);
    void OAuth2ErrorAuthorizeCode(const platform::oauth2::TErrorEvent& Event);
    void OAuth2ErrorRefreshToken(const platform::oauth2::TErrorEvent& Event);
    void OAuth2HTTPResponse(int& Code, std::string& Text);
    void LoginError(const platform::oauth2::TErrorEvent& Event);
    void StoreTokens(const platform::oauth2::TAccessTokenEvent& Event);
    void ReportMissingRefreshToken();
    void CloseLoginDialog();
    void LogError(const std::string& Error, const std::string& Error_Description,
                  const std::string& Error_URI, const std::string& RawParams);

    std::unique_ptr<platform::oauth2::TOAuth2Client> FOAuth2Client;
    std::unique_ptr<platform::ui::TModalMessage> FLoginDialog;  // of the running login
    bool FBreakLogin = false;
    bool FIsStarted = false;
    std::string FAccessToken;
    std::string FRefreshToken;

    // The hand-over between the component's threads and the waiting callers.
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FLoginRunning = false;
    // The grant of the last login started: the client-credentials grant gets no refresh token.
    platform::oauth2::TOAuth2GrantType FGrantType = platform::oauth2::TOAuth2GrantType::auth2Code;
    std::chrono::milliseconds FLoginTimeout = std::chrono::minutes(5);
};

// Created and freed by the library's start-up and shut-down.
extern std::unique_ptr<TOAuth2Authentication> OAuth2Authentication;

}  // namespace zelvanto
