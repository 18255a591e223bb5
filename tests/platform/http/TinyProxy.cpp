#include "TinyProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LoopbackSockets.h"

extern char** environ;

namespace zelvanto::testing {

namespace {

bool CanConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

TinyProxy::TinyProxy(const std::filesystem::path& folder, std::optional<Credential> credential)
    : FCredential(std::move(credential)), FPort(UnusedLoopbackPort()) {
    std::filesystem::create_directories(folder);
    const auto config = folder / "tinyproxy.conf";
    {
        std::ofstream out(config);
        out << "Port " << FPort << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
            << "Allow 127.0.0.1\nLogLevel Info\n"
            << "LogFile \"" << (folder / "tinyproxy.log").string() << "\"\n"
            << "PidFile \"" << (folder / "tinyproxy.pid").string() << "\"\n";
        if (FCredential)
            out << "BasicAuth " << FCredential->UserName << " " << FCredential->Password << "\n";
    }
    const std::string program = "/usr/bin/tinyproxy";
    const std::string configText = config.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("-d"),
                            const_cast<char*>("-c"), const_cast<char*>(configText.c_str()),
                            nullptr};
    if (posix_spawn(&FProcess, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("tinyproxy could not be started");
    try {
        WaitUntilListening();
    } catch (...) {
        Stop();
        throw;
    }
}

TinyProxy::~TinyProxy() {
    Stop();
}

void TinyProxy::Stop() {
    if (FProcess <= 0) return;
    kill(FProcess, SIGTERM);
    int status = 0;
    waitpid(FProcess, &status, 0);
    FProcess = -1;
}

std::string TinyProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

std::string TinyProxy::UrlWithCredential() const {
    if (!FCredential) return Url();
    return "http://" + FCredential->UserName + ":" + FCredential->Password +
           "@127.0.0.1:" + std::to_string(FPort);
}

void TinyProxy::WaitUntilListening() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (CanConnect(FPort)) return;
        int status = 0;
        if (waitpid(FProcess, &status, WNOHANG) == FProcess) {
            FProcess = -1;
            throw std::runtime_error("tinyproxy ended before it listened");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("tinyproxy did not listen on its port");
}

}  // namespace zelvanto::testing
