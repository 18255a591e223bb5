// The OAuth2 client component against a real identity provider on loopback.
#include "platform/oauth2/OAuth2Client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/oauth2/EventRecorder.h"
#include "platform/oauth2/IdentityProvider.h"
#include "platform/oauth2/OAuth2Exception.h"
#include "platform/oauth2/SelfSignedCertificate.h"
#include "support/ScopedEnvironment.h"

namespace zelvanto::platform::oauth2 {
namespace {

using testing::EventRecorder;
using testing::IdentityProvider;
using testing::TestBrowser;

// The fixture owns a recorder, a browser and a client. Each test starts its own IdentityProvider
// and hands it to Configure before Start.
class OAuth2ClientTest : public ::testing::Test {
  protected:
    void Configure(const IdentityProvider& provider, TOAuth2GrantType grant) {
        client.AuthorizationServerOptions.AuthURL = provider.AuthURL();
        client.AuthorizationServerOptions.TokenURL = provider.TokenURL();
        client.AuthorizationServerOptions.Scope = {"openid", "profile"};
        client.LocalServerOptions.IP = "127.0.0.1";
        // Port 0 lets the listener take any free port, which ListenerPort and RedirectURI then
        // report.
        client.LocalServerOptions.Port = 0;
        client.OAuth2Options.GrantType = grant;
        client.OAuth2Options.ClientId = "zelvanto";
        client.OAuth2Options.ClientSecret = "s3cret";
        // Opening the browser starts a threaded visit that follows the provider's redirect back to
        // the client's listener, so the login completes without a person.
        client.OpenBrowser = [this](const std::string& url) { browser.Open(url); };
        events.Attach(client);
    }

    // Starts the client with a browser that only notes the authorization request, and
    // answers that request.
    std::string StartWithoutBrowser() {
        std::string url;
        // The capturing lambda is replaced before url goes out of scope. The returned URL is
        // filled only if Start calls OpenBrowser before it returns.
        client.OpenBrowser = [&url](const std::string& opened) { url = opened; };
        client.Start();
        client.OpenBrowser = [](const std::string&) {};
        return url;
    }

    // Another client with this one's provider, listener and client settings, that opens
    // no browser.
    std::unique_ptr<TOAuth2Client> SecondClient() const {
        // The copy shares the settings, including a fixed listener port, but not the events or the
        // browser, so a test can see what a second login on the same port does.
        auto second = std::make_unique<TOAuth2Client>();
        second->AuthorizationServerOptions = client.AuthorizationServerOptions;
        second->LocalServerOptions = client.LocalServerOptions;
        second->OAuth2Options = client.OAuth2Options;
        second->OpenBrowser = [](const std::string&) {};
        return second;
    }

    std::string OpenedURL() {
        const auto opened = browser.OpenedURLs();
        return opened.empty() ? std::string() : opened.front();
    }

    EventRecorder events;
    TestBrowser browser;
    TOAuth2Client client;  // last: stopped before the browser and the recorder go
};

TEST_F(OAuth2ClientTest, AuthorizationCodeGrantDeliversTheToken) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    // WaitFor skips HTTPResponse events, so got holds only the token outcome.
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].Name, "AfterAccessToken");
    EXPECT_FALSE(got[0].Token.AccessToken.empty());
    EXPECT_EQ(got[0].Token.TokenType, "Bearer");
    EXPECT_EQ(got[0].Token.ExpiresIn, "3600");
    EXPECT_FALSE(got[0].Token.RefreshToken.empty());
    EXPECT_NE(got[0].Token.RawParams.find("access_token"), std::string::npos);

    const std::string url = OpenedURL();
    EXPECT_EQ(url.rfind(provider.AuthURL() + "?", 0), 0u);
    EXPECT_EQ(testing::QueryValue(url, "response_type"), "code");
    EXPECT_EQ(testing::QueryValue(url, "client_id"), "zelvanto");
    EXPECT_EQ(testing::QueryValue(url, "scope"), "openid profile");
    EXPECT_EQ(testing::QueryValue(url, "redirect_uri"), client.RedirectURI());
    // The state must be at least 32 characters long, and the plain code grant must send no
    // code_challenge.
    EXPECT_GE(testing::QueryValue(url, "state").size(), 32u);
    EXPECT_EQ(testing::QueryValue(url, "code_challenge"), "");

    const auto tokenRequests = provider.RequestsTo("token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0]["grant_type"], "authorization_code");
    EXPECT_EQ(tokenRequests[0]["client_id"], "zelvanto");
    // The provider's request log reports only whether a secret and a verifier were present, as
    // booleans.
    EXPECT_EQ(tokenRequests[0]["has_client_secret"], true);
    EXPECT_EQ(tokenRequests[0]["has_code_verifier"], false);
    EXPECT_EQ(tokenRequests[0]["redirect_uri"], client.RedirectURI());

    const auto visits = browser.WaitForVisits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].Status, 200);
    // The visit ended at the listener's redirect URI with 200, so the browser received the
    // client's answer.
    EXPECT_EQ(visits[0].FinalURL.rfind(client.RedirectURI(), 0), 0u);
}

