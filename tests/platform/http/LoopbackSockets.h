// Raw loopback sockets for failure shapes the reference service cannot show:
// a port where nobody listens, and a peer that accepts but never reads or answers.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace zelvanto::testing {

// A loopback port that was free a moment ago; connecting to it is refused.
int UnusedLoopbackPort();

// Listens on an ephemeral loopback port, accepts connections and then does nothing:
// it neither reads nor answers, until destroyed.
class SilentPeer {
  public:
    SilentPeer();
    ~SilentPeer();
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    int Port() const { return FPort; }

  private:
    void AcceptLoop();

    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::vector<int> FAccepted;
    std::thread FThread;
};

}  // namespace zelvanto::testing
