// An HTTP service on loopback that answers the add-in's requests as a scenario says,
// and logs every request. Runs on a thread of its own until stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "RequestLog.h"
#include "Scenario.h"

namespace refservice {

class ReferenceService {
  public:
    explicit ReferenceService(Scenario scenario = Scenario::Default());
    ~ReferenceService();
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    // Binds `host` (port 0: an ephemeral port) and starts serving; returns the port.
    // Raises std::runtime_error when the port cannot be bound.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    // Serve HTTPS with this certificate and key (PEM files) from the next Start on.
    void UseTls(const std::string& certificateFile, const std::string& keyFile);
    // Ends held requests, stops serving and waits for the server thread.
    void Stop();
    // Lets the requests that a fault holds until released go on, and every later one of
    // them until the next Start.
    void ReleaseHeldRequests();

    int Port() const;
    // "http://host:port/" (or "https://..."; an IPv6 host in brackets): what the add-in stores
    // as its base URL.
    std::string BaseUrl() const;
    // BaseUrl + the scenario's path post-fix.
    std::string ServiceUrl() const;

    void SetScenario(Scenario scenario);
    Scenario CurrentScenario() const;
    // Changes the scenario in place, in one step.
    void ChangeScenario(const std::function<void(Scenario&)>& change);
    RequestLog& Log();

  private:
    class Impl;
    std::unique_ptr<Impl> FImpl;
};

}  // namespace refservice
