/*
 * Serves the login redirect from one thread that polls an eventfd, the listening socket and every
 * open connection. Each connection moves through a TLS handshake (only when a certificate is
 * given), reading a request head, writing the handler's answer, and lingering until the peer
 * closes. Every phase has a deadline, after which the loop drops the connection. TQueryParameters
 * and TListenerRequest::Query let the handler read the redirect's parameters. The destructor wakes
 * the loop through the eventfd and joins its thread; an answer with CloseListener closes the
 * listening socket, after which the loop ends by itself once its last connection is gone.
 */
#include "platform/oauth2/RedirectListener.h"

#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <string_view>
#include <thread>

#include "platform/http/Url.h"
#include "platform/oauth2/OAuth2Exception.h"

namespace zelvanto::platform::oauth2 {

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection may take to read its answer and close after it.
constexpr std::chrono::seconds AnswerTimeLimit{5};
constexpr std::chrono::seconds LingerTimeLimit{2};

// A file descriptor, closed with the object.
class TDescriptor {
  public:
    TDescriptor() = default;
    // Takes ownership of `fd`; -1 stands for no descriptor, as after a move or Reset.
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor() { Reset(); }
    TDescriptor(TDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    // Closes the descriptor held so far before taking the other's, so assigning a new socket to a
    // connection releases the old one.
    TDescriptor& operator=(TDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;

    int Get() const { return FFd; }
    void Reset() {
        if (FFd >= 0) close(FFd);
        FFd = -1;
    }

  private:
    int FFd = -1;
};

struct TSslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct TSslContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using TSsl = std::unique_ptr<SSL, TSslDeleter>;
using TSslContext = std::unique_ptr<SSL_CTX, TSslContextDeleter>;

// Every accepted TLS connection gets its SSL object from this context, so the certificate and key
// are loaded once; a key that does not match the certificate fails here.
TSslContext MakeContext(const SelfSignedCertificate& certificate) {
    TSslContext context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate(context.get(), certificate.Certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), certificate.PrivateKey()) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1)
        throw OAuth2Exception("The login listener's TLS set-up failed");
    // With partial writes, SSL_write may report fewer bytes than asked, and Write adds them to
    // Sent. A moving write buffer lets a retried write pass a different pointer from the call that
    // had to wait.
    SSL_CTX_set_mode(context.get(),
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

// The port is this listener's alone: SO_REUSEADDR lets a new login bind over connections of an
// earlier one that are still closing, and on Linux never lets a second socket listen on a port
// in use; without SO_REUSEPORT no other process can share it.
TDescriptor BindExclusively(const std::string& ip, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Each address the IP text resolves to is tried in order, and the first that binds and listens
    // wins. An empty descriptor (-1) reports that none did.
    if (getaddrinfo(ip.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);
    for (const addrinfo* address = found; address; address = address->ai_next) {
        TDescriptor fd(socket(address->ai_family,
                              address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              address->ai_protocol));
        if (fd.Get() < 0) continue;
        const int yes = 1;
        setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A v6 socket then takes only v6 connections, so it does not also claim the v4 port.
        if (address->ai_family == AF_INET6)
            setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        // Only bind and listen failures move on to the next address; the backlog is 16 pending
        // connections.
        if (bind(fd.Get(), address->ai_addr, address->ai_addrlen) == 0 && listen(fd.Get(), 16) == 0)
            return fd;
    }
    return {};
}

// The port the kernel actually gave, which differs from the one asked for when that was 0; returns
// 0 when it cannot be read.
int BoundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// A header value as it may go on the wire: no line breaks.
std::string HeaderText(std::string text) {
    // For example, a reason "OK\r\nX: y" goes out as "OKX: y", so handler text cannot add header
    // lines.
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

std::string FormatAnswer(const TListenerAnswer& answer) {
    // Each connection answers once and closes, hence Connection: close; Content-Length counts the
    // body's bytes so the browser knows where the answer ends.
    return "HTTP/1.1 " + std::to_string(answer.Code) + " " + HeaderText(answer.Reason) +
           "\r\nContent-Type: " + HeaderText(answer.ContentType) +
           "\r\nContent-Length: " + std::to_string(answer.Body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + answer.Body;
}

// The request line of a whole request head: method, target and an HTTP/1 version.
bool ParseRequestLine(const std::string& head, TListenerRequest& request) {
    // Only the first line of the head matters; "GET /cb?code=x HTTP/1.1" gives Method "GET" and
    // Target "/cb?code=x".
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto first = line.find(' ');
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are accepted. With a doubled space, as in "GET  / HTTP/1.1", the target
    // between them is empty and the line is refused below.
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
        return false;
    request.Method = line.substr(0, first);
    request.Target = line.substr(first + 1, second - first - 1);
    return !request.Method.empty() && !request.Target.empty() &&
           line.compare(second + 1, 7, "HTTP/1.") == 0;
}

// Plain connections start at Reading and TLS ones at Handshake; each phase leads to the next or to
// Done.
enum class TPhase { Handshake, Reading, Writing, Lingering };

struct TConnection {
    TDescriptor Socket;
    TSsl Tls;
    TPhase Phase = TPhase::Reading;
    Clock::time_point Deadline;
    // What poll waits for on this socket; a TLS read may need writability and a TLS write may need
    // readability.
    short Events = POLLIN;
    // Bytes received so far, kept until a blank line ends the head.
    std::string Input;
    std::string Output;
    // How many bytes of Output have already been handed to the socket or to TLS.
    std::size_t Sent = 0;
    bool Done = false;  // to be closed
};

// One non-blocking read or write, plain or through TLS: the bytes moved; -1 when the connection
// must wait (Events says for what); 0 when it has ended or failed.
long Transfer(TConnection& connection, bool write, char* data, std::size_t size) {
    // MSG_NOSIGNAL keeps a write to a closed plain socket from raising SIGPIPE; EINTR counts as a
    // wait, so the next poll retries.
    if (!connection.Tls) {
        const ssize_t n = write ? send(connection.Socket.Get(), data, size, MSG_NOSIGNAL)
                                : recv(connection.Socket.Get(), data, size, 0);
        if (n > 0) return n;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            connection.Events = write ? POLLOUT : POLLIN;
            return -1;
        }
        return 0;
    }
    // Cleared so that SSL_get_error judges only this call's errors.
    ERR_clear_error();
    // SSL_read and SSL_write take an int length, so at most 1 MiB moves per call.
    const int length = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    const int n = write ? SSL_write(connection.Tls.get(), data, length)
                        : SSL_read(connection.Tls.get(), data, length);
    if (n > 0) return n;
    switch (SSL_get_error(connection.Tls.get(), n)) {
        // TLS can need the direction opposite to the call's own, so Events follows what OpenSSL
        // asks for, not whether this is a read or a write.
        case SSL_ERROR_WANT_READ:
            connection.Events = POLLIN;
            return -1;
        case SSL_ERROR_WANT_WRITE:
            connection.Events = POLLOUT;
            return -1;
        default:
            return 0;
    }
}

}  // namespace

struct TRedirectListener::TLoop {
    // Set to -1 by CloseListening; the loop then serves only the open connections and returns when
    // none remain.
    TDescriptor Listening;
    TDescriptor Wake;
    TSslContext Context;
    THandler Handler;
    int Port = 0;
    // Kept oldest first, so eviction under load pops the front.
    std::deque<std::unique_ptr<TConnection>> Connections;  // oldest first
    std::thread Thread;

    void Run() {
        // A peer that goes away while TLS writes to it must not end the process: the signal
        // stays blocked on this thread and the write fails with EPIPE instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // The loop also ends on a wake from the destructor or on a poll failure.
        while (Listening.Get() >= 0 || !Connections.empty()) {
            // Slot 0 is always the wake descriptor and slot 1 the listening socket while it is
            // open. The connections follow from index `first`, in the same order as `polled`.
            std::vector<pollfd> watched{{Wake.Get(), POLLIN, 0}};
            if (Listening.Get() >= 0) watched.push_back({Listening.Get(), POLLIN, 0});
            const std::size_t first = watched.size();
            std::vector<TConnection*> polled;
            for (const auto& connection : Connections) {
                watched.push_back({connection->Socket.Get(), connection->Events, 0});
                polled.push_back(connection.get());
            }
            // The timeout from TimeoutMs wakes the loop for deadlines even when no socket is
            // ready. On EINTR every revents stays 0, so only the sweep runs.
            if (poll(watched.data(), watched.size(), TimeoutMs()) < 0 && errno != EINTR) return;
            if (watched[0].revents != 0) return;  // asked to stop
            for (std::size_t i = 0; i < polled.size(); ++i)
                if (watched[first + i].revents != 0 && !polled[i]->Done) Step(*polled[i]);
            const bool acceptable = first > 1 && (watched[1].revents & POLLIN) != 0;
            // Sweeping before accepting frees the slots of finished connections, so Accept evicts
            // fewer live ones. The listening check below is needed because an answer in this pass
            // may have closed the socket.
            DropFinishedAndExpired();
            if (acceptable && Listening.Get() >= 0) Accept();
        }
    }

    // Until the nearest deadline; no limit without connections.
    int TimeoutMs() const {
        if (Connections.empty()) return -1;
        Clock::time_point nearest = Connections.front()->Deadline;
        for (const auto& connection : Connections)
            nearest = std::min(nearest, connection->Deadline);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now()).count();
        // One millisecond is added to the truncated time left, so poll wakes after the deadline
        // rather than just before it: 1.4 ms left gives 1, then 2. A passed deadline gives 0, so
        // the sweep runs at once; the wait is at most one minute.
        return static_cast<int>(std::clamp<long long>(left + 1, 0, 60'000));
    }

    void DropFinishedAndExpired() {
        const Clock::time_point now = Clock::now();
        // Erasing destroys the connection, and its members go in reverse order, so the SSL object
        // is freed before its socket closes.
        std::erase_if(Connections, [now](const std::unique_ptr<TConnection>& connection) {
            return connection->Done || connection->Deadline <= now;
        });
    }

    void Accept() {
        // The listening socket is non-blocking, so accepting goes on until the backlog is empty,
        // when accept4 fails with EAGAIN.
        while (true) {
            const int fd = accept4(Listening.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                // Out of descriptors: the oldest connection makes room for the next try.
                if ((errno == EMFILE || errno == ENFILE) && !Connections.empty())
                    Connections.pop_front();
                return;
            }
            // Full: the oldest connection makes room, so slow ones cannot shut others out.
            if (Connections.size() >= MaxConnections) Connections.pop_front();
            auto connection = std::make_unique<TConnection>();
            connection->Socket = TDescriptor(fd);
            // This single deadline covers the handshake and the whole request head.
            connection->Deadline = Clock::now() + RequestTimeLimit;
            if (Context) {
                connection->Tls.reset(SSL_new(Context.get()));
                // On failure the new connection is dropped unused, and its descriptor is closed
                // with it.
                if (!connection->Tls || SSL_set_fd(connection->Tls.get(), fd) != 1) continue;
                SSL_set_accept_state(connection->Tls.get());
                connection->Phase = TPhase::Handshake;
            }
            Connections.push_back(std::move(connection));
        }
    }

    void Step(TConnection& connection) {
        switch (connection.Phase) {
            case TPhase::Handshake:
                return Handshake(connection);
            case TPhase::Reading:
                return Read(connection);
            case TPhase::Writing:
                return Write(connection);
            case TPhase::Lingering:
                return Linger(connection);
        }
    }

    void Handshake(TConnection& connection) {
        ERR_clear_error();
        const int result = SSL_do_handshake(connection.Tls.get());
        if (result == 1) {
            connection.Phase = TPhase::Reading;
            // Reads at once, since the first request bytes may already sit in the TLS layer's
            // buffer, where poll on the socket would not report them.
            return Read(connection);
        }
        switch (SSL_get_error(connection.Tls.get(), result)) {
            case SSL_ERROR_WANT_READ:
                connection.Events = POLLIN;
                return;
            case SSL_ERROR_WANT_WRITE:
                connection.Events = POLLOUT;
                return;
            default:
                // Any other handshake error, including a peer that closes, drops the connection.
                connection.Done = true;
        }
    }

    void Read(TConnection& connection) {
        char buffer[4096];
        // Reads until the socket would block, the head is complete, the peer ends, or the head
        // grows past MaxRequestHead.
        while (true) {
            const long n = Transfer(connection, false, buffer, sizeof buffer);
            if (n < 0) return;
            if (n == 0) {
                connection.Done = true;
                return;
            }
            connection.Input.append(buffer, static_cast<std::size_t>(n));
            // Only the head up to the first blank line is passed on; any body after it is ignored.
            if (const auto end = connection.Input.find("\r\n\r\n"); end != std::string::npos)
                return Answer(connection, connection.Input.substr(0, end));
            // Checked after the search, so a head that ends within the last read is still answered
            // even when that read takes Input past 16 KiB.
            if (connection.Input.size() > MaxRequestHead) {
                connection.Done = true;
                return;
            }
        }
    }

    void Answer(TConnection& connection, const std::string& head) {
        TListenerRequest request;
        TListenerAnswer answer;
        // A malformed request line gets a 400 without reaching the handler.
        if (!ParseRequestLine(head, request)) {
            answer.Code = 400;
            answer.Reason = "Bad Request";
        } else {
            try {
                // The handler runs on the loop's thread, so no other connection is served while it
                // runs.
                answer = Handler(request);
            } catch (...) {
                // A throwing handler yields a 500 with an empty body, and the exception stays
                // inside the loop.
                answer = TListenerAnswer{};
                answer.Code = 500;
                answer.Reason = "Internal Server Error";
            }
        }
        connection.Output = FormatAnswer(answer);
        connection.Phase = TPhase::Writing;
        // The answer gets its own deadline, counted from now rather than from the accept.
        connection.Deadline = Clock::now() + AnswerTimeLimit;
        // Closed before writing, so no connection is accepted after the answer that asked for it.
        if (answer.CloseListener) CloseListening(connection);
        // Whatever the first write cannot send waits for POLLOUT.
        Write(connection);
    }

    // No further connection is taken and the other open ones are dropped; `answering` goes on.
    void CloseListening(const TConnection& answering) {
        // Once closed, the socket drops out of the next poll and Accept is no longer called.
        Listening.Reset();
        for (const auto& connection : Connections)
            if (connection.get() != &answering) connection->Done = true;
    }

    void Write(TConnection& connection) {
        // Sent advances by what each call moved, so a partial write resumes where it stopped.
        while (connection.Sent < connection.Output.size()) {
            const long n = Transfer(connection, true, connection.Output.data() + connection.Sent,
                                    connection.Output.size() - connection.Sent);
            if (n < 0) return;
            if (n == 0) {
                connection.Done = true;
                return;
            }
            connection.Sent += static_cast<std::size_t>(n);
        }
        // The answer is out. What the peer still sends is read and dropped until it closes,
        // so that closing never resets the connection before the answer has arrived.
        if (connection.Tls) SSL_shutdown(connection.Tls.get());
        shutdown(connection.Socket.Get(), SHUT_WR);
        connection.Phase = TPhase::Lingering;
        connection.Events = POLLIN;
        // Lingering is capped at LingerTimeLimit, after which the sweep closes the socket anyway.
        connection.Deadline = Clock::now() + LingerTimeLimit;
        Linger(connection);
    }

    void Linger(TConnection& connection) {
        char buffer[4096];
        while (true) {
            // Reads the raw socket even under TLS, since these bytes are dropped undecoded.
            const ssize_t n = recv(connection.Socket.Get(), buffer, sizeof buffer, 0);
            if (n > 0) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
            // End of stream or error: the peer has closed, so the connection can go.
            connection.Done = true;
            return;
        }
    }
};

TQueryParameters::TQueryParameters(const std::string& query) {
    std::size_t start = 0;
    while (start < query.size()) {
        // Splits at each '&' or at the end. "a=1&b=x%20y&c" gives ("a","1"), ("b","x y") and
        // ("c",""), and repeated names are all kept in order.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair(query.data() + start, end - start);
        // Empty pieces, as in "a=1&&b=2", are skipped.
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            // Split only at the first '=', so a value may itself contain '='; a name with no '='
            // gets an empty value.
            FParameters.emplace_back(http::PercentDecode(pair.substr(0, equals), true),
                                     equals == std::string_view::npos
                                         ? std::string()
                                         : http::PercentDecode(pair.substr(equals + 1), true));
        }
        // After the last piece this steps past the end, which ends the loop.
        start = end + 1;
    }
}

bool TQueryParameters::Has(const std::string& name) const {
    return std::any_of(FParameters.begin(), FParameters.end(),
                       [&](const auto& parameter) { return parameter.first == name; });
}

// Returns empty text both for a missing name and for an empty value; Has tells the two apart.
std::string TQueryParameters::Value(const std::string& name) const {
    for (const auto& [key, value] : FParameters)
        if (key == name) return value;
    return {};
}

std::string TListenerRequest::Query() const {
    // For example, "/cb?code=x&state=y" gives "code=x&state=y".
    const auto question = Target.find('?');
    return question == std::string::npos ? std::string() : Target.substr(question + 1);
}

TRedirectListener::TRedirectListener(const std::string& ip, int port,
                                     const SelfSignedCertificate* certificate, THandler handler)
    : FLoop(std::make_unique<TLoop>()) {
    // The context is made first, so a bad certificate raises before any port is bound. The thread
    // starts last, so when a step throws, no thread runs and the partly built loop is freed with
    // FLoop.
    FLoop->Handler = std::move(handler);
    if (certificate) FLoop->Context = MakeContext(*certificate);
    FLoop->Listening = BindExclusively(ip, port);
    if (FLoop->Listening.Get() < 0)
        throw OAuth2Exception("The login listener cannot listen on " + ip + " port " +
                              std::to_string(port) + "; choose another port in the settings");
    // Set here before the thread starts and never changed afterwards, so Port() reads it without
    // locking.
    FLoop->Port = BoundPort(FLoop->Listening.Get());
    FLoop->Wake = TDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (FLoop->Wake.Get() < 0) throw OAuth2Exception("The login listener cannot be started");
    // The thread uses the raw loop pointer, which stays valid because the destructor joins before
    // FLoop is freed.
    FLoop->Thread = std::thread([loop = FLoop.get()] { loop->Run(); });
}

TRedirectListener::~TRedirectListener() {
    const std::uint64_t one = 1;
    // Makes slot 0 readable, so Run returns at its next poll. If Run has already ended, the write
    // does nothing further and the join below returns at once.
    if (write(FLoop->Wake.Get(), &one, sizeof one) < 0) {
        // An eventfd write fails only when its counter is full: the loop is woken already.
    }
    // After the join, the loop and every connection are destroyed with FLoop, which closes their
    // sockets.
    if (FLoop->Thread.joinable()) FLoop->Thread.join();
}

int TRedirectListener::Port() const {
    return FLoop->Port;
}

}  // namespace zelvanto::platform::oauth2
