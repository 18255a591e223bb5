/*
 * Runs one OAuth2 login at a time. Start copies the public options and handlers into a TRun and
 * starts its worker thread. For client credentials it then posts a token request; otherwise it
 * starts a local redirect listener and opens the browser at the authorization URL. OnRedirect
 * checks the one-time state and posts the code exchange, or the error, to the worker, which makes
 * every token request, raises the handlers and plans renewals. TRun's Lock guards the state,
 * redirect address, verifier and refresh token shared by these threads.
 */
#include "platform/oauth2/OAuth2Client.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/oauth2/OAuth2Exception.h"
#include "platform/oauth2/Pkce.h"
#include "platform/oauth2/RedirectListener.h"
#include "platform/oauth2/SelfSignedCertificate.h"

// Declared for posix_spawnp, which hands the process environment on to xdg-open.
extern char** environ;

namespace zelvanto::platform::oauth2 {

namespace {

using Clock = std::chrono::steady_clock;

// One thread that runs posted tasks in the order of their due times: the token requests
// and the renewal timer of one run.
class TTaskThread {
  public:
    TTaskThread() : FThread([this] { Loop(); }) {}
    ~TTaskThread() { Shutdown(); }
    // Ends the thread after the task it is running; later posts are dropped.
    void Shutdown() {
        {
            std::lock_guard guard(FLock);
            FStopping = true;
        }
        FWake.notify_all();
        // joinable makes the destructor's second call harmless after an explicit Shutdown.
        if (FThread.joinable()) FThread.join();
    }
    TTaskThread(const TTaskThread&) = delete;
    TTaskThread& operator=(const TTaskThread&) = delete;

    // A zero delay makes the task due at once. Tasks with equal due times run in posting order,
    // because a multimap keeps equal keys in the order they were inserted. Tasks posted after
    // Shutdown are stored but never run.
    void Post(std::function<void()> task, std::chrono::milliseconds delay = {}) {
        {
            std::lock_guard guard(FLock);
            FTasks.emplace(Clock::now() + delay, std::move(task));
        }
        FWake.notify_all();
    }
    // Lets Stop refuse to destroy the run from a handler on this thread, where the join would wait
    // on itself.
    bool IsCurrent() const { return std::this_thread::get_id() == FThread.get_id(); }

  private:
    // Sleeps until a post arrives or the earliest due time comes. Each wake re-checks FStopping
    // and the front of the queue, so spurious wakes and newly posted earlier tasks are both
    // handled. The lock is released while a task runs, so that the task can Post.
    void Loop() {
        std::unique_lock guard(FLock);
        while (!FStopping) {
            if (FTasks.empty()) {
                FWake.wait(guard);
                continue;
            }
            const auto due = FTasks.begin()->first;
            if (Clock::now() < due) {
                FWake.wait_until(guard, due);
                continue;
            }
            auto task = std::move(FTasks.begin()->second);
            FTasks.erase(FTasks.begin());
            guard.unlock();
            try {
                task();
            } catch (...) {
                // An event handler's failure must not end the component's thread.
            }
            guard.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::multimap<Clock::time_point, std::function<void()>> FTasks;
    bool FStopping = false;
    std::thread FThread;  // last: starts once the members above exist
};

// The handlers of one run, copied at Start so that later assignments do not race with it.
struct THandlers {
    std::function<void(const TAccessTokenEvent&)> AfterAccessToken, AfterRefreshToken;
    std::function<void(const TErrorEvent&)> ErrorAccessToken, ErrorAuthorizeCode, ErrorRefreshToken;
    std::function<void(int&, std::string&)> HTTPResponse;
};

TAccessTokenEvent ToEvent(const TokenAnswer& answer) {
    return {answer.AccessToken,  answer.TokenType, answer.ExpiresIn,
            answer.RefreshToken, answer.Scope,     answer.RawParams};
}

TErrorEvent ToEvent(const ErrorAnswer& failure) {
    return {failure.Error, failure.ErrorDescription, failure.ErrorURI, failure.RawParams};
}

// An unassigned handler is skipped, so its event is dropped.
template <typename Handler, typename Data>
void Raise(const Handler& handler, const Data& data) {
    if (handler) handler(data);
}

// Renew before the token expires: a minute early for long lifetimes, halfway for short ones.
std::chrono::milliseconds RenewalDelay(long long lifetimeSeconds) {
    // Examples: a lifetime of 3600 s renews after 3540 s, and one of 100 s renews after 50000 ms.
    if (lifetimeSeconds > 120) return std::chrono::seconds(lifetimeSeconds - 60);
    return std::chrono::milliseconds(lifetimeSeconds * 500);
}

// Empty entries are skipped: {"openid", "", "email"} gives "openid email".
std::string JoinScope(const std::vector<std::string>& scope) {
    std::string joined;
    for (const auto& entry : scope) {
        if (entry.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += entry;
    }
    return joined;
}

// Each caller here passes a fixed sentence.
std::string Page(const std::string& message) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Zelvanto login</title></head>"
           "<body><p>" +
           message + "</p></body></html>";
}

}  // namespace

// The worker and listener callbacks reach the run through this, so the run must outlive both
// threads, which its destructor ensures.
struct TOAuth2Client::TRun {
    TAuthorizationServerOptions Server;
    TLocalServerOptions Local;
    TOAuth2Options Options;
    TokenRequestOptions Request;
    THandlers Handlers;

