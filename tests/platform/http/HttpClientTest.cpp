// The HTTP client against the reference service over loopback.
#include "platform/http/HttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "ConfigDocument.h"
#include "LoopbackSockets.h"
#include "ReferenceService.h"
#include "TinyProxy.h"
#include "platform/http/FileDownload.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zelvanto::testing::IsolatedEnvironment;

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override { Service.Start(); }

    std::string ConfigUrl() const { return Service.ServiceUrl() + "config"; }

    HttpClient AuthorizedClient() {
        HttpClient client;
        client.SetCredentials("user", "secret");
        return client;
    }

    refservice::LoggedRequest OnlyRequest() {
        const auto requests = Service.Log().Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? refservice::LoggedRequest{} : requests.front();
    }

    void SetFault(const std::string& endpoint, refservice::Fault fault) {
        auto scenario = Service.CurrentScenario();
        scenario.Faults[endpoint] = fault;
        Service.SetScenario(scenario);
    }

    refservice::ReferenceService Service;
};

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::filesystem::path WriteFile(const std::string& name, const std::string& content) {
    const auto path = IsolatedEnvironment::TempDir() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

using zelvanto::testing::ReadWholeFile;

HttpException CaughtFrom(const std::function<void()>& request) {
    try {
        request();
    } catch (const HttpException& error) {
        return error;
    }
    ADD_FAILURE() << "no HttpException was raised";
    return HttpException(HttpFailure::Other, "");
}

TEST_F(HttpClientTest, BasicCredentialGoesWithTheFirstRequest) {
    auto client = AuthorizedClient();
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusText, "OK");
    // one request only: no challenge round trip
    EXPECT_EQ(OnlyRequest().Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(HttpClientTest, BearerTokenReplacesTheBasicCredential) {
    auto client = AuthorizedClient();
    client.SetBearerToken("token-1");
    EXPECT_EQ(client.Get(ConfigUrl()).StatusCode, 200);
    const auto authorizations = OnlyRequest().Headers.count("Authorization");
    EXPECT_EQ(authorizations, 1u);
    EXPECT_EQ(OnlyRequest().Header("Authorization"), "Bearer token-1");
}

TEST_F(HttpClientTest, WrongCredentialGivesTheStatusNotAnException) {
    HttpClient client;
    client.SetCredentials("user", "wrong");
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 401);
    EXPECT_EQ(response.StatusText, "Unauthorized");
}

TEST_F(HttpClientTest, CustomHeadersGoOutInOrderAndReplaceBySameName) {
    auto client = AuthorizedClient();
    client.SetCustomHeader("OS-Version", "Linux 6");
    client.SetCustomHeader("EA-Version", "16.1");
    client.SetCustomHeader("AddIn-Version", "1.0.0.0");
    client.SetCustomHeader("os-version", "Linux 7");
    client.Get(ConfigUrl());
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Header("OS-Version"), "Linux 7");
    EXPECT_EQ(request.Header("EA-Version"), "16.1");
    EXPECT_EQ(request.Header("AddIn-Version"), "1.0.0.0");
    ASSERT_EQ(client.Options().CustomHeaders.size(), 3u);
    EXPECT_EQ(client.Options().CustomHeaders[0].Name, "OS-Version");
}

TEST_F(HttpClientTest, UserAgentIsTheDefaultUnlessSet) {
    auto client = AuthorizedClient();
    client.Get(ConfigUrl());
    client.SetUserAgent("Other/2.0");
    client.Get(ConfigUrl());
    const auto requests = Service.Log().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), HttpClient::DefaultUserAgent);
    EXPECT_EQ(requests[1].Header("User-Agent"), "Other/2.0");
}

TEST_F(HttpClientTest, ServiceErrorStatusComesBackWithItsText) {
    SetFault("config", refservice::Fault{.Status = 500});
    auto client = AuthorizedClient();
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 500);
    EXPECT_EQ(response.StatusText, "Internal Server Error");
    EXPECT_THAT(response.Body, HasSubstr("<error>"));
}

TEST_F(HttpClientTest, GzipIsAskedForAndDecoded) {
    auto client = AuthorizedClient();
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(OnlyRequest().Header("Accept-Encoding"), "gzip");
    EXPECT_EQ(response.Header("Content-Encoding"), "gzip");
    const auto scenario = Service.CurrentScenario();
    EXPECT_EQ(response.Body, refservice::ConfigDocument(scenario).Render());
}

TEST_F(HttpClientTest, WithoutGzipTheAnswerIsPlain) {
    auto client = AuthorizedClient();
    client.SetAcceptGzip(false);
    const auto response = client.Get(ConfigUrl());
    EXPECT_FALSE(OnlyRequest().HasHeader("Accept-Encoding"));
    EXPECT_EQ(response.Header("Content-Encoding"), "");
    EXPECT_THAT(response.Body, HasSubstr("<config>"));
}

TEST_F(HttpClientTest, ResponseTimeOutEndsAnAnswerThatNeverComes) {
    SetFault("config", refservice::Fault{.NeverAnswer = true});
    auto client = AuthorizedClient();
    client.SetResponseTimeout(300);
    const auto error = CaughtFrom([&] { client.Get(ConfigUrl()); });
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_THAT(error.Message(), HasSubstr("No answer from \"" + ConfigUrl() + "\" within 300 ms"));
}