TEST_F(OAuth2ClientTest, PkceGrantSendsAnS256ChallengeAndItsVerifier) {
    IdentityProvider provider({"--require-pkce"});
    Configure(provider, TOAuth2GrantType::auth2CodePKCE);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    const std::string url = OpenedURL();
    EXPECT_EQ(testing::QueryValue(url, "code_challenge_method"), "S256");
    // 43 characters is the length of a SHA-256 digest in unpadded base64url: 32 bytes × 4 / 3,
    // rounded up.
    EXPECT_EQ(testing::QueryValue(url, "code_challenge").size(), 43u);
    const auto tokenRequests = provider.RequestsTo("token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0]["has_code_verifier"], true);
}

TEST_F(OAuth2ClientTest, PlainCodeGrantIsRefusedByAProviderThatRequiresPkce) {
    // With --require-pkce the provider answers a plain code authorization with an error redirect,
    // which the client reports as ErrorAuthorizeCode with invalid_request.
    IdentityProvider provider({"--require-pkce"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ErrorAuthorizeCode");
    EXPECT_EQ(got[0].Error.Error, "invalid_request");
}

TEST_F(OAuth2ClientTest, ClientCredentialsGrantNeedsNoBrowserNorListener) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2ClientCredentials);
    client.Start();
    // ListenerPort 0 shows that no listener was opened for this grant.
    EXPECT_EQ(client.ListenerPort(), 0);
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    // The scopes are sent space-separated and come back in the token answer.
    EXPECT_EQ(got[0].Token.Scope, "openid profile");
    EXPECT_TRUE(browser.OpenedURLs().empty());
    const auto tokenRequests = provider.RequestsTo("token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    EXPECT_EQ(tokenRequests[0]["grant_type"], "client_credentials");
    EXPECT_EQ(tokenRequests[0]["scope"], "openid profile");
    EXPECT_EQ(tokenRequests[0]["has_client_secret"], true);
}

TEST_F(OAuth2ClientTest, WithoutAProxyTokenRequestsIgnoreTheEnvironmentsProxy) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2ClientCredentials);
    // Nothing listens on this just-freed port. If a request went through the environment's proxy,
    // it would fail, and the test would see an error instead of a token.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    const testing::ScopedEnvironmentVariable http("http_proxy", nowhere);
    const testing::ScopedEnvironmentVariable all("ALL_PROXY", nowhere);
    // no_proxy is unset so that it cannot exempt loopback; only the client's own proxy setting
    // decides.
    const testing::ScopedEnvironmentVariable none("no_proxy", std::nullopt);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
}

// One token address, and whether Start must accept it.
struct AddressCase {
    const char* url;
    bool allowed;
};

// Addresses of the identity provider: https, or http only to this computer itself.
const AddressCase AddressCases[] = {
    {"https://idp.example/token", true},
    {"HTTPS://idp.example:8443/oauth/token?x=1", true},
    {"http://127.0.0.1:9/token", true},
    {"http://127.10.0.1:9/token", true},
    {"http://localhost:9/token", true},
    {"http://LOCALHOST:9/token", true},
    {"http://[::1]:9/token", true},
    {"http://idp.example/token", false},
    {"HTTP://idp.example/token", false},
    {"http://10.0.0.1/token", false},
    {"http://127.0.0.1.idp.example/token", false},
    {"http://localhost.idp.example/token", false},
    {"http://127.0.0.1@idp.example/token", false},
    {"http://[::ffff:10.0.0.1]/token", false},
    {"ftp://idp.example/token", false},
    {"idp.example/token", false},
    {"", false},
};

