/*
 * Runs the test identity provider as a node child process and gives the OAuth2 tests small network
 * helpers. The constructor spawns node with the provider script, connects the child's stdin and
 * stdout to pipes, and reads one line announcing the port. The stdin pipe then stays open for the
 * child's life, and Shutdown closes it, sends SIGTERM and reaps the child. Visit makes one libcurl
 * request, TestBrowser runs such visits on threads, and the remaining functions probe loopback
 * ports, open raw connections and read query parameters.
 */
#include "platform/oauth2/IdentityProvider.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace zelvanto::testing {

namespace {

std::filesystem::path ProviderDir() {
    return std::filesystem::path(ZELVANTO_SOURCE_DIR) / "tests" / "oauth2-provider";
}

// Reads one byte at a time so that nothing after the newline is taken from the pipe. Returns what
// it has so far at end of file or on a read error.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// libcurl write callback. It appends each chunk to the std::string given as WRITEDATA and returns
// the full byte count, because a smaller return makes libcurl abort the transfer.
std::size_t Append(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Form decoding: '+' becomes a space and %XY becomes the byte with hex value XY. For example,
// "openid+profile" and "openid%20profile" both give "openid profile".
std::string Decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

IdentityProvider::IdentityProvider(const std::vector<std::string>& options) {
    const auto dir = ProviderDir();
    if (!std::filesystem::exists(dir / "node_modules" / "oauth2-mock-server"))
        throw std::runtime_error(
            "The test identity provider is not installed: run scripts/install-deps");
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these pipe ends out of the child, except where dup2 places them on stdin and
    // stdout; dup2 clears the flag on the new descriptor.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The parent's ends are also closed in the child, so the child sees end of file on stdin once
    // the parent closes FStdin.
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string script = (dir / "start.mjs").string();
    std::vector<std::string> args{"node", script};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp searches PATH for node, and environ passes the test's environment through
    // unchanged.
    const int spawned = posix_spawnp(&FPid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. Otherwise ReadLine would never see end of file if the
    // child exited without writing.
    close(toChild[0]);
    close(fromChild[1]);
    FStdin = toChild[1];
    if (spawned != 0) {
        close(fromChild[0]);
        close(FStdin);
        throw std::runtime_error("node could not be started for the test identity provider");
    }
    // The provider's first line must be "PORT <n>", e.g. "PORT 41234" gives FPort 41234. Any other
    // line, including an empty one from a child that exited, shuts the child down and throws.
    const std::string line = ReadLine(fromChild[0]);
    close(fromChild[0]);
    if (line.rfind("PORT ", 0) != 0) {
        Shutdown();
        throw std::runtime_error("The test identity provider did not start: " + line);
    }
    FPort = std::stoi(line.substr(5));
}

IdentityProvider::~IdentityProvider() {
    Shutdown();
}

// Resets both fields to -1, so a second call closes and signals nothing.
void IdentityProvider::Shutdown() {
    if (FStdin >= 0) close(FStdin);
    FStdin = -1;
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        // waitpid blocks until the child has exited, so no zombie remains and the child is gone
        // before the destructor returns.
        waitpid(FPid, nullptr, 0);
    }
    FPid = -1;
}

nlohmann::json IdentityProvider::Requests() const {
    // Asks the running provider for its request log without following redirects. A failed request
    // leaves an empty body, and json::parse throws on it.
    const BrowserVisit answer = Visit(BaseURL() + "/test/requests", false);
    return nlohmann::json::parse(answer.Body);
}

std::vector<nlohmann::json> IdentityProvider::RequestsTo(const std::string& endpoint) const {
    std::vector<nlohmann::json> found;
    for (const auto& request : Requests())
        if (request.at("endpoint") == endpoint) found.push_back(request);
    return found;
}

BrowserVisit Visit(const std::string& url, bool followRedirects) {
    BrowserVisit visit;
    visit.StartURL = url;
    // The unique_ptr frees the curl handle with curl_easy_cleanup on every return path.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &visit.Body);
    // NOSIGNAL stops libcurl from using signals for its timeouts; TestBrowser runs several visits
    // at once on threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // loopback, whatever the environment says
    // The listener's certificate is made at run time; a user accepts it in the browser.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
    // On any transfer failure Status stays 0 and FinalURL stays empty, and tests read that as
    // nothing listening.
    if (curl_easy_perform(h) == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &visit.Status);
        char* effective = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) visit.FinalURL = effective;
    }
    return visit;
}

TestBrowser::~TestBrowser() {
    WaitForVisits();
}

// Each visit runs on its own thread, so Open returns at once, like a browser launch. The thread
// locks FLock only to store its result.
void TestBrowser::Open(const std::string& url) {
    std::lock_guard guard(FLock);
    FOpened.push_back(url);
    FThreads.emplace_back([this, url] {
        BrowserVisit visit = Visit(url);
        std::lock_guard inner(FLock);
        FVisits.push_back(std::move(visit));
    });
}

// The threads are swapped out under the lock and joined without it, because each thread needs
// FLock to record its visit; joining while holding the lock would deadlock. Visits opened during
// the join are left for the next call.
std::vector<BrowserVisit> TestBrowser::WaitForVisits() {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(FLock);
        threads.swap(FThreads);
    }
    for (auto& thread : threads) thread.join();
    std::lock_guard guard(FLock);
    return FVisits;
}

std::vector<std::string> TestBrowser::OpenedURLs() const {
    std::lock_guard guard(FLock);
    return FOpened;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed before returning, so another process may take the port in between.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("No free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

namespace {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

// Both reuse options are set, so the bind fails only when the existing listener refuses to share.
// Success means another socket could listen on the port beside it.
bool PortCanBeShared(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    const sockaddr_in address = LoopbackAddress(port);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       listen(fd, 1) == 0;
    close(fd);
    return bound;
}

LoopbackConnection::LoopbackConnection(int port)
    : FSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in address = LoopbackAddress(port);
    // A failed connect leaves FSocket at -1, which Connected, Send and ClosedByPeerWithin all
    // treat as no connection.
    if (FSocket >= 0 &&
        connect(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(FSocket);
        FSocket = -1;
    }
}

LoopbackConnection::~LoopbackConnection() {
    if (FSocket >= 0) close(FSocket);
}

bool LoopbackConnection::Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
    // partial send also counts as failure.
    return FSocket >= 0 && send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
}

// Polls for readability until the deadline. Data from the peer is read and discarded, and only a
// recv of 0 or an error counts as closed. The poll timeout is clamped at 0, so an overdue deadline
// gets one last immediate check before returning false.
bool LoopbackConnection::ClosedByPeerWithin(int seconds) {
    if (FSocket < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[512];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{FSocket, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
            if (left.count() <= 0) return false;
            continue;
        }
        // The peer's answer, if any, comes first; then the end of the stream.
        if (recv(FSocket, buffer, sizeof buffer, 0) <= 0) return true;
    }
}

// Walks the text after '?' one &-separated pair at a time. A matching name without '=' gives an
// empty value, and a missing name gives empty too. For example,
// QueryValue("x?a=1&scope=openid+profile", "scope") is "openid profile".
std::string QueryValue(const std::string& url, const std::string& name) {
    const auto question = url.find('?');
    if (question == std::string::npos) return {};
    std::string query = url.substr(question + 1);
    std::size_t start = 0;
    // Using <= lets a trailing empty pair be examined, and clamping end to the size makes the last
    // pair end at the string's end.
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name)
            return eq == std::string::npos ? "" : Decode(pair.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

}  // namespace zelvanto::testing
