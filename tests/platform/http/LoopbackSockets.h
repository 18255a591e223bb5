// Raw loopback sockets for failure shapes the reference service cannot show:
// a port where nobody listens, a peer that accepts but never reads or answers, and a peer
// that plays a script of its own on each connection.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelvanto::testing {

// A loopback port that was free a moment ago; connecting to it is refused.
int UnusedLoopbackPort();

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

// Listens on an ephemeral loopback port with a small receive buffer (so that a large upload
// stalls soon) and plays `script` on each connection it accepts, one at a time, on its own
// thread. The script should return soon once `stopping` holds; the connection is closed after.
class ScriptedPeer {
  public:
    using Script = std::function<void(int connection, const std::atomic<bool>& stopping)>;
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    int Port() const { return FPort; }

  private:
    void AcceptLoop();

    Script FScript;
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

// Listens on an ephemeral loopback port, accepts a connection and then does nothing: it
// neither reads nor answers, until destroyed (a further connection waits in the backlog).
class SilentPeer : public ScriptedPeer {
  public:
    SilentPeer();
};

// Reads a request's head, up to and with its blank line, one byte at a time so that nothing of
// the body is taken; the text read so far when the peer closes or `stopping` holds.
std::string ReadRequestHead(int connection, const std::atomic<bool>& stopping);
// Reads and drops `count` bytes, or fewer when the peer closes or `stopping` holds.
void DropBytes(int connection, std::size_t count, const std::atomic<bool>& stopping);
// Reads `count` bytes at an even pace over about `ms` milliseconds (a slow reader), or fewer
// when the peer closes or `stopping` holds; appends them to `kept` when given.
void ReadPaced(int connection, std::size_t count, int ms, const std::atomic<bool>& stopping,
               std::string* kept = nullptr);
// Sends all of `text`; false when the peer has gone (never raising SIGPIPE).
bool SendAll(int connection, std::string_view text);
// Waits `ms` milliseconds, in short steps that end early once `stopping` holds.
void PauseUnlessStopping(int ms, const std::atomic<bool>& stopping);

}  // namespace zelvanto::testing
