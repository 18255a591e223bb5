#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zelvanto::testing {

namespace {

int BoundLoopbackSocket() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

int ListeningSocket(int backlog, bool smallReceiveBuffer) {
    const int fd = BoundLoopbackSocket();
    if (smallReceiveBuffer) {
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    listen(fd, backlog);
    return fd;
}

// Whether `fd` has something to read within 20 ms.
bool Readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, 20) > 0;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

int UnusedLoopbackPort() {
    const int fd = BoundLoopbackSocket();
    const int port = PortOf(fd);
    close(fd);
    return port;
}

BackloggedPeer::BackloggedPeer() : FListener(BoundLoopbackSocket()) {
    listen(FListener, 0);
    FPort = PortOf(FListener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(FPort));
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        FFillers.push_back(fd);
    }
    // give the handshakes of the fillers time to take the backlog's places
    poll(nullptr, 0, 200);
}

BackloggedPeer::~BackloggedPeer() {
    for (const int fd : FFillers) close(fd);
    close(FListener);
}

ScriptedPeer::ScriptedPeer(Script script)
    : FScript(std::move(script)), FListener(ListeningSocket(8, true)) {
    FPort = PortOf(FListener);
    FThread = std::thread([this] { AcceptLoop(); });
}

ScriptedPeer::~ScriptedPeer() {
    FStopping = true;
    FThread.join();
    close(FListener);
}

void ScriptedPeer::AcceptLoop() {
    while (!FStopping) {
        if (!Readable(FListener)) continue;
        const int fd = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        FScript(fd, FStopping);
        close(fd);
    }
}

SilentPeer::SilentPeer()
    : ScriptedPeer([](int, const std::atomic<bool>& stopping) {
          while (!stopping) poll(nullptr, 0, 20);
      }) {}

std::string ReadRequestHead(int connection, const std::atomic<bool>& stopping) {
    std::string head;
    while (!stopping && !head.ends_with("\r\n\r\n")) {
        if (!Readable(connection)) continue;
        char byte = 0;
        if (recv(connection, &byte, 1, 0) != 1) break;
        head += byte;
    }
    return head;
}

void DropBytes(int connection, std::size_t count, const std::atomic<bool>& stopping) {
    ReadPaced(connection, count, 0, stopping);
}

void ReadPaced(int connection, std::size_t count, int ms, const std::atomic<bool>& stopping,
               std::string* kept) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto dueAfter = [&](std::size_t read) {
        return start + std::chrono::milliseconds(ms) * static_cast<double>(read) /
                           static_cast<double>(count);
    };
    char buffer[65536];
    std::size_t read = 0;
    while (read < count && !stopping) {
        if (Clock::now() < dueAfter(read)) {
            poll(nullptr, 0, 1);
            continue;
        }
        if (!Readable(connection)) continue;
        const ssize_t n = recv(connection, buffer, std::min(count - read, sizeof buffer), 0);
        if (n <= 0) return;
        if (kept) kept->append(buffer, static_cast<std::size_t>(n));
        read += static_cast<std::size_t>(n);
    }
}

bool SendAll(int connection, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void PauseUnlessStopping(int ms, const std::atomic<bool>& stopping) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 10);
}

}  // namespace zelvanto::testing
