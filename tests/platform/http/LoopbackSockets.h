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

// Listens with a full backlog and never accepts: a new connection attempt gets no answer,
// so a client's connect time-out runs out.
class BackloggedPeer {
  public:
    BackloggedPeer();
    ~BackloggedPeer();
    BackloggedPeer(const BackloggedPeer&) = delete;
    BackloggedPeer& operator=(const BackloggedPeer&) = delete;
    int Port() const { return FPort; }

  private:
    int FListener = -1;
    int FPort = 0;
    std::vector<int> FFillers;
};

}  // namespace zelvanto::testing