// A request without a body is sent at once: the server's thinking counts against the response
// time-out only.
TEST_F(HttpClientTest, ARequestWithoutBodyMayAwaitItsAnswerLongerThanTheSendTimeOut) {
    SetFault("*", refservice::Fault{.DelayMs = 1000});
    auto client = AuthorizedClient();
    client.SetSendTimeout(200);
    client.SetResponseTimeout(10000);
    EXPECT_EQ(client.Get(ConfigUrl()).StatusCode, 200);
    EXPECT_EQ(client.Post(Service.ServiceUrl() + "delete-user?userId=user").StatusCode, 200);
}

TEST_F(HttpClientTest, SlowAnswerWithinTheTimeOutArrives) {
    SetFault("config", refservice::Fault{.DelayMs = 300});
    auto client = AuthorizedClient();
    client.SetResponseTimeout(5000);
    EXPECT_EQ(client.Get(ConfigUrl()).StatusCode, 200);
}

// Seconds since `start`, for bounds far from what the peer would take.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(HttpClientTest, AnAnswerReadIntoMemoryEndsWithinTheResponseTimeOutAsAWhole) {
    // one byte every 100 ms: the whole configuration would take about a minute
    SetFault("config", refservice::Fault{.DribbleMs = 100, .DribbleBytes = 1});
    auto client = AuthorizedClient();
    client.SetAcceptGzip(false);
    client.SetResponseTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    const auto error = CaughtFrom([&] { client.Get(ConfigUrl()); });
    EXPECT_LT(SecondsSince(start), 15.0);
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_THAT(error.Message(), HasSubstr("The answer from \"" + ConfigUrl() +
                                           "\" was not complete within 300 ms"));
}

TEST_F(HttpClientTest, ADownloadIntoAStreamOutlastsTheResponseTimeOutWhileItMoves) {
    // about forty pieces 50 ms apart: far longer in total than the time-out
    SetFault("config", refservice::Fault{.DribbleMs = 50});
    auto client = AuthorizedClient();
    client.SetAcceptGzip(false);
    client.SetResponseTimeout(300);
    std::ostringstream into;
    const auto response = client.Get(ConfigUrl(), into);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(into.str(), refservice::ConfigDocument(Service.CurrentScenario()).Render());
}

TEST_F(HttpClientTest, ADownloadThatCrawlsEndsAtTheLowSpeedLimit) {
    // four bytes a second, each gap far shorter than the time-out: about two minutes in all
    SetFault("config", refservice::Fault{.DribbleMs = 250, .DribbleBytes = 1});
    auto client = AuthorizedClient();
    client.SetAcceptGzip(false);
    client.SetResponseTimeout(1000);
    std::ostringstream into;
    const auto start = std::chrono::steady_clock::now();
    const auto error = CaughtFrom([&] { client.Get(ConfigUrl(), into); });
    EXPECT_LT(SecondsSince(start), 30.0);
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_THAT(error.Message(), HasSubstr("The answer from \"" + ConfigUrl() +
                                           "\" brought fewer than 10 bytes a second for 1 s"));
}

// An answer read into memory of a given decoded size, plain or gzip-compressed.
struct AnswerSizeCase {
    const char* name;
    std::size_t bytes;
    bool gzip;
    bool accepted;
};

void PrintTo(const AnswerSizeCase& value, std::ostream* out) {
    *out << value.name;
}

class AnswerSizeTest : public HttpClientTest,
                       public ::testing::WithParamInterface<AnswerSizeCase> {};

