// What the client hands its transport, and that a transport's failure reaches the caller.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "platform/http/HttpClient.h"

namespace zelvanto::platform::http {
namespace {

// Holds the last request and options the transport received, for the test to inspect afterwards.
struct Recorded {
    HttpRequest Request;
    HttpClientOptions Options;
};

// A transport that records each call and, when given a failure kind, throws it in place of
// answering.
class RecordingTransport : public HttpTransport {
  public:
    explicit RecordingTransport(Recorded& into, std::optional<HttpFailure> failure = std::nullopt)
        : FInto(into), FFailure(failure) {}
    HttpResponse Perform(const HttpRequest& request, const HttpClientOptions& options) override {
        // Recording happens before the throw, so a failing call still leaves what was sent.
        FInto.Request = request;
        FInto.Options = options;
        if (FFailure) throw HttpException(*FFailure, "scripted failure");
        HttpResponse response;
        // A distinctive status lets the tests confirm the response passes back unchanged.
        response.StatusCode = 204;
        return response;
    }

  private:
    Recorded& FInto;
    std::optional<HttpFailure> FFailure;
};

TEST(HttpClientSeamTest, DefaultsAreTheLibraryAgentGzipAndNoExpect) {
    Recorded recorded;
    HttpClient client(std::make_unique<RecordingTransport>(recorded));
    EXPECT_EQ(client.Get("http://h/x").StatusCode, 204);
    EXPECT_EQ(recorded.Request.Method, "GET");
    // The client fills in its default agent, gzip acceptance, an empty Expect and no credentials
    // or proxy.
    EXPECT_EQ(recorded.Options.UserAgent, HttpClient::DefaultUserAgent);
    EXPECT_TRUE(recorded.Options.AcceptGzip);
    EXPECT_TRUE(recorded.Options.Expect.empty());
    EXPECT_FALSE(recorded.Options.UserName.has_value());
    EXPECT_TRUE(recorded.Options.Proxy.Empty());
}

TEST(HttpClientSeamTest, BearerTokenDropsAnEarlierBasicCredential) {
    Recorded recorded;
    HttpClient client(std::make_unique<RecordingTransport>(recorded));
    client.SetCredentials("u", "p");
    client.SetBearerToken("abc");
    client.Get("http://h/x");
    // Setting a bearer token clears the earlier user name and sends the token as the only custom
    // header.
    EXPECT_FALSE(recorded.Options.UserName.has_value());
    ASSERT_EQ(recorded.Options.CustomHeaders.size(), 1u);
    EXPECT_EQ(recorded.Options.CustomHeaders[0].Name, "Authorization");
    EXPECT_EQ(recorded.Options.CustomHeaders[0].Value, "Bearer abc");
}

TEST(HttpClientSeamTest, EmptyPasswordIsStillACredential) {
    Recorded recorded;
    HttpClient client(std::make_unique<RecordingTransport>(recorded));
    client.SetCredentials("u", "");
    client.Get("http://h/x");
    // An empty password still leaves the user name set, so basic credentials are sent.
    ASSERT_TRUE(recorded.Options.UserName.has_value());
    EXPECT_EQ(*recorded.Options.UserName, "u");
}

TEST(HttpClientSeamTest, StreamedRequestsHandTheirSinkAndForm) {
    Recorded recorded;
    HttpClient client(std::make_unique<RecordingTransport>(recorded));
    MultipartFormData form;
    form.AddField("procname", "p");
    std::ostringstream sink;
    client.Post("http://h/upload", form, sink);
    EXPECT_EQ(recorded.Request.Method, "POST");
    // The form and the sink are passed by address, so the transport writes to the caller's own
    // objects.
    EXPECT_EQ(recorded.Request.Form, &form);
    EXPECT_EQ(recorded.Request.Sink, &sink);
}

TEST(HttpClientSeamTest, TransportFailureReachesTheCaller) {
    Recorded recorded;
    HttpClient client(
        std::make_unique<RecordingTransport>(recorded, HttpFailure::ConnectionDropped));
    try {
        client.Get("http://h/x");
        FAIL() << "no exception";
    } catch (const HttpException& error) {
        // The failure kind thrown by the transport reaches the caller unchanged.
        EXPECT_EQ(error.Kind(), HttpFailure::ConnectionDropped);
    }
}

}  // namespace
}  // namespace zelvanto::platform::http
