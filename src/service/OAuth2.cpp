#include "service/OAuth2.h"

#include "base/Logger.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/http/Url.h"
#include "platform/sync/Sync.h"
#include "service/Settings.h"

namespace zelvanto {

std::unique_ptr<TOAuth2Authentication> OAuth2Authentication;

namespace {

namespace oauth2 = platform::oauth2;
namespace sync = platform::sync;
namespace ui = platform::ui;
using Clock = std::chrono::steady_clock;

// How often a waiting user-interface thread runs the calls handed over to it.
constexpr auto PumpInterval = std::chrono::milliseconds(100);

bool OnUserInterfaceThread() {
    return !sync::HasMainThread() || sync::IsMainThread();
}

TOAuth2LoginSettings LoginSettingsOf(const TSettings& Settings) {
    TOAuth2LoginSettings login;
    login.UseOAuth2 = Settings.UseOAuth2();
    login.AuthURL = Settings.AuthURL();
    login.TokenURL = Settings.TokenURL();
    login.RedirectURL = Settings.RedirectURL();
    login.GrantType = Settings.GrantType();
    login.Scope = Settings.Scope();
    login.ClientId = Settings.ClientId();
    login.Secret = Settings.Secret();
    login.SSL = Settings.SSL();
    login.IP = Settings.IP();
    login.Port = Settings.Port();
    login.Proxy = Settings.Proxy();
    return login;
}

}  // namespace

oauth2::TOAuth2GrantType SelectGrantType(const std::string& GrantType) {
    if (platform::SameText(GrantType, "auth2CodePKCE"))
        return oauth2::TOAuth2GrantType::auth2CodePKCE;
    if (platform::SameText(GrantType, "auth2ClientCredentials"))
        return oauth2::TOAuth2GrantType::auth2ClientCredentials;
    return oauth2::TOAuth2GrantType::auth2Code;
}

std::vector<std::string> ScopeEntries(const std::string& Scope) {
    // As a string list takes a text: lines end at CR, LF or CR LF; no entry after a final break.
    std::vector<std::string> entries;
    std::string line;
    for (std::size_t i = 0; i < Scope.size(); ++i) {
        const char c = Scope[i];
        if (c == '\r' || c == '\n') {
            entries.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < Scope.size() && Scope[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) entries.push_back(std::move(line));
    return entries;
}

TOAuth2Authentication::TOAuth2Authentication()
    : FOAuth2Client(std::make_unique<oauth2::TOAuth2Client>()) {
    auto& client = *FOAuth2Client;
    client.OnAfterAccessToken = [this](const auto& e) { OAuth2AfterAccessToken(e); };
    client.OnAfterRefreshToken = [this](const auto& e) { OAuth2AfterRefreshToken(e); };
    client.OnErrorAccessToken = [this](const auto& e) { OAuth2ErrorAccessToken(e); };
    client.OnErrorAuthorizeCode = [this](const auto& e) { OAuth2ErrorAuthorizeCode(e); };
    client.OnErrorRefreshToken = [this](const auto& e) { OAuth2ErrorRefreshToken(e); };
    client.OnHTTPResponse = [this](int& code, std::string& text) {
        OAuth2HTTPResponse(code, text);
    };
}

TOAuth2Authentication::~TOAuth2Authentication() {
    // The component's threads end first, so no handler runs on a half-destroyed object.
    if (FIsStarted) FOAuth2Client->Stop();
    sync::RemoveQueuedEvents(this);
    FLoginDialog.reset();
    FOAuth2Client.reset();
}

std::string TOAuth2Authentication::HeldAccessToken() {
    std::lock_guard guard(FLock);
    return FAccessToken;
}

bool TOAuth2Authentication::LoginRunning() {
    std::lock_guard guard(FLock);
    return FLoginRunning;
}

void TOAuth2Authentication::SetLoginTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard guard(FLock);
    FLoginTimeout = timeout;
}

std::string TOAuth2Authentication::GetAccessToken(TSettings& Settings) {
    return GetAccessToken(LoginSettingsOf(Settings));
}

std::string TOAuth2Authentication::GetAccessToken(const TOAuth2LoginSettings& Settings) {
    {
        std::unique_lock guard(FLock);
        if (!Settings.UseOAuth2 || !FAccessToken.empty()) return TokenOrRaise();
        if (FLoginRunning) {
            WaitForOutcome(guard, Clock::now() + FLoginTimeout, false);
            return TokenOrRaise();
        }
    }
    if (OnUserInterfaceThread()) return RunLogin(Settings);
    // The dialog and the message boxes belong to the user-interface thread: the login runs
    // there while this thread waits for it.
    std::string token;
    sync::Synchronize(this, [&] { token = RunLogin(Settings); });
    return token;
}

std::string TOAuth2Authentication::RunLogin(const TOAuth2LoginSettings& Settings) {
    std::unique_lock guard(FLock);
    const auto timeout = FLoginTimeout;
    const auto deadline = Clock::now() + timeout;
    if (!FAccessToken.empty()) return FAccessToken;
    if (FLoginRunning) {
        WaitForOutcome(guard, deadline, false);
        return TokenOrRaise();
    }
    FLoginRunning = true;
    FBreakLogin = false;  // a waiter that comes now waits for this login's outcome
    guard.unlock();

    // However the login ends, callers waiting for it are told.
    struct TLoginEnd {
        TOAuth2Authentication& Self;
        std::unique_lock<std::mutex>& Guard;
        ~TLoginEnd() {
            if (!Guard.owns_lock()) Guard.lock();
            Self.FLoginRunning = false;
            Guard.unlock();
            Self.FChanged.notify_all();
        }
    } loginEnd{*this, guard};

    try {
        Start(Settings);
    } catch (const platform::Exception& error) {
        Log().Error(error.what());
        ui::UI().MessageDlg(error.what(), ui::TMsgDlgType::mtError, ui::mbOK);
        throw platform::Exception(LoginFailedText);
    }

    guard.lock();
    const bool outcomeKnown = !FAccessToken.empty() || FBreakLogin;
    ui::TModalMessage* dialog = FLoginDialog.get();
    guard.unlock();
    const ui::TModalResult pressed = outcomeKnown ? ui::mrNone : dialog->ShowModal();

    guard.lock();
    if (pressed == ui::mrCancel && FAccessToken.empty()) {
        FBreakLogin = true;
        Log().Info("The OAuth2 login was cancelled in the login dialog");
    }
    WaitForOutcome(guard, deadline, true);
    const bool gotToken = !FAccessToken.empty();
    const bool timedOut = !gotToken && !FBreakLogin;
    guard.unlock();
    if (timedOut)
        Log().Error("No answer from the identity provider within " +
                    std::to_string(timeout.count() / 1000) + " seconds");
    // An abandoned login must not keep listening for the browser.
    if (!gotToken) FOAuth2Client->Stop();
    // The error box of the failed login is shown before the caller learns of the failure.
    if (sync::HasMainThread()) sync::CheckSynchronize();

    guard.lock();
    return TokenOrRaise();
}

void TOAuth2Authentication::Start(const TOAuth2LoginSettings& Settings) {
    auto& client = *FOAuth2Client;
    client.AuthorizationServerOptions.AuthURL = Settings.AuthURL;
    client.AuthorizationServerOptions.TokenURL = Settings.TokenURL;
    client.AuthorizationServerOptions.Scope = ScopeEntries(Settings.Scope);
    client.LocalServerOptions.IP = Settings.IP;
    client.LocalServerOptions.RedirectURL = Settings.RedirectURL;
    client.LocalServerOptions.Port = Settings.Port;
    client.LocalServerOptions.SSL = Settings.SSL;
    if (Settings.SSL) client.LocalServerOptions.SSLOptions.Port = Settings.Port;
    client.OAuth2Options.GrantType = SelectGrantType(Settings.GrantType);
    client.OAuth2Options.ClientId = Settings.ClientId;
    client.OAuth2Options.ClientSecret = Settings.Secret;
    client.OAuth2Options.Username.clear();
    client.OAuth2Options.Password.clear();
    client.TokenRequest.Proxy = Settings.Proxy;
    {
        std::lock_guard guard(FLock);
        FBreakLogin = false;
        FGrantType = client.OAuth2Options.GrantType;
    }
    client.Stop();
    FIsStarted = true;
    // Made before the component starts, so an outcome that arrives at once still closes it.
    auto dialog = ui::UI().CreateModalMessage(LoginDialogText, ui::TMsgDlgType::mtInformation,
                                              ui::mbOK | ui::mbCancel);
    {
        std::lock_guard guard(FLock);
        FLoginDialog = std::move(dialog);
    }
    client.Start();
}

// Waits until a token is held, an error has ended the login, the deadline has passed, or
// (for a caller that waits for another's login) that login has ended. On the user-interface thread
// it keeps running the calls handed over to it, so the component's error boxes and other threads'
// hand-overs are not held up.
void TOAuth2Authentication::WaitForOutcome(std::unique_lock<std::mutex>& guard,
                                           Clock::time_point deadline, bool runner) {
    const auto done = [&] {
        return !FAccessToken.empty() || FBreakLogin || (!runner && !FLoginRunning);
    };
    const bool pump = sync::HasMainThread() && sync::IsMainThread();
    while (!done() && Clock::now() < deadline) {
        if (pump) {
            guard.unlock();
            sync::CheckSynchronize();
            guard.lock();
            if (done()) break;
        }
        FChanged.wait_until(guard, std::min(deadline, Clock::now() + PumpInterval));
    }
}

std::string TOAuth2Authentication::TokenOrRaise() {
    if (FAccessToken.empty()) throw platform::Exception(LoginFailedText);
    return FAccessToken;
}

void TOAuth2Authentication::StoreTokens(const oauth2::TAccessTokenEvent& Event) {
    {
        std::lock_guard guard(FLock);
        FAccessToken = Event.AccessToken;
        FRefreshToken = Event.RefreshToken;
    }
    FChanged.notify_all();
}

void TOAuth2Authentication::CloseLoginDialog() {
    std::lock_guard guard(FLock);
    if (FLoginDialog) FLoginDialog->Close();
}

void TOAuth2Authentication::OAuth2AfterAccessToken(const oauth2::TAccessTokenEvent& Event) {
    // The tokens themselves never reach the log.
    Log().Info("Received access token with scope \"" + Event.Scope + "\" which will expire in " +
               Event.ExpiresIn + " seconds");
    if (Event.RefreshToken.empty()) ReportMissingRefreshToken();
    StoreTokens(Event);
    CloseLoginDialog();
}

void TOAuth2Authentication::OAuth2AfterRefreshToken(const oauth2::TAccessTokenEvent& Event) {
    Log().Info("Received refresh token which will expire in " + Event.ExpiresIn + " seconds");
    if (Event.RefreshToken.empty()) ReportMissingRefreshToken();
    StoreTokens(Event);
}

void TOAuth2Authentication::ReportMissingRefreshToken() {
    oauth2::TOAuth2GrantType grant;
    {
        std::lock_guard guard(FLock);
        grant = FGrantType;
    }
    // The client-credentials grant issues no refresh token (RFC 6749, 4.4.3): nothing is amiss.
    if (grant == oauth2::TOAuth2GrantType::auth2ClientCredentials)
        Log().Info(ClientCredentialsWithoutRefreshTokenText);
    else
        LogError(NoRefreshTokenText, "", "", "");
}

void TOAuth2Authentication::OAuth2ErrorAccessToken(const oauth2::TErrorEvent& Event) {
    LoginError(Event);
}

void TOAuth2Authentication::OAuth2ErrorAuthorizeCode(const oauth2::TErrorEvent& Event) {
    LoginError(Event);
}

void TOAuth2Authentication::OAuth2ErrorRefreshToken(const oauth2::TErrorEvent& Event) {
    LoginError(Event);
}

void TOAuth2Authentication::LoginError(const oauth2::TErrorEvent& Event) {
    CloseLoginDialog();
    // The box is handed over before the wait ends, so it is up before the caller goes on.
    LogError(Event.Error, Event.ErrorDescription, Event.ErrorURI, Event.RawParams);
    {
        std::lock_guard guard(FLock);
        FBreakLogin = true;
    }
    FChanged.notify_all();
}

void TOAuth2Authentication::OAuth2HTTPResponse(int& Code, std::string& Text) {
    Log().Info("HTTP status code " + std::to_string(Code) + ": " + Text);
}

void TOAuth2Authentication::LogError(const std::string& Error, const std::string& Error_Description,
                                     const std::string& Error_URI,
                                     const std::string& /*RawParams*/) {
    // The raw answer may hold tokens: it is neither logged nor shown. The provider's address
    // is shown as every address in a log record is, without credentials or secret values.
    const std::string text =
        Error + "; " + Error_Description + "; " + platform::http::RedactUrl(Error_URI);
    Log().Error(text);
    const auto show = [text] { ui::UI().MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK); };
    if (sync::HasMainThread())
        sync::Queue(this, show);
    else
        show();
}

}  // namespace zelvanto
