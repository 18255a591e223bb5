// HttpTransport over libcurl's easy interface: one easy handle per request.
#include <curl/curl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/http/HttpTransport.h"
#include "platform/http/Url.h"

namespace zelvanto::platform::http {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using MimeBody = std::unique_ptr<curl_mime, MimeDeleter>;
using Clock = std::chrono::steady_clock;

void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Which limit ended a transfer: the wait for the request's bytes to go out, for the answer's
// first or next bytes, or for the whole of an answer read into memory.
enum class TimeoutPhase { Send, Response, WholeAnswer };

// The sockets that libcurl has opened for a transfer's connections and not closed yet, as its
// socket callbacks tell them (CURLINFO_ACTIVESOCKET names one only once the transfer has ended).
// The newest is the one the request goes over: the attempts that lose a race to connect are
// closed, and a redirect's new connection is opened after the one it leaves.
class TransferSockets {
  public:
    void Opened(curl_socket_t socket) { FOpen.push_back(socket); }
    void Closed(curl_socket_t socket) { std::erase(FOpen, socket); }
    curl_socket_t Newest() const { return FOpen.empty() ? CURL_SOCKET_BAD : FOpen.back(); }

  private:
    std::vector<curl_socket_t> FOpen;
};

// What `socket` still holds to send or to have acknowledged by its peer, as the kernel counts
// it; none where it cannot tell.
std::optional<int> UntakenBytes(curl_socket_t socket) {
#ifdef SIOCOUTQ
    int untaken = 0;
    if (socket != CURL_SOCKET_BAD && ioctl(socket, SIOCOUTQ, &untaken) == 0) return untaken;
#endif
    return std::nullopt;
}

// The state of one request while libcurl runs it.
class Transfer {
  public:
    Transfer(const HttpRequest& request, const HttpClientOptions& options)
        : FRequest(request), FOptions(options), FHandle(curl_easy_init()) {
        if (!FHandle)
            throw HttpException(HttpFailure::Other, "The HTTP library could not start a request");
    }

    // The answer; none when the server refused the request's expectation (417), which is then
    // to be sent once more without it.
    std::optional<HttpResponse> Run() {
        CheckFilesReadable();
        Configure();
        const CURLcode code = curl_easy_perform(FHandle.get());
        if (code != CURLE_OK && FExpectationRefused) return std::nullopt;
        if (code != CURLE_OK) Fail(code);
        long status = 0;
        curl_easy_getinfo(FHandle.get(), CURLINFO_RESPONSE_CODE, &status);
        FResponse.StatusCode = static_cast<int>(status);
        char* effective = nullptr;
        curl_easy_getinfo(FHandle.get(), CURLINFO_EFFECTIVE_URL, &effective);
        FResponse.EffectiveUrl = StripUserInfo(effective ? effective : FRequest.Url);
        return std::move(FResponse);
    }

  private:
    template <typename T>
    void Set(CURLoption option, T value) {
        const CURLcode code = curl_easy_setopt(FHandle.get(), option, value);
        if (code != CURLE_OK)
            throw HttpException(
                HttpFailure::InvalidRequest,
                "The request to " + Target() + " cannot be made: " + curl_easy_strerror(code));
    }

    void Configure() {
        Set(CURLOPT_URL, FRequest.Url.c_str());
        Set(CURLOPT_ERRORBUFFER, FError);
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_PROTOCOLS_STR, "http,https");
        Set(CURLOPT_SSL_VERIFYPEER, 1L);
        Set(CURLOPT_SSL_VERIFYHOST, 2L);
        Set(CURLOPT_USERAGENT, FOptions.UserAgent.c_str());
        if (FOptions.AcceptGzip) Set(CURLOPT_ACCEPT_ENCODING, "gzip");
        ConfigureTimeouts();
        ConfigureRedirects();
        ConfigureCredential();
        ConfigureProxy();
        ConfigureMethodAndBody();
        ConfigureHeaders();
        ConfigureCallbacks();
    }

