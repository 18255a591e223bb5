#include "platform/oauth2/OAuth2Client.h"

#include <spawn.h>
#include <sys/wait.h>

#include <httplib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/oauth2/OAuth2Exception.h"
#include "platform/oauth2/Pkce.h"
#include "platform/oauth2/SelfSignedCertificate.h"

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
        if (FThread.joinable()) FThread.join();
    }
    TTaskThread(const TTaskThread&) = delete;
    TTaskThread& operator=(const TTaskThread&) = delete;

    void Post(std::function<void()> task, std::chrono::milliseconds delay = {}) {
        {
            std::lock_guard guard(FLock);
            FTasks.emplace(Clock::now() + delay, std::move(task));
        }
        FWake.notify_all();
    }
    bool IsCurrent() const { return std::this_thread::get_id() == FThread.get_id(); }

  private:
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

template <typename Handler, typename Data>
void Raise(const Handler& handler, const Data& data) {
    if (handler) handler(data);
}

// Renew before the token expires: a minute early for long lifetimes, halfway for short ones.
std::chrono::milliseconds RenewalDelay(long long lifetimeSeconds) {
    if (lifetimeSeconds > 120) return std::chrono::seconds(lifetimeSeconds - 60);
    return std::chrono::milliseconds(lifetimeSeconds * 500);
}

std::string JoinScope(const std::vector<std::string>& scope) {
    std::string joined;
    for (const auto& entry : scope) {
        if (entry.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += entry;
    }
    return joined;
}

std::string QueryOf(const std::string& target) {
    const auto question = target.find('?');
    return question == std::string::npos ? std::string() : target.substr(question + 1);
}

std::string Page(const std::string& message) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Zelvanto login</title></head>"
           "<body><p>" +
           message + "</p></body></html>";
}

}  // namespace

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

    std::unique_ptr<httplib::Server> Listener;
    std::thread ListenerThread;
    std::atomic<bool> ListenerEnded{false};
    std::atomic<bool> ListenerClosed{false};
    std::unique_ptr<TTaskThread> Worker;  // destroyed before the listener's members above

    ~TRun() {
        CloseListener();
        if (ListenerThread.joinable()) ListenerThread.join();
        // Joined before the pointer is cleared: a running task still posts through it.
        if (Worker) Worker->Shutdown();
        Worker.reset();
    }

    FormFields ClientFields() const {
        FormFields fields;
        if (!Options.ClientId.empty()) fields.emplace_back("client_id", Options.ClientId);
        if (!Options.ClientSecret.empty())
            fields.emplace_back("client_secret", Options.ClientSecret);
        return fields;
    }

    void RequestClientCredentials() {
        FormFields fields{{"grant_type", "client_credentials"}};
        const std::string scope = JoinScope(Server.Scope);
        if (!scope.empty()) fields.emplace_back("scope", scope);
        for (auto& field : ClientFields()) fields.push_back(std::move(field));
        Deliver(RequestToken(Server.TokenURL, fields, Request), false);
    }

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
            canRenew = !RefreshToken.empty() && answer.ExpiresInSeconds > 0;
        }
        Raise(renewal ? Handlers.AfterRefreshToken : Handlers.AfterAccessToken, ToEvent(answer));
        if (canRenew) Worker->Post([this] { Renew(); }, RenewalDelay(answer.ExpiresInSeconds));
    }

    void Answer(httplib::Response& response, int code, std::string text,
                const std::string& message) {
        if (Handlers.HTTPResponse) Handlers.HTTPResponse(code, text);
        response.status = code;
        response.reason = text;
        response.set_content(Page(message), "text/html; charset=utf-8");
    }

    // The browser's redirect: takes a code or an error only with this run's state.
    void OnRedirect(const httplib::Request& request, httplib::Response& response) {
        const bool hasCode = request.has_param("code");
        const bool hasError = request.has_param("error");
        if (!hasCode && !hasError) {
            response.status = 404;
            return;
        }
        if (!TakeState(request.get_param_value("state"))) {
            Answer(response, 400, "Bad Request",
                   "This answer does not belong to the running login and was refused.");
            return;
        }
        if (hasError) {
            TErrorEvent error{request.get_param_value("error"),
                              request.get_param_value("error_description"),
                              request.get_param_value("error_uri"), QueryOf(request.target)};
            Answer(response, 200, "OK", "The login failed. You may close this window.");
            Worker->Post([this, error] { Raise(Handlers.ErrorAuthorizeCode, error); });
            return;
        }
        const std::string code = request.get_param_value("code");
        Answer(response, 200, "OK", "The login is complete. You may close this window.");
        Worker->Post([this, code] { ExchangeCode(code); });
    }

    // One answer per login: once it is taken, the state is gone (a replay is refused) and the
    // port is given back, so nothing more reaches this login and another may listen there.
    bool TakeState(const std::string& received) {
        {
            std::lock_guard guard(Lock);
            if (State.empty() || received != State) return false;
            State.clear();
        }
        CloseListener();
        return true;
    }

    // Stops accepting connections (the answer being written still goes out). Once only.
    void CloseListener() {
        if (Listener && !ListenerClosed.exchange(true)) Listener->stop();
    }

    void StartListener() {
        const bool ssl = Local.SSL;
        const std::string ip = Local.IP.empty() ? "127.0.0.1" : Local.IP;
        const int port = ssl ? Local.SSLOptions.Port : Local.Port;
        if (ssl) {
            const SelfSignedCertificate certificate(ip);
            CertificatePem = certificate.CertificatePem();
            Listener = std::make_unique<httplib::SSLServer>(certificate.Certificate(),
                                                            certificate.PrivateKey());
        } else {
            Listener = std::make_unique<httplib::Server>();
        }
        if (!Listener->is_valid()) throw OAuth2Exception("The login listener's TLS set-up failed");
        Listener->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            OnRedirect(request, response);
        });
        // The port is this listener's alone: no SO_REUSEPORT (the library's default), which
        // would let another process bind the same port and take the callbacks. SO_REUSEADDR
        // only lets a new login bind over connections of an earlier one that are closing.
        Listener->set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        const int bound = port == 0 ? Listener->bind_to_any_port(ip)
                                    : (Listener->bind_to_port(ip, port) ? port : -1);
        if (bound <= 0)
            throw OAuth2Exception("The login listener cannot listen on " + ip + " port " +
                                  std::to_string(port) + "; choose another port in the settings");
        BoundPort = bound;
        Redirect = Local.RedirectURL.empty() ? std::string(ssl ? "https" : "http") + "://" + ip +
                                                   ":" + std::to_string(bound) + "/"
                                             : Local.RedirectURL;
        ListenerThread = std::thread([this] {
            Listener->listen_after_bind();
            ListenerEnded = true;
        });
        // stop() only reaches a listener that is running: wait until it runs.
        while (!Listener->is_running() && !ListenerEnded) std::this_thread::yield();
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
    FRun.reset();
}

