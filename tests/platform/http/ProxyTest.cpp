// Requests through a real tinyproxy on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ReferenceService.h"
#include "TinyProxy.h"
#include "platform/http/HttpClient.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::http {
namespace {

using ::testing::HasSubstr;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::TinyProxy;

class ProxyTest : public ::testing::Test {
  protected:
    void SetUp() override { Service.Start(); }
    HttpClient ClientThrough(const std::string& proxy) {
        HttpClient client;
        client.SetCredentials("user", "secret");
        client.SetProxy(proxy);
        return client;
    }
    std::string ConfigUrl() const { return Service.ServiceUrl() + "config"; }
    refservice::ReferenceService Service;
};

TEST_F(ProxyTest, RequestGoesThroughAnOpenProxy) {
    TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy", std::nullopt);
    auto client = ClientThrough(proxy.Url());
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 200);
    const auto requests = Service.Log().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].Header("Via"), HasSubstr("tinyproxy"));
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(ProxyTest, ProxyCredentialFromTheUrlIsSent) {
    TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy",
                    TinyProxy::Credential{"proxyuser", "proxypass"});
    auto client = ClientThrough(proxy.UrlWithCredential());
    EXPECT_EQ(client.ProxyForDisplay(), proxy.Url());
    const auto response = client.Get(ConfigUrl());
    EXPECT_EQ(response.StatusCode, 200);
    ASSERT_EQ(Service.Log().Count(), 1u);
    // the proxy consumes its own credential
    EXPECT_FALSE(Service.Log().Requests()[0].HasHeader("Proxy-Authorization"));
}

TEST_F(ProxyTest, ProxyWithoutItsCredentialRefuses) {
    TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy",
                    TinyProxy::Credential{"proxyuser", "proxypass"});
    auto client = ClientThrough(proxy.Url());
    EXPECT_EQ(client.Get(ConfigUrl()).StatusCode, 407);
    EXPECT_EQ(Service.Log().Count(), 0u);
}

TEST_F(ProxyTest, WrongProxyCredentialRefuses) {
    TinyProxy proxy(IsolatedEnvironment::TempDir() / "proxy",
                    TinyProxy::Credential{"proxyuser", "proxypass"});
    auto client = ClientThrough("http://proxyuser:wrong@127.0.0.1:" + std::to_string(proxy.Port()));
    // tinyproxy answers a wrong credential with 401 and a missing one with 407
    const auto response = client.Get(ConfigUrl());
    EXPECT_THAT(response.StatusCode, ::testing::AnyOf(401, 407));
    EXPECT_THAT(response.Header("Server"), HasSubstr("tinyproxy"));
    EXPECT_EQ(Service.Log().Count(), 0u);
}

}  // namespace
}  // namespace zelvanto::platform::http
