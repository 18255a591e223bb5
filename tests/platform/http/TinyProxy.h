// Debian's tinyproxy on a loopback port, started for one test and stopped after.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace zelvanto::testing {

class TinyProxy {
  public:
    struct Credential {
        std::string UserName;
        std::string Password;
    };

    // Writes the configuration into `folder` and starts the proxy; with a credential the
    // proxy demands it (BasicAuth). Raises std::runtime_error when it does not come up.
    TinyProxy(const std::filesystem::path& folder, std::optional<Credential> credential);
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:port"
    std::string Url() const;
    // "http://user:password@127.0.0.1:port"
    std::string UrlWithCredential() const;

  private:
    void WaitUntilListening();
    void Stop();

    std::optional<Credential> FCredential;
    int FPort = 0;
    pid_t FProcess = -1;
};

}  // namespace zelvanto::testing