    mutable std::mutex Lock;
    std::string State;  // empty once a code or an error has been taken
    std::string CodeVerifier;
    std::string Redirect;
    std::string RefreshToken;
    int BoundPort = 0;
    std::string CertificatePem;

    std::unique_ptr<TTaskThread> Worker;
    std::unique_ptr<TRedirectListener> Listener;  // posts to the worker: ends before it

    ~TRun() {
        // The listener ends first because its callback posts to Worker.
        Listener.reset();
        // Joined before the pointer is cleared: a running task still posts through it.
        if (Worker) Worker->Shutdown();
        Worker.reset();
    }

    // Empty options are left out, so a client without a secret sends no client_secret.
    FormFields ClientFields() const {
        FormFields fields;
        if (!Options.ClientId.empty()) fields.emplace_back("client_id", Options.ClientId);
        if (!Options.ClientSecret.empty())
            fields.emplace_back("client_secret", Options.ClientSecret);
        return fields;
    }

    // Runs on the worker; renewal false sends a failure to ErrorAccessToken.
    void RequestClientCredentials() {
        FormFields fields{{"grant_type", "client_credentials"}};
        const std::string scope = JoinScope(Server.Scope);
        if (!scope.empty()) fields.emplace_back("scope", scope);
        for (auto& field : ClientFields()) fields.push_back(std::move(field));
        Deliver(RequestToken(Server.TokenURL, fields, Request), false);
    }

    // Redirect and CodeVerifier are read under Lock because they were written on Start's thread.
    // The verifier is set, and so sent, only for the PKCE grant.
    void ExchangeCode(const std::string& code) {
        FormFields fields{{"grant_type", "authorization_code"}, {"code", code}};
        std::string verifier;
        {
            std::lock_guard guard(Lock);
            fields.emplace_back("redirect_uri", Redirect);
            verifier = CodeVerifier;
        }
        if (!verifier.empty()) fields.emplace_back("code_verifier", verifier);
        for (auto& field : ClientFields()) fields.push_back(std::move(field));
        Deliver(RequestToken(Server.TokenURL, fields, Request), false);
    }