// Only TokenURL varies, and this grant needs no listener, so Start's address check alone decides
// the outcome. An allowed address just has to start; whether the token request then succeeds is
// not checked here. A refused address must throw OAuth2Exception with a message that mentions
// https. The table accepts the whole 127.x.x.x range, localhost in any case and [::1]. It refuses
// look-alike hosts, a host after userinfo, and IPv4-mapped addresses.
TEST_F(OAuth2ClientTest, TokenAddressMustBeHttpsUnlessItIsThisComputer) {
    client.OAuth2Options.GrantType = TOAuth2GrantType::auth2ClientCredentials;
    for (const AddressCase& c : AddressCases) {
        client.AuthorizationServerOptions.TokenURL = c.url;
        if (c.allowed) {
            EXPECT_NO_THROW(client.Start()) << c.url;
            continue;
        }
        try {
            client.Start();
            ADD_FAILURE() << "refused: " << c.url;
        } catch (const OAuth2Exception& error) {
            EXPECT_NE(std::string(error.what()).find("https"), std::string::npos) << error.what();
        }
    }
}

// An http AuthURL is refused as well as an http TokenURL. Afterwards no listener, browser or
// provider request may exist, showing the check runs before any of them.
TEST_F(OAuth2ClientTest, AnHttpAddressIsRefusedBeforeAnythingIsSent) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.AuthorizationServerOptions.AuthURL = "http://idp.example/authorize";
    EXPECT_THROW(client.Start(), OAuth2Exception);
    client.AuthorizationServerOptions.AuthURL = provider.AuthURL();
    client.AuthorizationServerOptions.TokenURL = "http://idp.example/token";
    try {
        client.Start();
        ADD_FAILURE() << "expected the token address to be refused";
    } catch (const OAuth2Exception& error) {
        // The exact message is compared because it is shown to the user and names the rejected
        // address.
        EXPECT_EQ(std::string(error.what()),
                  "The OAuth2 token address \"http://idp.example/token\" does not use https: only "
                  "an address of this computer (localhost, 127.0.0.1, ::1) may use http. Change "
                  "the address in the settings.");
    }
    EXPECT_EQ(client.ListenerPort(), 0);
    EXPECT_TRUE(browser.OpenedURLs().empty());
    EXPECT_TRUE(provider.RequestsTo("authorize").empty());
    EXPECT_TRUE(provider.RequestsTo("token").empty());
}

