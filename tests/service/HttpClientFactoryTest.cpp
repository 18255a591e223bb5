// The clients that the settings build: identification headers, authorization, time-outs,
// redirects and proxy, seen by the reference service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReferenceService.h"
#include "TinyProxy.h"
#include "base/Globals.h"
#include "service/Settings.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

using ::testing::HasSubstr;
using zelvanto::testing::IsolatedEnvironment;

class HttpClientFactoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EAVersion = "16.1.1628 Ultimate";
        Service.Start();
        Settings = std::make_unique<TSettings>();
        Settings->SetZelvantoURL(Service.BaseUrl());
        Settings->SetUsername("user");
        Settings->SetPassword("secret");
    }
    void TearDown() override { EAVersion.clear(); }
    std::string ConfigUrl() const { return Service.ServiceUrl() + "config"; }
    refservice::LoggedRequest OnlyRequest() {
        const auto requests = Service.Log().Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? refservice::LoggedRequest{} : requests.front();
    }

    refservice::ReferenceService Service;
    std::unique_ptr<TSettings> Settings;
};

TEST_F(HttpClientFactoryTest, SendsTheIdentificationHeadersAndBasicOnTheFirstRequest) {
    const auto response = Settings->GetHttpClient()->Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 200);
    const auto request = OnlyRequest();
    EXPECT_EQ(request.Header("OS-Version"), Settings->OSVersion());
    EXPECT_FALSE(Settings->OSVersion().empty());
    EXPECT_EQ(request.Header("EA-Version"), "16.1.1628 Ultimate");
    EXPECT_EQ(request.Header("AddIn-Version"), Settings->AddInVersion());
    EXPECT_EQ(request.Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(request.Header("User-Agent"), platform::http::HttpClient::DefaultUserAgent);
}

TEST_F(HttpClientFactoryTest, HeadersGoInTheirOrder) {
    const auto client = Settings->GetHttpClient();
    const auto& headers = client->Options().CustomHeaders;
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0].Name, "OS-Version");
    EXPECT_EQ(headers[1].Name, "EA-Version");
    EXPECT_EQ(headers[2].Name, "AddIn-Version");
}

TEST_F(HttpClientFactoryTest, GivenCredentialReplacesTheStoredOne) {
    Service.SetScenario([] {
        auto scenario = refservice::Scenario::Default();
        scenario.Accounts["other"] = "pw";
        return scenario;
    }());
    EXPECT_EQ(Settings->GetHttpClient("other", "pw")->Get(ConfigUrl()).StatusCode, 200);
    EXPECT_EQ(OnlyRequest().Header("Authorization"), "Basic b3RoZXI6cHc=");
}

struct TimeoutCase {
    const char* Overload;
    int Response;
};

class FactoryTimeoutTest : public HttpClientFactoryTest,
                           public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(FactoryTimeoutTest, ConnectAndSendAreFiveSecondsAndTheResponseAsAsked) {
    const std::string overload = GetParam().Overload;
    std::unique_ptr<platform::http::HttpClient> client;
    if (overload == "none") client = Settings->GetHttpClient();
    if (overload == "timeout") client = Settings->GetHttpClient(60000);
    if (overload == "credential") client = Settings->GetHttpClient("u", "p");
    if (overload == "all") client = Settings->GetHttpClient("u", "p", 1234);
    ASSERT_TRUE(client);
    const auto& options = client->Options();
    EXPECT_EQ(options.ConnectTimeoutMs, 5000);
    EXPECT_EQ(options.SendTimeoutMs, 5000);
    EXPECT_EQ(options.ResponseTimeoutMs, GetParam().Response);
    EXPECT_TRUE(options.FollowRedirects);
    EXPECT_TRUE(options.Proxy.Empty());
}

INSTANTIATE_TEST_SUITE_P(Overloads, FactoryTimeoutTest,
                         ::testing::Values(TimeoutCase{"none", 5000}, TimeoutCase{"timeout", 60000},
                                           TimeoutCase{"credential", 5000},
                                           TimeoutCase{"all", 1234}));

TEST_F(HttpClientFactoryTest, ResponseTimeOutIsApplied) {
    auto scenario = Service.CurrentScenario();
    scenario.Faults["config"].NeverAnswer = true;
    Service.SetScenario(scenario);
    const auto client = Settings->GetHttpClient("user", "secret", 300);
    try {
        client->Get(ConfigUrl());
        FAIL() << "no time-out";
    } catch (const platform::http::HttpException& error) {
        EXPECT_EQ(error.Kind(), platform::http::HttpFailure::TimedOut);
    }
}

TEST_F(HttpClientFactoryTest, OAuth2WithoutATokenRaisesAndBuildsNoClient) {
    Settings->SetUseOAuth2(true);
    EXPECT_THROW(Settings->GetHttpClient(), platform::Exception);
    EXPECT_EQ(Service.Log().Count(), 0u);
}

TEST_F(HttpClientFactoryTest, RequestsGoThroughTheConfiguredProxyWithItsCredential) {
    zelvanto::testing::TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy",
                                       zelvanto::testing::TinyProxy::Credential{"pu", "pp"});
    Settings->SetProxy(proxy.UrlWithCredential());
    const auto client = Settings->GetHttpClient();
    EXPECT_EQ(client->ProxyForDisplay(), proxy.Url());
    EXPECT_EQ(client->Get(ConfigUrl()).StatusCode, 200);
    EXPECT_THAT(OnlyRequest().Header("Via"), HasSubstr("tinyproxy"));
    EXPECT_EQ(OnlyRequest().Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(HttpClientFactoryTest, ConfigurationLoadsThroughAnOpenProxy) {
    zelvanto::testing::TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy", std::nullopt);
    Settings->SetProxy(proxy.Url());
    Settings->LoadAvailableConfigs();
    EXPECT_FALSE(Settings->AvailableProcesses().empty());
    EXPECT_THAT(OnlyRequest().Header("Via"), HasSubstr("tinyproxy"));
}

}  // namespace
}  // namespace zelvanto