TEST_P(AnswerSizeTest, MemoryHoldsAnAnswerUpToTheBoundAndRefusesOneBeyond) {
    refservice::Fault fault;
    (GetParam().gzip ? fault.GzipBombBytes : fault.HugeBodyBytes) = GetParam().bytes;
    SetFault("config", fault);
    const std::string url = ConfigUrl();
    auto client = AuthorizedClient();
    if (GetParam().accepted) {
        const auto response = client.Get(url);
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_EQ(response.Body.size(), GetParam().bytes);
        return;
    }
    const auto error = CaughtFrom([&] { client.Get(url); });
    EXPECT_EQ(error.Kind(), HttpFailure::AnswerTooLarge);
    EXPECT_THAT(error.Message(), HasSubstr("The answer from \"" + url +
                                           "\" is larger than 64 MB, the most an answer read "
                                           "into memory may hold"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AnswerSizeTest,
    ::testing::Values(AnswerSizeCase{"PlainAtTheBound", MaxAnswerBytesInMemory, false, true},
                      AnswerSizeCase{"PlainBeyond", MaxAnswerBytesInMemory + 1, false, false},
                      AnswerSizeCase{"GzipAtTheBound", MaxAnswerBytesInMemory, true, true},
                      AnswerSizeCase{"GzipBomb", std::size_t{256} << 20, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, AnAnswerBeyondTheBoundStreamsIntoAFileWhole) {
    const std::size_t size = 2 * MaxAnswerBytesInMemory + 7;
    SetFault("job-zip", refservice::Fault{.HugeBodyBytes = size});
    const auto target = IsolatedEnvironment::TempDir() / "big.zip";
    auto client = AuthorizedClient();
    const auto response =
        DownloadReplacing(client, Service.ServiceUrl() + "job-zip?jobId=job-1", target);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_TRUE(response.Body.empty());
    EXPECT_EQ(std::filesystem::file_size(target), size);
}

TEST_F(HttpClientTest, DroppedConnectionIsATransportFailure) {
    SetFault("config", refservice::Fault{.DropConnection = true});
    auto client = AuthorizedClient();
    const auto error = CaughtFrom([&] { client.Get(ConfigUrl()); });
    EXPECT_EQ(error.Kind(), HttpFailure::ConnectionDropped);
    EXPECT_THAT(error.Message(), HasSubstr("\"" + ConfigUrl() + "\""));
}

TEST(HttpClientFailureTest, RefusedConnectionNamesTheUrlWithoutCredential) {
    const int port = zelvanto::testing::UnusedLoopbackPort();
    HttpClient client;
    client.SetCredentials("user", "secret");
    const std::string url =
        "http://someone:hunter2@127.0.0.1:" + std::to_string(port) + "/x/config";
    const auto error = CaughtFrom([&] { client.Get(url); });
    EXPECT_EQ(error.Kind(), HttpFailure::ConnectFailed);
    EXPECT_THAT(error.Message(),
                HasSubstr("\"http://127.0.0.1:" + std::to_string(port) + "/x/config\""));
    EXPECT_THAT(error.Message(), Not(HasSubstr("hunter2")));
    EXPECT_THAT(error.Message(), Not(HasSubstr("secret")));
}

TEST(HttpClientFailureTest, ProxyIsShownWithoutItsCredential) {
    const int proxyPort = zelvanto::testing::UnusedLoopbackPort();
    HttpClient client;
    client.SetProxy("http://proxyuser:proxypass@127.0.0.1:" + std::to_string(proxyPort));
    EXPECT_EQ(client.ProxyForDisplay(), "http://127.0.0.1:" + std::to_string(proxyPort));
    const auto error = CaughtFrom([&] { client.Get("http://127.0.0.1:9/config"); });
    EXPECT_EQ(error.Kind(), HttpFailure::ConnectFailed);
    EXPECT_THAT(error.Message(),
                HasSubstr("using proxy \"http://127.0.0.1:" + std::to_string(proxyPort) + "\""));
    EXPECT_THAT(error.Message(), Not(HasSubstr("proxypass")));
    EXPECT_THAT(error.Message(), Not(HasSubstr("proxyuser")));
}

TEST(HttpClientFailureTest, SendTimeOutEndsAnUploadThePeerDoesNotRead) {
    zelvanto::testing::SilentPeer peer;
    const auto big = WriteFile("big.bin", RandomBytes(32 * 1024 * 1024, 7));
    MultipartFormData form;
    form.AddFile("umlfile", big, "application/zip");
    HttpClient client;
    client.SetSendTimeout(300);
    client.SetResponseTimeout(60000);
    const auto error = CaughtFrom(
        [&] { client.Post("http://127.0.0.1:" + std::to_string(peer.Port()) + "/upload", form); });
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_THAT(error.Message(), HasSubstr("Sending the request to"));
}

// The length a request's head announces; 0 when it announces none.
std::size_t ContentLength(const std::string& head) {
    static const std::regex length(R"((?:^|\r\n)Content-Length: *(\d+))", std::regex::icase);
    std::smatch found;
    return std::regex_search(head, found, length) ? std::stoul(found[1].str()) : 0;
}

bool AsksForContinue(const std::string& head) {
    static const std::regex expect(R"(\r\nExpect: *100-continue\r\n)", std::regex::icase);
    return std::regex_search(head, expect);
}

// An answer with its length.
std::string Answer(std::string_view statusLine, std::string_view body) {
    return std::string(statusLine) + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

// A 24 MB upload that a server reads slowly: the first megabyte at once, the next eight over
// three times the response time-out, the rest at once. The rest is far more than the client's
// socket may hold (4 MB at most by default), so the upload is still being sent while the server
// reads slowly.
constexpr int kUploadSendTimeoutMs = 3000;
constexpr int kUploadResponseTimeoutMs = 1000;
constexpr std::size_t kUploadFileBytes = 24 * 1024 * 1024;
constexpr std::size_t kFirstBytes = 1024 * 1024;
constexpr std::size_t kSlowBytes = 8 * 1024 * 1024;
constexpr int kSlowReadMs = 3 * kUploadResponseTimeoutMs;

// What a server knows of the upload and of the requests it has seen.
struct UploadServerNotes {
    std::string File;   // the uploaded file's content
    int Refusals = 0;   // of an expectation, with 417
    int Redirects = 0;  // of requests sent on elsewhere
    // For a server behind a slow line: when it had read all of the body but its tail, or
    // stopped reading it. No time-out of the client can count from before.
    std::atomic<std::chrono::steady_clock::time_point> Taken{};
};

// Reads the body that follows the first megabyte slowly; keeps it in `kept` when given.
void ReadTheRestSlowly(int connection, std::size_t rest, const std::atomic<bool>& stopping,
                       std::string* kept = nullptr) {
    const std::size_t slow = std::min(rest, kSlowBytes);
    zelvanto::testing::ReadPaced(connection, slow, kSlowReadMs, stopping, kept);
    zelvanto::testing::ReadPaced(connection, rest - slow, 0, stopping, kept);
}

// Reads the head and lets the body come; answers the body's length.
std::size_t TakeTheHead(int connection, const std::atomic<bool>& stopping) {
    const std::string head = zelvanto::testing::ReadRequestHead(connection, stopping);
    if (AsksForContinue(head))
        zelvanto::testing::SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    return ContentLength(head);
}

// Reads the head, lets the body come and reads its first megabyte; answers what is left.
std::size_t TakeTheFirstMegabyte(int connection, const std::atomic<bool>& stopping) {
    const std::size_t length = TakeTheHead(connection, stopping);
    zelvanto::testing::DropBytes(connection, kFirstBytes, stopping);
    return length - kFirstBytes;
}

// The status line and headers after the first megabyte, the body once the upload is read.
void AnswersHeadersEarlyAndTheBodyAfter(int connection, const std::atomic<bool>& stopping,
                                        UploadServerNotes&) {
    const std::size_t rest = TakeTheFirstMegabyte(connection, stopping);
    zelvanto::testing::SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n");
    ReadTheRestSlowly(connection, rest, stopping);
    zelvanto::testing::SendAll(connection, "read");
}

// A whole answer after the first megabyte, and the rest of the upload read after it.
void AnswersWhollyEarlyAndReadsOn(int connection, const std::atomic<bool>& stopping,
                                  UploadServerNotes&) {
    const std::size_t rest = TakeTheFirstMegabyte(connection, stopping);
    zelvanto::testing::SendAll(connection, Answer("HTTP/1.1 202 Accepted", "accepted"));
    ReadTheRestSlowly(connection, rest, stopping);
}

// Whether a body that was to be `length` bytes long came whole with the file: "whole" or
// "not whole".
std::string Wholeness(const std::string& body, std::size_t length, const UploadServerNotes& notes) {
    return body.size() == length && body.find(notes.File) != std::string::npos ? "whole"
                                                                               : "not whole";
}

// Refuses every "Expect: 100-continue" with 417, keeping the connection for the next request;
// answers the head of the first request that asks for nothing.
std::string RefuseExpectations(int connection, const std::atomic<bool>& stopping,
                               UploadServerNotes& notes) {
    std::string head = zelvanto::testing::ReadRequestHead(connection, stopping);
    for (; AsksForContinue(head); head = zelvanto::testing::ReadRequestHead(connection, stopping)) {
        ++notes.Refusals;
        zelvanto::testing::SendAll(connection, Answer("HTTP/1.1 417 Expectation Failed", ""));
    }
    return head.ends_with("\r\n\r\n") ? head : std::string();
}

// Reads a request without an expectation slowly and says how many it refused and whether the
// body held the file.
void RefusesTheExpectation(int connection, const std::atomic<bool>& stopping,
                           UploadServerNotes& notes) {
    const std::string head = RefuseExpectations(connection, stopping, notes);
    if (head.empty()) return;
    std::string body;
    zelvanto::testing::ReadPaced(connection, kFirstBytes, 0, stopping, &body);
    ReadTheRestSlowly(connection, ContentLength(head) - kFirstBytes, stopping, &body);
    zelvanto::testing::SendAll(
        connection, Answer("HTTP/1.1 200 OK", std::to_string(notes.Refusals) + " refused, body " +
                                                  Wholeness(body, ContentLength(head), notes)));
}

// Answers 417 to a request without an expectation too, once it has read its body.
void RefusesEveryRequest(int connection, const std::atomic<bool>& stopping,
                         UploadServerNotes& notes) {
    const std::string head = RefuseExpectations(connection, stopping, notes);
    if (head.empty()) return;
    zelvanto::testing::DropBytes(connection, ContentLength(head), stopping);
    ++notes.Refusals;
    zelvanto::testing::SendAll(connection, Answer("HTTP/1.1 417 Expectation Failed",
                                                  std::to_string(notes.Refusals) + " refused"));
}

// How long a server drips an answer at most: far longer than any time-out here, and short
// enough that a client which waits on the drip ends too.
constexpr int kDripMs = 45000;

// Sends `piece` every `paceMs` milliseconds, for kDripMs at most, while the client takes it.
void Drip(int connection, std::string_view piece, int paceMs, const std::atomic<bool>& stopping) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDripMs);
    while (!stopping && std::chrono::steady_clock::now() < end &&
           zelvanto::testing::SendAll(connection, piece))
        zelvanto::testing::PauseUnlessStopping(paceMs, stopping);
}

// Answers 500 before it has read the body (a refusal, say), then drips the answer's body a byte
// every half second.
void RefusesAtOnceAndDrips(int connection, const std::atomic<bool>& stopping, UploadServerNotes&) {
    zelvanto::testing::ReadRequestHead(connection, stopping);
    zelvanto::testing::SendAll(connection,
                               "HTTP/1.1 500 Internal Server Error\r\nContent-Type: "
                               "text/plain\r\nContent-Length: 1000\r\n\r\n");
    Drip(connection, "x", 500, stopping);
}

// After the first megabyte the status line and headers of a 200, then no more of the upload
// read while the answer's body drips: a byte a second of a hundred announced. The upload stalls.
void AnswersEarlyAndDripsWhileTheUploadStalls(int connection, const std::atomic<bool>& stopping,
                                              UploadServerNotes&) {
    TakeTheFirstMegabyte(connection, stopping);
    zelvanto::testing::SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    Drip(connection, "x", 1000, stopping);
}

// As above with a chunked answer, a byte every two seconds.
void AnswersEarlyAndDripsChunksWhileTheUploadStalls(int connection,
                                                    const std::atomic<bool>& stopping,
                                                    UploadServerNotes&) {
    TakeTheFirstMegabyte(connection, stopping);
    zelvanto::testing::SendAll(connection, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    Drip(connection, "1\r\nx\r\n", 2000, stopping);
}

// As above, and once the drip has stopped the connection is held as long again, unread.
void DripsChunksThenHoldsTheStalledUpload(int connection, const std::atomic<bool>& stopping,
                                          UploadServerNotes& notes) {
    AnswersEarlyAndDripsChunksWhileTheUploadStalls(connection, stopping, notes);
    zelvanto::testing::PauseUnlessStopping(kDripMs, stopping);
}

// A server behind a slow line, with the small receive buffer of the table's servers, reads the
// body's last two megabytes at 256 KB a second (8 s) after the rest at once. Once the client has
// handed the body's last byte, its socket still holds nearly all of them (its send buffer grows
// to hold about 2.4 MB under Linux's default limits), far more than the response time-out's
// worth. Until the server has read all but the tail, the client's socket holds the tail but what
// the server's buffer takes (8 KB).
constexpr std::size_t kSlowLineBytes = 2 * 1024 * 1024;
constexpr std::size_t kSlowLineBytesPerSecond = 256 * 1024;
constexpr std::size_t kTailBytes = 64 * 1024;

// Reads `count` bytes at the slow line's pace; keeps them in `kept` when given.
void ReadOverTheSlowLine(int connection, std::size_t count, const std::atomic<bool>& stopping,
                         std::string* kept = nullptr) {
    const auto ms = static_cast<int>(count * 1000 / kSlowLineBytesPerSecond);
    zelvanto::testing::ReadPaced(connection, count, ms, stopping, kept);
}

// Reads the head and the body but its last kSlowLineBytes at once, then `slowly` more; keeps
// what it reads of the body in `kept` when given. Answers the body's length.
std::size_t TakeOverTheSlowLine(int connection, std::size_t slowly,
                                const std::atomic<bool>& stopping, std::string* kept = nullptr) {
    const std::size_t length = TakeTheHead(connection, stopping);
    zelvanto::testing::ReadPaced(connection, length - kSlowLineBytes, 0, stopping, kept);
    ReadOverTheSlowLine(connection, slowly, stopping, kept);
    return length;
}

// Reads the whole body behind the slow line, noting when only its tail is left.
void TakeTheWholeBodyOverTheSlowLine(int connection, const std::atomic<bool>& stopping,
                                     UploadServerNotes& notes) {
    TakeOverTheSlowLine(connection, kSlowLineBytes - kTailBytes, stopping);
    notes.Taken = std::chrono::steady_clock::now();
    ReadOverTheSlowLine(connection, kTailBytes, stopping);
}

// Answers once it has read the whole body behind the slow line.
void AnswersOverTheSlowLineOnceItHasTheBody(int connection, const std::atomic<bool>& stopping,
                                            UploadServerNotes& notes) {
    TakeTheWholeBodyOverTheSlowLine(connection, stopping, notes);
    zelvanto::testing::SendAll(connection, Answer("HTTP/1.1 200 OK", "taken"));
}

// Reads the whole body behind the slow line and never answers.
void NeverAnswersOverTheSlowLine(int connection, const std::atomic<bool>& stopping,
                                 UploadServerNotes& notes) {
    TakeTheWholeBodyOverTheSlowLine(connection, stopping, notes);
    zelvanto::testing::PauseUnlessStopping(kDripMs, stopping);
}

// Reads half of the slow part behind the slow line, then no more: the client has handed the
// body's last byte by then.
void StopsReadingOverTheSlowLine(int connection, const std::atomic<bool>& stopping,
                                 UploadServerNotes& notes) {
    TakeOverTheSlowLine(connection, kSlowLineBytes / 2, stopping);
    notes.Taken = std::chrono::steady_clock::now();
    zelvanto::testing::PauseUnlessStopping(kDripMs, stopping);
}

// Sends the first request on to "/again" with `Status` once it has read its body, closing the
// connection, so that the next request comes over a new one; reads that request's body over the
// slow line and says whether it came whole.
template <int Status>
void RedirectsOnceThenReadsOverTheSlowLine(int connection, const std::atomic<bool>& stopping,
                                           UploadServerNotes& notes) {
    if (notes.Redirects++ == 0) {
        zelvanto::testing::DropBytes(connection, TakeTheHead(connection, stopping), stopping);
        zelvanto::testing::SendAll(connection, "HTTP/1.1 " + std::to_string(Status) +
                                                   " Redirect\r\nLocation: /again\r\nConnection: "
                                                   "close\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    std::string body;
    const std::size_t length = TakeOverTheSlowLine(connection, kSlowLineBytes, stopping, &body);
    zelvanto::testing::SendAll(
        connection, Answer("HTTP/1.1 200 OK", "again, " + Wholeness(body, length, notes)));
}

using UploadServer = void (*)(int connection, const std::atomic<bool>& stopping,
                              UploadServerNotes& notes);

// A server's way with an upload, and how the upload ends.
struct UploadAnswerCase {
    const char* name;
    const char* expect;  // the client's "Expect" header
    UploadServer server;
    int status;           // 0: the upload fails
    const char* outcome;  // the answer's body, or the failure's message, "<url>" its address
    bool failsAfterTaken = false;  // the failure comes only after the server's note of what it took
};

// The failure's message of `c` with the quoted address in place of "<url>".
std::string FailureOf(const UploadAnswerCase& c, const std::string& url) {
    std::string message = c.outcome;
    const std::string placeholder = "<url>";
    return message.replace(message.find(placeholder), placeholder.size(), "\"" + url + "\"");
}

void PrintTo(const UploadAnswerCase& value, std::ostream* out) {
    *out << value.name;
}

class UploadAnswerTest : public ::testing::TestWithParam<UploadAnswerCase> {};

// An answer below 300 leaves the upload sending, under its send time-out, until the server has
// taken all of it: only the body's bytes going out or taken keep it, not the answer's coming in.
// The whole answer is awaited from the end of sending. An answer of 300 and up stops the sending
// and is awaited from its first line (the drip would outlast any bound but that).
TEST_P(UploadAnswerTest, EndsAsTheServerAnswered) {
    UploadServerNotes notes{RandomBytes(kUploadFileBytes, 5)};
    zelvanto::testing::ScriptedPeer peer([&](int connection, const std::atomic<bool>& stopping) {
        GetParam().server(connection, stopping, notes);
    });
    MultipartFormData form;
    form.AddFile("umlfile", WriteFile("big.bin", notes.File), "application/zip");
    HttpClient client;
    client.SetFollowRedirects(true);  // as the service's client does
    client.SetExpect(GetParam().expect);
    client.SetSendTimeout(kUploadSendTimeoutMs);
    client.SetResponseTimeout(kUploadResponseTimeoutMs);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/upload";
    if (GetParam().status != 0) {
        const auto response = client.Post(url, form);
        EXPECT_EQ(response.StatusCode, GetParam().status);
        EXPECT_EQ(response.Body, GetParam().outcome);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto error = CaughtFrom([&] { client.Post(url, form); });
    const auto taken = notes.Taken.load();
    // the time-out, libcurl's second between progress checks and a margin, from the upload's
    // start or from what the server took last; a drip goes on far longer
    EXPECT_LT(SecondsSince(std::max(start, taken)), 10.0);
    if (GetParam().failsAfterTaken) {
        EXPECT_TRUE(taken > start) << "the upload failed before the server's note";
        EXPECT_GE(SecondsSince(taken), kUploadResponseTimeoutMs / 1000.0);
    }
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_EQ(error.Message(), FailureOf(GetParam(), url));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UploadAnswerTest,
    ::testing::Values(
        UploadAnswerCase{"HeadersEarlyBodyAfter", "100-continue",
                         AnswersHeadersEarlyAndTheBodyAfter, 200, "read"},
        UploadAnswerCase{"WholeAnswerEarlyReadingOn", "100-continue", AnswersWhollyEarlyAndReadsOn,
                         202, "accepted"},
        UploadAnswerCase{"RefusedExpectationThenPlain", "100-continue", RefusesTheExpectation, 200,
                         "1 refused, body whole"},
        UploadAnswerCase{"RefusedExpectationThenRefused", "100-continue", RefusesEveryRequest, 417,
                         "2 refused"},
        UploadAnswerCase{"EarlyRefusalDrips", "100-continue", RefusesAtOnceAndDrips, 0,
                         "The answer from <url> was not complete within 1000 ms"},
        UploadAnswerCase{"EarlyRefusalDripsWithoutExpect", "", RefusesAtOnceAndDrips, 0,
                         "The answer from <url> was not complete within 1000 ms"},
        UploadAnswerCase{"EarlyAnswerDripsWhileTheUploadStalls", "100-continue",
                         AnswersEarlyAndDripsWhileTheUploadStalls, 0,
                         "Sending the request to <url> timed out after 3000 ms"},
        UploadAnswerCase{"EarlyChunkedAnswerDripsWhileTheUploadStalls", "100-continue",
                         AnswersEarlyAndDripsChunksWhileTheUploadStalls, 0,
                         "Sending the request to <url> timed out after 3000 ms"},
        UploadAnswerCase{"DripStopsTheUploadStillStalled", "100-continue",
                         DripsChunksThenHoldsTheStalledUpload, 0,
                         "Sending the request to <url> timed out after 3000 ms"},
        UploadAnswerCase{"DripStopsTheUploadStillStalledWithoutExpect", "",
                         DripsChunksThenHoldsTheStalledUpload, 0,
                         "Sending the request to <url> timed out after 3000 ms"},
        UploadAnswerCase{"SlowLineAnswersOnceItHasTheBody", "100-continue",
                         AnswersOverTheSlowLineOnceItHasTheBody, 200, "taken"},
        UploadAnswerCase{"SlowLineNeverAnswers", "100-continue", NeverAnswersOverTheSlowLine, 0,
                         "No answer from <url> within 1000 ms", true},
        UploadAnswerCase{"SlowLineStopsReading", "100-continue", StopsReadingOverTheSlowLine, 0,
                         "Sending the request to <url> timed out after 3000 ms", true},
        UploadAnswerCase{"TemporaryRedirectThenSlowLine", "100-continue",
                         RedirectsOnceThenReadsOverTheSlowLine<307>, 200, "again, whole"},
        UploadAnswerCase{"PermanentRedirectThenSlowLine", "",
                         RedirectsOnceThenReadsOverTheSlowLine<308>, 200, "again, whole"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body from memory is sent as one from files: until the server has taken it all.
TEST(HttpClientFailureTest, AnUploadFromMemoryIsSentUntilTheServerHasIt) {
    UploadServerNotes notes;
    zelvanto::testing::ScriptedPeer peer([&](int connection, const std::atomic<bool>& stopping) {
        AnswersOverTheSlowLineOnceItHasTheBody(connection, stopping, notes);
    });
    HttpClient client;
    client.SetSendTimeout(kUploadSendTimeoutMs);
    client.SetResponseTimeout(kUploadResponseTimeoutMs);
    const auto response =
        client.Post("http://127.0.0.1:" + std::to_string(peer.Port()) + "/upload",
                    RandomBytes(3 * kSlowLineBytes, 9), "application/octet-stream");
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Body, "taken");
}

TEST(HttpClientFailureTest, AConnectionResetMidBodyIsADroppedConnection) {
    zelvanto::testing::ScriptedPeer peer([](int connection, const std::atomic<bool>& stopping) {
        TakeTheFirstMegabyte(connection, stopping);
        const linger reset{1, 0};  // the close that follows sends a reset
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    });
    MultipartFormData form;
    form.AddFile("umlfile", WriteFile("big.bin", RandomBytes(kUploadFileBytes, 8)),
                 "application/zip");
    HttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/upload";
    const auto error = CaughtFrom([&] { client.Post(url, form); });
    EXPECT_EQ(error.Kind(), HttpFailure::ConnectionDropped);
    EXPECT_THAT(error.Message(), HasSubstr("The connection to \"" + url + "\" was closed"));
}

// "100 Continue" is no answer: the upload that follows it keeps the send time-out for its
// stalls, far longer than the response time-out, and the answer that follows it is awaited
// from the end of sending.
TEST(HttpClientFailureTest, AnInterimAnswerLeavesTheUploadItsSendTimeOut) {
    zelvanto::testing::ScriptedPeer peer([](int connection, const std::atomic<bool>& stopping) {
        const std::string head = zelvanto::testing::ReadRequestHead(connection, stopping);
        zelvanto::testing::SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
        zelvanto::testing::PauseUnlessStopping(3000, stopping);  // the upload stalls meanwhile
        zelvanto::testing::DropBytes(connection, ContentLength(head), stopping);
        zelvanto::testing::SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    MultipartFormData form;
    form.AddFile("umlfile", WriteFile("big.bin", RandomBytes(16 * 1024 * 1024, 6)),
                 "application/zip");
    HttpClient client;
    client.SetExpect("100-continue");
    client.SetSendTimeout(60000);
    client.SetResponseTimeout(1000);
    const auto response =
        client.Post("http://127.0.0.1:" + std::to_string(peer.Port()) + "/upload", form);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Body, "ok");
}

TEST(HttpClientFailureTest, ResponseTimeOutWhenThePeerAcceptsButNeverAnswers) {
    zelvanto::testing::SilentPeer peer;
    HttpClient client;
    client.SetResponseTimeout(300);
    const auto error = CaughtFrom(
        [&] { client.Get("http://127.0.0.1:" + std::to_string(peer.Port()) + "/config"); });
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
}

TEST(HttpClientFailureTest, ConnectTimeOutWhenNobodyTakesTheConnection) {
    zelvanto::testing::BackloggedPeer peer;
    HttpClient client;
    client.SetConnectionTimeout(300);
    const std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/config";
    const auto error = CaughtFrom([&] { client.Get(url); });
    EXPECT_EQ(error.Kind(), HttpFailure::TimedOut);
    EXPECT_THAT(error.Message(), HasSubstr("Connecting to \"" + url + "\" timed out after 300 ms"));
}

TEST(HttpClientFailureTest, UntrustedCertificateIsRefused) {
    const auto folder = IsolatedEnvironment::TempDir();
    const auto certificate = folder / "cert.pem";
    const auto key = folder / "key.pem";
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key.string() + " -out " + certificate.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    refservice::ReferenceService service;
    service.UseTls(certificate.string(), key.string());
    service.Start();
    HttpClient client;
    client.SetCredentials("user", "secret");
    const auto error = CaughtFrom([&] { client.Get(service.ServiceUrl() + "config"); });
    EXPECT_EQ(error.Kind(), HttpFailure::Tls);
    EXPECT_THAT(error.Message(), HasSubstr("https://127.0.0.1:"));
    EXPECT_THAT(error.Message(), HasSubstr("certificate"));
    // the credential never left the client
    EXPECT_EQ(service.Log().Count(), 0u);
}

TEST(HttpClientFailureTest, UnusableAddressIsRefusedBeforeAnyRequest) {
    HttpClient client;
    const auto error = CaughtFrom([&] { client.Get("ftp://127.0.0.1/file"); });
    EXPECT_EQ(error.Kind(), HttpFailure::InvalidRequest);
}

TEST_F(HttpClientTest, MultipartUploadStreamsFilesWithTheirNamesAndTypes) {
    const std::string archive = RandomBytes(6 * 1024 * 1024 + 17, 1);
    const std::string properties = "name=Modèl\nkey=value\n";
    const auto archivePath = WriteFile("model.zip", archive);
    const auto propertiesPath = WriteFile("job.properties", properties);
    MultipartFormData form;
    form.AddField("procname", "Release 2024.1");
    form.AddField("properties", "Contrôle");
    form.AddFile("umlfile", archivePath, "application/zip");
    form.AddFile("propfile", propertiesPath, "text/plain");
    auto client = AuthorizedClient();
    client.SetExpect("100-continue");

    const auto response = client.Post(Service.ServiceUrl() + "upload", form);

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_THAT(response.Body, HasSubstr("<jobid>job-1</jobid>"));
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Header("Expect"), "100-continue");
    EXPECT_THAT(request.Header("Content-Type"), HasSubstr("multipart/form-data; boundary="));
    ASSERT_EQ(request.Parts.size(), 4u);
    EXPECT_EQ(request.Parts[0].Name, "procname");
    EXPECT_EQ(request.Parts[0].Value, "Release 2024.1");
    EXPECT_EQ(request.Parts[0].ContentType, "");
    EXPECT_EQ(request.Parts[1].Value, "Contrôle");
    EXPECT_EQ(request.Parts[2].Name, "umlfile");
    EXPECT_EQ(request.Parts[2].FileName, "model.zip");
    EXPECT_EQ(request.Parts[2].ContentType, "application/zip");
    EXPECT_EQ(request.Parts[2].Size, archive.size());
    EXPECT_EQ(request.Parts[2].Hash, refservice::ContentHash(archive));
    EXPECT_EQ(request.Parts[3].FileName, "job.properties");
    EXPECT_EQ(request.Parts[3].ContentType, "text/plain");
    EXPECT_EQ(request.Parts[3].Hash, refservice::ContentHash(properties));
}

TEST_F(HttpClientTest, AnUploadThroughAProxyArrivesWhole) {
    const std::string archive = RandomBytes(6 * 1024 * 1024 + 5, 4);
    MultipartFormData form;
    form.AddFile("umlfile", WriteFile("model.zip", archive), "application/zip");
    zelvanto::testing::TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy", std::nullopt);
    auto client = AuthorizedClient();
    client.SetProxy(proxy.Url());
    client.SetExpect("100-continue");
    EXPECT_EQ(client.Post(Service.ServiceUrl() + "upload", form).StatusCode, 200);
    const auto request = OnlyRequest();
    EXPECT_THAT(request.Header("Via"), HasSubstr("tinyproxy"));
    ASSERT_EQ(request.Parts.size(), 1u);
    EXPECT_EQ(request.Parts[0].Hash, refservice::ContentHash(archive));
}

TEST_F(HttpClientTest, NoExpectHeaderUnlessAsked) {
    MultipartFormData form;
    form.AddFile("umlfile", WriteFile("m.zip", RandomBytes(2 * 1024 * 1024, 3)), "application/zip");
    auto client = AuthorizedClient();
    EXPECT_EQ(client.Post(Service.ServiceUrl() + "upload", form).StatusCode, 200);
    EXPECT_FALSE(OnlyRequest().HasHeader("Expect"));
}

TEST_F(HttpClientTest, MissingFileFailsTheUploadBeforeAnyRequest) {
    MultipartFormData form;
    form.AddField("procname", "x");
    form.AddFile("hisfile", IsolatedEnvironment::TempDir() / "absent.xls", "application/x-msexcel");
    auto client = AuthorizedClient();
    const auto error = CaughtFrom([&] { client.Post(Service.ServiceUrl() + "upload", form); });
    EXPECT_EQ(error.Kind(), HttpFailure::LocalFile);
    EXPECT_THAT(error.Message(), HasSubstr("absent.xls"));
    EXPECT_EQ(Service.Log().Count(), 0u);
}

TEST_F(HttpClientTest, PostWithoutBodySendsNoContent) {
    auto client = AuthorizedClient();
    client.Post(Service.ServiceUrl() + "delete-user?userId=");
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Query, "userId=");
    EXPECT_EQ(request.BodySize, 0u);
    EXPECT_FALSE(request.HasHeader("Content-Type"));
}

TEST_F(HttpClientTest, DownloadIsWrittenIntoTheStreamAsItArrives) {
    const std::string archive = RandomBytes(5 * 1024 * 1024 + 3, 2);
    auto scenario = Service.CurrentScenario();
    scenario.Files["results/job-1.zip"] = archive;
    Service.SetScenario(scenario);
    const auto target = IsolatedEnvironment::TempDir() / "job-1.zip";
    auto client = AuthorizedClient();
    HttpResponse response;
    {
        std::ofstream file(target, std::ios::binary);
        response = client.Get(Service.BaseUrl() + "results/job-1.zip", file);
    }
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_TRUE(response.Body.empty());
    EXPECT_EQ(ReadWholeFile(target), archive);
}

TEST_F(HttpClientTest, RefusedDownloadLeavesTheRefusalInTheFile) {
    const auto target = IsolatedEnvironment::TempDir() / "missing.zip";
    auto client = AuthorizedClient();
    HttpResponse response;
    {
        std::ofstream file(target, std::ios::binary);
        response = client.Get(Service.BaseUrl() + "results/missing.zip", file);
    }
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_THAT(ReadWholeFile(target), HasSubstr("<error>"));
}

TEST_F(HttpClientTest, UnwritableStreamFailsTheDownload) {
    std::ofstream closed;  // never opened: every write fails
    auto client = AuthorizedClient();
    const auto error = CaughtFrom([&] { client.Get(ConfigUrl(), closed); });
    EXPECT_EQ(error.Kind(), HttpFailure::LocalFile);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
    auto scenario = Service.CurrentScenario();
    scenario.Redirects["old/config"] = "/" + scenario.PathPostFix + "config";
    Service.SetScenario(scenario);
    auto client = AuthorizedClient();
    EXPECT_EQ(client.Get(Service.BaseUrl() + "old/config").StatusCode, 302);
    client.SetFollowRedirects(true);
    const auto response = client.Get(Service.BaseUrl() + "old/config");
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.EffectiveUrl, ConfigUrl());
    EXPECT_THAT(response.Body, HasSubstr("<config>"));
}

TEST_F(HttpClientTest, EffectiveUrlHoldsNoUserInformation) {
    auto client = AuthorizedClient();
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(Service.Port()) + "/" +
                            Service.CurrentScenario().PathPostFix + "config";
    const auto response = client.Get(url);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.EffectiveUrl, ConfigUrl());
}

}  // namespace
}  // namespace zelvanto::platform::http