    // Sends the latest refresh token, which Deliver may have replaced with a rotated one.
    void Renew() {
        std::string refreshToken;
        {
            std::lock_guard guard(Lock);
            refreshToken = RefreshToken;
        }
        FormFields fields{{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
        for (auto& field : ClientFields()) fields.push_back(std::move(field));
        Deliver(RequestToken(Server.TokenURL, fields, Request), true);
    }

    // Raises the event of a token answer and plans the next renewal.
    void Deliver(const TokenResult& result, bool renewal) {
        // A failure raises the error event and plans no renewal, so renewals stop after a refresh
        // fails.
        if (!result.Token) {
            Raise(renewal ? Handlers.ErrorRefreshToken : Handlers.ErrorAccessToken,
                  ToEvent(result.Failure));
            return;
        }
        const TokenAnswer& answer = *result.Token;
        bool canRenew = false;
        {
            std::lock_guard guard(Lock);
            // A provider that does not rotate refresh tokens leaves the last one valid.
            if (!answer.RefreshToken.empty()) RefreshToken = answer.RefreshToken;
            // Renewal needs a refresh token, new or kept, and a positive lifetime.
            canRenew = !RefreshToken.empty() && answer.ExpiresInSeconds > 0;
        }
        Raise(renewal ? Handlers.AfterRefreshToken : Handlers.AfterAccessToken, ToEvent(answer));
        // The task captures this, which stays valid because TRun's destructor joins the worker
        // before its members go.
        if (canRenew) Worker->Post([this] { Renew(); }, RenewalDelay(answer.ExpiresInSeconds));
    }

    TListenerAnswer Answer(int code, std::string text, const std::string& message) {
        // The HTTPResponse handler may change the status code and reason text before they go into
        // the answer.
        if (Handlers.HTTPResponse) Handlers.HTTPResponse(code, text);
        TListenerAnswer answer;
        answer.Code = code;
        answer.Reason = text;
        answer.Body = Page(message);
        return answer;
    }

    // The browser's redirect: takes a code or an error only with this run's state. Once one is
    // taken the listener closes: nothing more reaches this login, and the port is free again.
    TListenerAnswer OnRedirect(const TListenerRequest& request) {
        const TQueryParameters query(request.Query());
        const bool hasCode = query.Has("code");
        const bool hasError = query.Has("error");
        // Any other request gets a bare 404 and leaves the state and the listener untouched.
        if (request.Method != "GET" || (!hasCode && !hasError)) {
            TListenerAnswer notFound;
            notFound.Code = 404;
            notFound.Reason = "Not Found";
            return notFound;
        }
        // A missing or wrong state gets a 400 page but keeps the listener open and the state
        // unchanged, so the real redirect can still arrive.
        if (!TakeState(query.Value("state")))
            return Answer(400, "Bad Request",
                          "This answer does not belong to the running login and was refused.");
        TListenerAnswer answer;
        if (hasError) {
            TErrorEvent error{query.Value("error"), query.Value("error_description"),
                              query.Value("error_uri"), request.Query()};
            answer = Answer(200, "OK", "The login failed. You may close this window.");
            // The error and the code are copied into the task. The worker does the exchange, so
            // the browser gets its page without waiting for the token request.
            Worker->Post([this, error] { Raise(Handlers.ErrorAuthorizeCode, error); });
        } else {
            const std::string code = query.Value("code");
            answer = Answer(200, "OK", "The login is complete. You may close this window.");
            Worker->Post([this, code] { ExchangeCode(code); });
        }
        answer.CloseListener = true;
        return answer;
    }

    // One answer per login: once it is taken, a replay is refused.
    bool TakeState(const std::string& received) {
        // The comparison and the clearing happen under one lock, so two racing redirects with the
        // right state cannot both be taken. An empty State refuses everything.
        std::lock_guard guard(Lock);
        if (State.empty() || received != State) return false;
        State.clear();
        return true;
    }

    void StartListener() {
        const bool ssl = Local.SSL;
        const std::string ip = Local.IP.empty() ? "127.0.0.1" : Local.IP;
        // The SSL listener takes its port from SSLOptions, not from Local.Port.
        const int port = ssl ? Local.SSLOptions.Port : Local.Port;
        std::unique_ptr<SelfSignedCertificate> certificate;
        if (ssl) {
            certificate = std::make_unique<SelfSignedCertificate>(ip);
            CertificatePem = certificate->CertificatePem();
        }
        Listener = std::make_unique<TRedirectListener>(
            ip, port, certificate.get(),
            [this](const TListenerRequest& request) { return OnRedirect(request); });
        BoundPort = Listener->Port();
        std::lock_guard guard(Lock);
        Redirect = Local.RedirectURL.empty() ? std::string(ssl ? "https" : "http") + "://" + ip +
                                                   ":" + std::to_string(BoundPort) + "/"
                                             : Local.RedirectURL;
    }

    std::string AuthorizationRequest() const {
        FormFields query{
            {"response_type", "code"}, {"client_id", Options.ClientId}, {"redirect_uri", Redirect}};
        const std::string scope = JoinScope(Server.Scope);
        if (!scope.empty()) query.emplace_back("scope", scope);
        query.emplace_back("state", State);
        if (!CodeVerifier.empty()) {
            query.emplace_back("code_challenge", PkceChallengeS256(CodeVerifier));
            query.emplace_back("code_challenge_method", "S256");
        }
        const char separator = Server.AuthURL.find('?') == std::string::npos ? '?' : '&';
        return Server.AuthURL + separator + EncodeForm(query);
    }
};

TOAuth2Client::TOAuth2Client() = default;

TOAuth2Client::~TOAuth2Client() {
    // Ends any run without Stop's check for a call from the worker's own thread.
    FRun.reset();
}

// Any earlier run ends first, and the address checks throw before any thread starts. The
// authorization URL is not checked for client credentials, since that grant never opens a browser.
void TOAuth2Client::Start() {
    Stop();
    // Nothing is sent, and no browser opened, to an address that would carry it in clear.
    RequireSecureProviderAddress(AuthorizationServerOptions.TokenURL, "token");
    if (OAuth2Options.GrantType != TOAuth2GrantType::auth2ClientCredentials)
        RequireSecureProviderAddress(AuthorizationServerOptions.AuthURL, "authorization");
    auto run = std::make_unique<TRun>();
    run->Server = AuthorizationServerOptions;
    run->Local = LocalServerOptions;
    run->Options = OAuth2Options;
    run->Request = TokenRequest;
    // The handlers are copied, so assigning them during a run affects only the next Start.
    run->Handlers = {OnAfterAccessToken,   OnAfterRefreshToken, OnErrorAccessToken,
                     OnErrorAuthorizeCode, OnErrorRefreshToken, OnHTTPResponse};
    run->Worker = std::make_unique<TTaskThread>();
    if (run->Options.GrantType == TOAuth2GrantType::auth2ClientCredentials) {
        // The raw pointer stays valid for the task because FRun owns the run, and destroying the
        // run joins the worker first.
        TRun* started = run.get();
        FRun = std::move(run);
        started->Worker->Post([started] { started->RequestClientCredentials(); });
        return;
    }
    // A fresh state for each run ties the redirect to this login.
    run->State = RandomUrlSafeText(32);
    if (run->Options.GrantType == TOAuth2GrantType::auth2CodePKCE)
        run->CodeVerifier = MakePkcePair().Verifier;
    // The listener starts before the URL is built, because the default redirect address needs the
    // bound port.
    run->StartListener();
    const std::string url = run->AuthorizationRequest();
    // FRun is set before the browser opens, so if xdg-open cannot be launched the exception leaves
    // the listener running until Stop.
    FRun = std::move(run);
    if (OpenBrowser)
        OpenBrowser(url);
    else
        OpenInSystemBrowser(url);
}

void TOAuth2Client::Stop() {
    // Destroying the run from one of its handlers would make the worker join itself, so this
    // throws and the run keeps going.
    if (FRun && FRun->Worker && FRun->Worker->IsCurrent())
        throw OAuth2Exception("The OAuth2 client cannot be stopped from its own event handler");
    FRun.reset();
}

int TOAuth2Client::ListenerPort() const {
    // 0 while no run exists, and also during a client-credentials run, which has no listener.
    return FRun ? FRun->BoundPort : 0;
}

std::string TOAuth2Client::RedirectURI() const {
    if (!FRun) return {};
    // Read under Lock, matching the write in StartListener.
    std::lock_guard guard(FRun->Lock);
    return FRun->Redirect;
}

std::string TOAuth2Client::ListenerCertificatePem() const {
    return FRun ? FRun->CertificatePem : std::string();
}

void OpenInSystemBrowser(const std::string& url) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for xdg-open. Only a failure to spawn throws; xdg-open's own exit
    // status is never checked.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw OAuth2Exception(
            "The web browser cannot be opened for the login (xdg-open is missing)");
    // xdg-open hands the URL to the browser and ends soon; reap it off this thread.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace zelvanto::platform::oauth2