TEST_F(OAuth2ClientTest, WrongClientEndsWithAnAccessTokenError) {
    // The provider expects a different secret, so the token request is rejected with
    // invalid_client.
    IdentityProvider provider({"--client-id", "zelvanto", "--client-secret", "other"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ErrorAccessToken");
    EXPECT_EQ(got[0].Error.Error, "invalid_client");
    EXPECT_EQ(got[0].Error.ErrorDescription, "Client authentication failed");
}

TEST_F(OAuth2ClientTest, ErrorRedirectEndsWithAnAuthorizeCodeError) {
    // The provider redirects with an error instead of a code. Its description and URI are passed
    // on, RawParams keeps the raw query, and no token request is made.
    IdentityProvider provider({"--authorize-error", "access_denied"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ErrorAuthorizeCode");
    EXPECT_EQ(got[0].Error.Error, "access_denied");
    EXPECT_EQ(got[0].Error.ErrorDescription, "The login was refused");
    EXPECT_EQ(got[0].Error.ErrorURI, "https://idp.example/errors");
    EXPECT_NE(got[0].Error.RawParams.find("error=access_denied"), std::string::npos);
    EXPECT_TRUE(provider.RequestsTo("token").empty());
}

TEST_F(OAuth2ClientTest, TokenIsRenewedOnItsTimerBeforeItExpires) {
    // A 2-second lifetime makes renewals happen within the wait. Three events mean two renewals,
    // and the first renewal must bring a new access token from a refresh_token request.
    IdentityProvider provider({"--expires-in", "2"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    EXPECT_EQ(got[1].Name, "AfterRefreshToken");
    EXPECT_EQ(got[2].Name, "AfterRefreshToken");
    EXPECT_NE(got[1].Token.AccessToken, got[0].Token.AccessToken);
    EXPECT_EQ(got[1].Token.ExpiresIn, "2");
    const auto tokenRequests = provider.RequestsTo("token");
    // ASSERT_GE is used because another renewal may have started before the log was read.
    ASSERT_GE(tokenRequests.size(), 3u);
    EXPECT_EQ(tokenRequests[1]["grant_type"], "refresh_token");
    EXPECT_EQ(tokenRequests[1]["client_id"], "zelvanto");
}

TEST_F(OAuth2ClientTest, LifetimeAsStringIsPassedAsReceivedAndStillRenews) {
    // With expires_in sent as a JSON string, ExpiresIn still holds "2" and renewal still happens.
    IdentityProvider provider({"--expires-in", "2", "--expires-in-as-string"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Token.ExpiresIn, "2");
    EXPECT_EQ(got[1].Name, "AfterRefreshToken");
}

TEST_F(OAuth2ClientTest, FailedRenewalIsReportedAndNotRetried) {
    // With a 1-second lifetime and a failing refresh, the second event recorded must be
    // ErrorRefreshToken carrying the provider's invalid_grant.
    IdentityProvider provider({"--expires-in", "1", "--refresh-error", "invalid_grant"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    EXPECT_EQ(got[1].Name, "ErrorRefreshToken");
    EXPECT_EQ(got[1].Error.Error, "invalid_grant");
}

TEST_F(OAuth2ClientTest, AnswerWithoutRefreshTokenIsDeliveredAndNotRenewed) {
    // Without a refresh token, the one token request must stay the only one, and RefreshToken is
    // delivered empty.
    IdentityProvider provider({"--expires-in", "1", "--no-refresh-token"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    EXPECT_EQ(got[0].Token.RefreshToken, "");
    EXPECT_EQ(provider.RequestsTo("token").size(), 1u);
}

TEST_F(OAuth2ClientTest, ListenerRefusesAnAnswerWithAnotherState) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    // The authorization URL is visited by hand later, so the forged answers reach the listener
    // first, while the login is still pending.
    const std::string authorizationURL = StartWithoutBrowser();
    const std::string listener = client.RedirectURI();
    // A wrong state, a missing state, and an error with a wrong state are each refused with 400
    // and leave the login open.
    for (const char* forged :
         {"?code=stolen&state=forged", "?code=stolen", "?error=access_denied&state=x"}) {
        const auto visit = testing::Visit(listener + forged);
        EXPECT_EQ(visit.Status, 400) << forged;
    }
    // The real answer is still taken.
    const auto visit = testing::Visit(authorizationURL);
    EXPECT_EQ(visit.Status, 200);
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
    ASSERT_EQ(provider.RequestsTo("token").size(), 1u);
    // A replay of the taken answer finds the listener closed.
    EXPECT_EQ(testing::Visit(visit.FinalURL).Status, 0);
    // Every answer was reported, the refused ones with 400.
    std::vector<std::string> responses;
    for (const auto& event : events.All())
        if (event.Name == "HTTPResponse") responses.push_back(event.Error.Error);
    // The three refusals and the real answer arrive in order, each passing through OnHTTPResponse.
    EXPECT_EQ(responses, (std::vector<std::string>{"400 Bad Request", "400 Bad Request",
                                                   "400 Bad Request", "200 OK"}));
}

TEST_F(OAuth2ClientTest, ListenerClosesOnceTheLoginsAnswerIsTaken) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    // A fixed port instead of 0, so the second client can ask for the very same port.
    const int port = testing::FreeLoopbackPort();
    client.LocalServerOptions.Port = port;
    client.Start();
    ASSERT_EQ(events.WaitFor(1).at(0).Name, "AfterAccessToken");
    // The client still runs (it renews the token), but nothing listens on the port any more,
    // so a second login can take the same fixed port.
    EXPECT_EQ(testing::Visit("http://127.0.0.1:" + std::to_string(port) + "/").Status, 0);
    EventRecorder secondEvents;
    const auto second = SecondClient();
    // The second client uses the shared browser, so its login completes the same way as the first.
    second->OpenBrowser = [this](const std::string& url) { browser.Open(url); };
    secondEvents.Attach(*second);
    second->Start();
    EXPECT_EQ(second->ListenerPort(), port);
    ASSERT_EQ(secondEvents.WaitFor(1).at(0).Name, "AfterAccessToken");
    // Waits for the second login's visit thread before the test ends.
    browser.WaitForVisits();
}

TEST_F(OAuth2ClientTest, ListenerClosesOnceTheLoginsErrorIsTaken) {
    IdentityProvider provider({"--authorize-error", "access_denied"});
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.Start();
    // The port is read while the login runs, so it can be probed after the error arrives.
    const int port = client.ListenerPort();
    ASSERT_EQ(events.WaitFor(1).at(0).Name, "ErrorAuthorizeCode");
    EXPECT_EQ(testing::Visit("http://127.0.0.1:" + std::to_string(port) + "/").Status, 0);
}

TEST_F(OAuth2ClientTest, HttpResponseHandlerMayChangeTheAnswer) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    // This replaces the recorder's HTTPResponse hook set by Configure. The handler gets the code
    // and text by reference, and what it sets is what the browser receives: 202 here instead of
    // 200.
    client.OnHTTPResponse = [](int& code, std::string& text) {
        code = 202;
        text = "Accepted";
    };
    client.Start();
    events.WaitFor(1);
    const auto visits = browser.WaitForVisits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].Status, 202);
}

TEST_F(OAuth2ClientTest, TlsListenerServesOnTheTlsPortWithItsOwnCertificate) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    const int port = testing::FreeLoopbackPort();
    client.LocalServerOptions.SSL = true;
    client.LocalServerOptions.SSLOptions.Port = port;
    // Port 1 is set to show that it has no effect: the listener and the redirect URI must both
    // report the TLS port.
    client.LocalServerOptions.Port = 1;  // not used with TLS
    client.Start();
    EXPECT_EQ(client.ListenerPort(), port);
    EXPECT_EQ(client.RedirectURI(), "https://127.0.0.1:" + std::to_string(port) + "/");
    // The listener's certificate is generated at start and exposed as PEM. The test browser skips
    // verification, so the login still completes.
    EXPECT_NE(client.ListenerCertificatePem().find("BEGIN CERTIFICATE"), std::string::npos);
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "AfterAccessToken");
}

TEST_F(OAuth2ClientTest, ListenerBindsOnlyToTheConfiguredAddress) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.OpenBrowser = [](const std::string&) {};
    client.Start();
    const std::string port = std::to_string(client.ListenerPort());
    EXPECT_EQ(testing::Visit("http://127.0.0.1:" + port + "/").Status, 404);
    EXPECT_EQ(testing::Visit("http://127.0.0.2:" + port + "/").Status, 0);
}

TEST_F(OAuth2ClientTest, ListenerPortInUseRaisesAtStart) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    // The provider already listens on this port, so the listener cannot bind and Start throws
    // before any browser is opened.
    client.LocalServerOptions.Port = provider.Port();
    EXPECT_THROW(client.Start(), OAuth2Exception);
    EXPECT_TRUE(browser.OpenedURLs().empty());
}

TEST_F(OAuth2ClientTest, ListenerHoldsItsPortAloneAndASecondBindIsRefused) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    client.LocalServerOptions.Port = testing::FreeLoopbackPort();
    StartWithoutBrowser();
    // Another process asking to share the port, and a second login on it, are both refused.
    EXPECT_FALSE(testing::PortCanBeShared(client.ListenerPort()));
    EXPECT_THROW(SecondClient()->Start(), OAuth2Exception);
}

// Connections that send a request line and then one header line every second, as long as
// they are let, until they are told to stop or the cap is reached.
class TricklingConnections {
  public:
    // Each connection runs on its own thread. It sends a request line with a made-up code and
    // state, then one header line a second. It stops when the listener closes it, a send fails,
    // Stop is called, or Cap lines have been sent.
    TricklingConnections(int port, int count) {
        for (int i = 0; i < count; ++i)
            FThreads.emplace_back([this, port] {
                testing::LoopbackConnection connection(port);
                if (!connection.Send("GET /?code=slow&state=slow HTTP/1.1\r\n")) return;
                for (int line = 0; line < Cap && !FStop; ++line) {
                    if (connection.ClosedByPeerWithin(1)) return;
                    if (!connection.Send("X-Slow: " + std::to_string(line) + "\r\n")) return;
                }
                // Reaching the cap without a Stop means the listener kept this connection open for
                // Cap seconds.
                if (!FStop) FCapReached = true;
            });
    }
    ~TricklingConnections() { Stop(); }
    // True when some connection was still held at the cap: the callback had to wait for it.
    bool Stop() {
        // Threads check FStop only between lines, so each may take about a second to notice before
        // it can be joined.
        FStop = true;
        for (auto& thread : FThreads)
            if (thread.joinable()) thread.join();
        return FCapReached;
    }

    // 30 one-second lines, so a connection is held open for about 30 seconds at most.
    static constexpr int Cap = 30;

  private:
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCapReached{false};
    std::vector<std::thread> FThreads;
};

TEST_F(OAuth2ClientTest, SlowConnectionsDoNotHoldUpTheCallback) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    const std::string authorizationURL = StartWithoutBrowser();
    // More idle trickling connections than a pool of workers of this machine could hold.
    const int count = 3 * static_cast<int>(std::max(8u, std::thread::hardware_concurrency()));
    TricklingConnections slow(client.ListenerPort(), count);
    const auto visit = testing::Visit(authorizationURL);
    // FCapReached being set by the time the visit has returned means a slow connection was held
    // for the full cap while the callback waited.
    const bool callbackWaited = slow.Stop();
    EXPECT_EQ(visit.Status, 200);
    EXPECT_FALSE(callbackWaited) << "the callback was answered only after the slow connections";
    ASSERT_EQ(events.WaitFor(1).at(0).Name, "AfterAccessToken");
}