void TOAuth2Client::Start() {
    Stop();
    auto run = std::make_unique<TRun>();
    run->Server = AuthorizationServerOptions;
    run->Local = LocalServerOptions;
    run->Options = OAuth2Options;
    run->Request = TokenRequest;
    run->Handlers = {OnAfterAccessToken,   OnAfterRefreshToken, OnErrorAccessToken,
                     OnErrorAuthorizeCode, OnErrorRefreshToken, OnHTTPResponse};
    run->Worker = std::make_unique<TTaskThread>();
    if (run->Options.GrantType == TOAuth2GrantType::auth2ClientCredentials) {
        TRun* started = run.get();
        FRun = std::move(run);
        started->Worker->Post([started] { started->RequestClientCredentials(); });
        return;
    }
    run->State = RandomUrlSafeText(32);
    if (run->Options.GrantType == TOAuth2GrantType::auth2CodePKCE)
        run->CodeVerifier = MakePkcePair().Verifier;
    run->StartListener();
    const std::string url = run->AuthorizationRequest();
    FRun = std::move(run);
    if (OpenBrowser)
        OpenBrowser(url);
    else
        OpenInSystemBrowser(url);
}

void TOAuth2Client::Stop() {
    if (FRun && FRun->Worker && FRun->Worker->IsCurrent())
        throw OAuth2Exception("The OAuth2 client cannot be stopped from its own event handler");
    FRun.reset();
}

int TOAuth2Client::ListenerPort() const {
    return FRun ? FRun->BoundPort : 0;
}

std::string TOAuth2Client::RedirectURI() const {
    if (!FRun) return {};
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
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw OAuth2Exception(
            "The web browser cannot be opened for the login (xdg-open is missing)");
    // xdg-open hands the URL to the browser and ends soon; reap it off this thread.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace zelvanto::platform::oauth2