    void ConfigureTimeouts() {
        if (FOptions.ConnectTimeoutMs > 0)
            Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FOptions.ConnectTimeoutMs));
        // The send time-out limits the wait for the body's next bytes to go out or to be taken
        // by the connection's peer, the response time-out the wait for the next bytes either way
        // once the peer has taken it all, and also the whole of an answer read into memory; the
        // progress callback enforces them. A download into a stream may take as long as it needs
        // while it keeps moving.
        Set(CURLOPT_NOPROGRESS, 0L);
        Set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        Set(CURLOPT_XFERINFODATA, this);
        if (FRequest.Sink && FOptions.ResponseTimeoutMs > 0) {
            Set(CURLOPT_LOW_SPEED_LIMIT, MinStreamedBytesPerSecond);
            Set(CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds());
        }
        // An answer that announces more than memory may hold is refused before its body.
        if (!FRequest.Sink)
            Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxAnswerBytesInMemory));
    }

    // The response time-out in whole seconds, the unit of libcurl's low-speed limit.
    long LowSpeedSeconds() const {
        return std::max(1L, (FOptions.ResponseTimeoutMs + 999L) / 1000);
    }

    void ConfigureRedirects() {
        Set(CURLOPT_FOLLOWLOCATION, FOptions.FollowRedirects ? 1L : 0L);
        Set(CURLOPT_MAXREDIRS, 20L);
        Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }

    void ConfigureCredential() {
        if (!FOptions.UserName) return;
        // Basic alone makes libcurl send the credential with the first request.
        Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        Set(CURLOPT_USERNAME, FOptions.UserName->c_str());
        Set(CURLOPT_PASSWORD, FOptions.Password.c_str());
    }

    void ConfigureProxy() {
        // An empty proxy also keeps libcurl from taking one from the environment.
        Set(CURLOPT_PROXY, FOptions.Proxy.Url.c_str());
        if (FOptions.Proxy.Empty()) return;
        // The proxy's answer to a tunnel's CONNECT is no answer to the request itself.
        Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        Set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        Set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        if (FOptions.Proxy.UserName.empty()) return;
        Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        Set(CURLOPT_PROXYUSERNAME, FOptions.Proxy.UserName.c_str());
        Set(CURLOPT_PROXYPASSWORD, FOptions.Proxy.Password.c_str());
    }

    void ConfigureMethodAndBody() {
        if (FRequest.Method == "GET") {
            Set(CURLOPT_HTTPGET, 1L);
        } else if (FRequest.Form) {
            Set(CURLOPT_MIMEPOST, BuildMime());
        } else if (FRequest.Method == "POST") {
            Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(FRequest.Body.size()));
            Set(CURLOPT_POSTFIELDS, FRequest.Body.data());
        } else {
            Set(CURLOPT_CUSTOMREQUEST, FRequest.Method.c_str());
        }
    }

    curl_mime* BuildMime() {
        FMime.reset(curl_mime_init(FHandle.get()));
        for (const auto& part : FRequest.Form->Parts()) {
            curl_mimepart* mimePart = curl_mime_addpart(FMime.get());
            curl_mime_name(mimePart, part.Name.c_str());
            if (part.IsFile())
                curl_mime_filedata(mimePart, part.File.c_str());  // read while sending
            else
                curl_mime_data(mimePart, part.Value.data(), part.Value.size());
            if (!part.ContentType.empty()) curl_mime_type(mimePart, part.ContentType.c_str());
        }
        return FMime.get();
    }

    void AddHeader(const std::string& line) {
        curl_slist* extended = curl_slist_append(FHeaders.get(), line.c_str());
        if (!extended) throw HttpException(HttpFailure::Other, "Out of memory building a request");
        (void)FHeaders.release();
        FHeaders.reset(extended);
    }

    void ConfigureHeaders() {
        for (const auto& header : FOptions.CustomHeaders)
            AddHeader(header.Value.empty() ? header.Name + ";" : header.Name + ": " + header.Value);
        // "Name:" removes a header that libcurl would add on its own.
        AddHeader(FOptions.Expect.empty() ? "Expect:" : "Expect: " + FOptions.Expect);
        if (!FRequest.Form && FRequest.Method == "POST")
            AddHeader(FRequest.ContentType.empty() ? "Content-Type:"
                                                   : "Content-Type: " + FRequest.ContentType);
        Set(CURLOPT_HTTPHEADER, FHeaders.get());
    }

    void ConfigureCallbacks() {
        Set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        Set(CURLOPT_HEADERDATA, this);
        Set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        Set(CURLOPT_WRITEDATA, this);
        Set(CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocketOpened);
        Set(CURLOPT_SOCKOPTDATA, this);
        Set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnSocketClosing);
        Set(CURLOPT_CLOSESOCKETDATA, this);
    }

    static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose) {
        if (purpose == CURLSOCKTYPE_IPCXN) static_cast<Transfer*>(self)->FSockets.Opened(socket);
        return CURL_SOCKOPT_OK;
    }

    static int OnSocketClosing(void* self, curl_socket_t socket) {
        static_cast<Transfer*>(self)->FSockets.Closed(socket);
        return close(socket);
    }

    void CheckFilesReadable() const {
        if (!FRequest.Form) return;
        for (const auto& part : FRequest.Form->Parts()) {
            if (!part.IsFile()) continue;
            std::ifstream probe(part.File, std::ios::binary);
            if (!probe)
                throw HttpException(HttpFailure::LocalFile, "The file \"" + part.File.string() +
                                                                "\" to send to " + Target() +
                                                                " cannot be read");
        }
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        transfer.Touch();
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            transfer.StartStatus(line);
            if (transfer.FExpectationRefused) return 0;  // ends this transfer
        } else if (line.empty()) {
            transfer.EndHeaders();
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            transfer.FResponse.Headers.push_back(
                HttpHeader{std::string(line.substr(0, colon)), std::string(value)});
        }
        return size * count;
    }

    // A status line starts the headers of a new answer (after 100 Continue or a redirect).
    // libcurl goes on sending the body after a final answer below 300, so such an answer leaves
    // the request sending; at 300 and up it stops sending, and the wait for the whole answer
    // begins at its first line. A 417 to a request that asked for an expectation refuses the
    // expectation, not the request: libcurl would send the header it was given again, and again.
    void StartStatus(std::string_view line) {
        FResponse.Headers.clear();
        FResponse.StatusText.clear();
        FStatusCode = 0;
        const auto codeStart = line.find(' ');
        if (codeStart == std::string_view::npos) return;
        const auto textStart = line.find(' ', codeStart + 1);
        const std::string_view code = line.substr(codeStart + 1, textStart - codeStart - 1);
        std::from_chars(code.data(), code.data() + code.size(), FStatusCode);
        if (textStart != std::string_view::npos) FResponse.StatusText = line.substr(textStart + 1);
        FExpectationRefused = FStatusCode == 417 && !FOptions.Expect.empty();
        if (FStatusCode >= 300) StopSending();
    }

    void StopSending() {
        FSendingStopped = true;
        if (!FAnswerStart) FAnswerStart = Clock::now();
    }

    // The answer to a redirect that libcurl follows is a hop: the next request is sent now.
    void EndHeaders() {
        if (FOptions.FollowRedirects && FStatusCode >= 300 && FStatusCode < 400 &&
            FStatusCode != 304 && !FResponse.Header("Location").empty())
            FSendingStopped = false;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        transfer.Touch();
        const std::size_t length = size * count;
        if (!transfer.FRequest.Sink) return transfer.KeepInMemory(data, length) ? length : 0;
        transfer.FRequest.Sink->write(data, static_cast<std::streamsize>(length));
        if (!*transfer.FRequest.Sink) {
            transfer.FSinkFailed = true;
            return 0;
        }
        return length;
    }

    // Bytes arrive here already decoded, so the bound holds for a compressed answer too. The
    // buffer grows in powers of two up to the bound: a refused answer never held more.
    bool KeepInMemory(const char* data, std::size_t length) {
        std::string& body = FResponse.Body;
        if (length > MaxAnswerBytesInMemory - body.size()) {
            FTooLarge = true;
            return false;
        }
        const std::size_t needed = body.size() + length;
        if (needed > body.capacity())
            body.reserve(std::min(std::bit_ceil(needed), MaxAnswerBytesInMemory));
        body.append(data, length);
        return true;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded) {
        return static_cast<Transfer*>(self)->CheckProgress(downloaded, uploadTotal, uploaded);
    }

    int CheckProgress(curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
        if (!Connected()) return 0;  // still connecting: the connect time-out applies
        // The request is sending until its peer has taken it all, whatever answer below 300 has
        // come meanwhile: the send time-out bounds its stalls.
        const std::optional<int> untaken = UntakenWhileSending(uploadTotal, uploaded);
        const bool sending = untaken && !FRequestTaken;
        // The whole answer is awaited from the moment the request has been sent, or from the
        // first line of an answer that stopped the sending; a redirected request is sent anew.
        if (sending)
            FAnswerStart.reset();
        else if (!FAnswerStart)
            FAnswerStart = Clock::now();
        if (WholeAnswerOverdue()) {
            // an answer of which nothing came at all is reported as such
            const bool begun = !FResponse.Headers.empty() || !FResponse.Body.empty();
            FTimeout = begun ? TimeoutPhase::WholeAnswer : TimeoutPhase::Response;
            return 1;  // aborts the transfer
        }
        NoteProgress(downloaded, uploaded, untaken);
        // While the request is sent only its bytes going out or taken count against the send
        // time-out: an answer that trickles in meanwhile must not keep a stalled upload waiting.
        const Clock::time_point since = sending ? *FLastSent : *FActivity;
        const int limit = sending ? FOptions.SendTimeoutMs : FOptions.ResponseTimeoutMs;
        if (limit <= 0) return 0;
        if (Clock::now() - since < std::chrono::milliseconds(limit)) return 0;
        FTimeout = sending ? TimeoutPhase::Send : TimeoutPhase::Response;
        return 1;
    }

    // What the socket still holds of a request with a body while it sends, read once a check. It
    // sends until libcurl has handed the body's last byte to the connection and the connection's
    // peer (the proxy, where one is used) has taken all of it; where the socket cannot tell, until
    // the last byte is handed. None when nothing sends: no body, an answer that stopped it, or the
    // request taken, until a redirect's next hop sends its body anew.
    std::optional<int> UntakenWhileSending(curl_off_t uploadTotal, curl_off_t uploaded) {
        if (FSendingStopped || uploadTotal <= 0) return std::nullopt;
        const bool handed = uploaded >= uploadTotal;
        if (handed && FRequestTaken) return std::nullopt;
        const int untaken = UntakenBytes(FSockets.Newest()).value_or(0);
        FRequestTaken = handed && untaken == 0;
        return untaken;
    }

    // Moves the clocks on: the send clock for the body's bytes gone out or taken by the peer,
    // the activity clock for those and the answer's bytes come in; both start at the first
    // check once connected.
    void NoteProgress(curl_off_t downloaded, curl_off_t uploaded, std::optional<int> untaken) {
        const bool taken = untaken && *untaken < FUntaken;
        const bool sent = !FLastSent || uploaded != FUploaded || taken;
        if (sent) FLastSent = Clock::now();
        if (sent || !FActivity || downloaded != FDownloaded) Touch();
        FUploaded = uploaded;
        FDownloaded = downloaded;
        if (untaken) FUntaken = *untaken;
    }

    bool Connected() const {
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(FHandle.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        return pretransfer != 0;
    }

    // An answer read into memory must be complete within the response time-out, counted from
    // the moment the request was sent, however its bytes trickle in.
    bool WholeAnswerOverdue() const {
        if (FRequest.Sink || !FAnswerStart || FOptions.ResponseTimeoutMs <= 0) return false;
        return Clock::now() - *FAnswerStart >=
               std::chrono::milliseconds(FOptions.ResponseTimeoutMs);
    }

    void Touch() { FActivity = Clock::now(); }

    std::string Target() const {
        std::string target = "\"" + RedactUrl(FRequest.Url) + "\"";
        if (!FOptions.Proxy.Empty()) target += " using proxy \"" + FOptions.Proxy.Url + "\"";
        return target;
    }

    std::string Detail(CURLcode code) const {
        return FError[0] != '\0' ? std::string(FError) : std::string(curl_easy_strerror(code));
    }

    [[noreturn]] void Fail(CURLcode code) const {
        switch (code) {
            case CURLE_ABORTED_BY_CALLBACK:
                if (FTimeout == TimeoutPhase::Send)
                    throw HttpException(HttpFailure::TimedOut,
                                        "Sending the request to " + Target() + " timed out after " +
                                            std::to_string(FOptions.SendTimeoutMs) + " ms");
                if (FTimeout == TimeoutPhase::WholeAnswer)
                    throw HttpException(HttpFailure::TimedOut,
                                        "The answer from " + Target() +
                                            " was not complete within " +
                                            std::to_string(FOptions.ResponseTimeoutMs) + " ms");
                throw HttpException(HttpFailure::TimedOut,
                                    "No answer from " + Target() + " within " +
                                        std::to_string(FOptions.ResponseTimeoutMs) + " ms");
            case CURLE_OPERATION_TIMEDOUT:
                // once connected, only the low-speed limit of a download ends a transfer so
                if (Connected())
                    throw HttpException(HttpFailure::TimedOut,
                                        "The answer from " + Target() + " brought fewer than " +
                                            std::to_string(MinStreamedBytesPerSecond) +
                                            " bytes a second for " +
                                            std::to_string(LowSpeedSeconds()) + " s");
                throw HttpException(HttpFailure::TimedOut,
                                    "Connecting to " + Target() + " timed out after " +
                                        std::to_string(FOptions.ConnectTimeoutMs) + " ms");
            case CURLE_FILESIZE_EXCEEDED:
                TooLarge();
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
                throw HttpException(HttpFailure::ConnectFailed,
                                    "Could not connect to " + Target() + ": " + Detail(code));
            case CURLE_PARTIAL_FILE:
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR:
            case CURLE_SEND_ERROR:
                throw HttpException(
                    HttpFailure::ConnectionDropped,
                    "The connection to " + Target() +
                        " was closed before the answer was complete: " + Detail(code));
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_ISSUER_ERROR:
                throw HttpException(HttpFailure::Tls, "The secure connection to " + Target() +
                                                          " failed: " + Detail(code));
            case CURLE_WRITE_ERROR:
                if (FTooLarge) TooLarge();
                if (FSinkFailed)
                    throw HttpException(HttpFailure::LocalFile,
                                        "The answer from " + Target() + " could not be written");
                break;
            case CURLE_READ_ERROR:
                throw HttpException(HttpFailure::LocalFile,
                                    "A file to send to " + Target() + " could not be read");
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                throw HttpException(HttpFailure::InvalidRequest,
                                    "The address " + Target() + " cannot be used: " + Detail(code));
            default:
                break;
        }
        throw HttpException(HttpFailure::Other,
                            "The request to " + Target() + " failed: " + Detail(code));
    }

    [[noreturn]] void TooLarge() const {
        throw HttpException(HttpFailure::AnswerTooLarge,
                            "The answer from " + Target() + " is larger than " +
                                std::to_string(MaxAnswerBytesInMemory >> 20) +
                                " MB, the most an answer read into memory may hold");
    }

    const HttpRequest& FRequest;
    const HttpClientOptions& FOptions;
    TransferSockets FSockets;  // outlives the handle, whose cleanup closes sockets through it
    EasyHandle FHandle;
    HeaderList FHeaders;
    MimeBody FMime;
    HttpResponse FResponse;
    char FError[CURL_ERROR_SIZE] = {};
    std::optional<Clock::time_point> FActivity;  // the last bytes either way
    std::optional<Clock::time_point> FLastSent;  // the body's last bytes gone out or taken
    curl_off_t FDownloaded = 0;
    curl_off_t FUploaded = 0;
    int FUntaken = 0;  // what the socket held of the request at the last check that read it
    std::optional<Clock::time_point> FAnswerStart;  // when the request had been sent
    int FStatusCode = 0;                            // of the answer whose headers come
    bool FSendingStopped = false;      // an answer of 300 or more came: libcurl sends no more
    bool FRequestTaken = false;        // the peer has taken the whole request: it is sent
    bool FExpectationRefused = false;  // 417 to the "Expect" header
    std::optional<TimeoutPhase> FTimeout;
    bool FSinkFailed = false;
    bool FTooLarge = false;
};

class CurlTransport : public HttpTransport {
  public:
    HttpResponse Perform(const HttpRequest& request, const HttpClientOptions& options) override {
        InitLibraryOnce();
        if (auto answer = Transfer(request, options).Run()) return std::move(*answer);
        // The server refused the expectation: once more without it, the body read anew from
        // its start; a 417 to that is the server's answer.
        HttpClientOptions withoutExpect = options;
        withoutExpect.Expect.clear();
        return std::move(*Transfer(request, withoutExpect).Run());
    }
};

}  // namespace

std::unique_ptr<HttpTransport> MakeCurlTransport() {
    return std::make_unique<CurlTransport>();
}

}  // namespace zelvanto::platform::http