TEST_F(OAuth2ClientTest, AConnectionWithoutAWholeRequestWithinSecondsIsDropped) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    StartWithoutBrowser();
    // A second client with a TLS listener on its own free port, to test the same timeout with a
    // handshake that never completes.
    const auto tlsClient = SecondClient();
    tlsClient->LocalServerOptions.SSL = true;
    tlsClient->LocalServerOptions.SSLOptions.Port = 0;
    tlsClient->Start();
    // A request head, and a TLS handshake, that trickle in one piece a second.
    const auto droppedWhileTrickling = [](int port, std::string start, std::string piece) {
        testing::LoopbackConnection connection(port);
        if (!connection.Send(start)) return false;
        // Returns true once the listener closes the connection or a send fails within Cap seconds.
        // False means the connection was held the whole time.
        for (int second = 0; second < TricklingConnections::Cap; ++second)
            if (connection.ClosedByPeerWithin(1) || !connection.Send(piece)) return true;
        return false;
    };
    auto plain = std::async(std::launch::async, droppedWhileTrickling, client.ListenerPort(),
                            "GET / HTTP/1.1\r\n", "X-Slow: 1\r\n");
    auto tls = std::async(std::launch::async, droppedWhileTrickling, tlsClient->ListenerPort(),
                          "\x16\x03\x01", std::string(1, '\0'));
    EXPECT_TRUE(plain.get());
    EXPECT_TRUE(tls.get());
}

