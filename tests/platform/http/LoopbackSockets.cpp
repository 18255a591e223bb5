#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

SilentPeer::SilentPeer() : FListener(BoundLoopbackSocket()) {
    // a small receive buffer makes a large upload stall soon
    const int small = 4096;
    setsockopt(FListener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    listen(FListener, 8);
    FPort = PortOf(FListener);
    FThread = std::thread([this] { AcceptLoop(); });
}

SilentPeer::~SilentPeer() {
    FStopping = true;
    FThread.join();
    for (const int fd : FAccepted) close(fd);
    close(FListener);
}

void SilentPeer::AcceptLoop() {
    while (!FStopping) {
        pollfd waiting{FListener, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int fd = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) FAccepted.push_back(fd);
    }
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

}  // namespace zelvanto::testing
