// Test fixtures of the OAuth2 tests: the identity provider (oauth2-mock-server run by node
// on loopback) and a stand-in for the system web browser that follows redirects.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace zelvanto::testing {

class IdentityProvider {
  public:
    // Starts the provider with the options of tests/oauth2-provider/start.mjs.
    explicit IdentityProvider(const std::vector<std::string>& options = {});
    ~IdentityProvider();
    IdentityProvider(const IdentityProvider&) = delete;
    IdentityProvider& operator=(const IdentityProvider&) = delete;

    int Port() const { return FPort; }
    std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    std::string AuthURL() const { return BaseURL() + "/authorize"; }
    std::string TokenURL() const { return BaseURL() + "/token"; }
    // The authorization and token requests the provider has received, in order.
    nlohmann::json Requests() const;
    // Those of one endpoint ("authorize" or "token").
    std::vector<nlohmann::json> RequestsTo(const std::string& endpoint) const;

  private:
    void Shutdown();

    pid_t FPid = -1;
    int FStdin = -1;
    int FPort = 0;
};

struct BrowserVisit {
    std::string StartURL;
    std::string FinalURL;
    long Status = 0;  // of the last answer; 0 when the request failed
    std::string Body;
};

// Follows an authorization request's redirects, each visit on its own thread as a real
// browser does its work beside the add-in. Accepts the listener's self-signed certificate.
class TestBrowser {
  public:
    ~TestBrowser();
    void Open(const std::string& url);
    // Waits for every visit begun so far and answers them.
    std::vector<BrowserVisit> WaitForVisits();
    std::vector<std::string> OpenedURLs() const;

  private:
    mutable std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::vector<BrowserVisit> FVisits;
    std::vector<std::string> FOpened;
};

// Whether another socket, one that asks to share the port (SO_REUSEADDR and SO_REUSEPORT),
// could bind and listen on 127.0.0.1:`port` now.
bool PortCanBeShared(int port);

// A raw TCP connection to a loopback port, for connections that misbehave.
class LoopbackConnection {
  public:
    explicit LoopbackConnection(int port);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    bool Connected() const { return FSocket >= 0; }
    // False once the peer has closed the connection (or it failed).
    bool Send(const std::string& bytes);
    // Waits up to `seconds` for the peer to close the connection; true when it did.
    bool ClosedByPeerWithin(int seconds);

  private:
    int FSocket = -1;
};

// One visit, synchronously.
BrowserVisit Visit(const std::string& url, bool followRedirects = true);
// A loopback port that was free a moment ago.
int FreeLoopbackPort();
// The value of query parameter `name` in `url` (decoded), or empty.
std::string QueryValue(const std::string& url, const std::string& name);

}  // namespace zelvanto::testing