TEST_F(OAuth2ClientTest, StopClosesTheListenerAndDropsTheLogin) {
    IdentityProvider provider;
    Configure(provider, TOAuth2GrantType::auth2Code);
    const std::string authorizationURL = StartWithoutBrowser();
    // Stop comes before any visit, so the authorization URL then reaches no listener and no event
    // at all is recorded.
    client.Stop();
    EXPECT_EQ(testing::Visit(authorizationURL).Status, 0);
    EXPECT_TRUE(events.All().empty());
}

TEST_F(OAuth2ClientTest, TokenEndpointCertificateIsVerified) {
    // A token server whose certificate the client has no reason to trust. The request must fail
    // and report token_request_failed instead of delivering the token.
    const SelfSignedCertificate certificate("127.0.0.1");
    httplib::SSLServer tokenServer(certificate.Certificate(), certificate.PrivateKey());
    tokenServer.Post("/token", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"access_token":"untrusted","expires_in":60})", "application/json");
    });
    // bind_to_any_port picks a free port and listening runs on a thread. The server is stopped and
    // joined before the assertions, so a failed ASSERT cannot leave it running.
    const int port = tokenServer.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tokenServer.listen_after_bind(); });
    client.AuthorizationServerOptions.TokenURL =
        "https://127.0.0.1:" + std::to_string(port) + "/token";
    client.OAuth2Options.GrantType = TOAuth2GrantType::auth2ClientCredentials;
    // Configure is not used here, so the recorder is attached directly.
    events.Attach(client);
    client.Start();
    const auto got = events.WaitFor(1);
    tokenServer.stop();
    serving.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ErrorAccessToken");
    EXPECT_EQ(got[0].Error.Error, "token_request_failed");
}

TEST_F(OAuth2ClientTest, UnreachableTokenEndpointIsAnAccessTokenError) {
    // Nothing listens on the freed port, so the connection fails. The failure is reported as an
    // access token error instead of being thrown from Start.
    client.AuthorizationServerOptions.TokenURL =
        "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()) + "/token";
    client.OAuth2Options.GrantType = TOAuth2GrantType::auth2ClientCredentials;
    events.Attach(client);
    client.Start();
    const auto got = events.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Name, "ErrorAccessToken");
    EXPECT_EQ(got[0].Error.Error, "token_request_failed");
}

}  // namespace
}  // namespace zelvanto::platform::oauth2
