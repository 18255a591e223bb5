#include "platform/http/Url.h"

#include <gtest/gtest.h>

namespace zelvanto::platform::http {
namespace {

struct StripCase {
    const char* Url;
    const char* Expected;
};

class StripUserInfoTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripUserInfoTest, RemovesOnlyTheAuthoritysUserInformation) {
    EXPECT_EQ(StripUserInfo(GetParam().Url), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, StripUserInfoTest,
    ::testing::Values(StripCase{"http://host:8080/a", "http://host:8080/a"},
                      StripCase{"http://u:p@host:8080/a", "http://host:8080/a"},
                      StripCase{"https://u@host/", "https://host/"},
                      StripCase{"http://u:p@ss@host/x", "http://host/x"},
                      StripCase{"u:p@proxy:3128", "proxy:3128"},
                      StripCase{"http://host/path?mail=a@b", "http://host/path?mail=a@b"},
                      StripCase{"http://host/a@b", "http://host/a@b"}, StripCase{"", ""}));

struct ProxyCase {
    const char* Text;
    const char* Url;
    const char* UserName;
    const char* Password;
};

class ParseProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ParseProxyTest, SplitsCredentialFromTheProxyUrl) {
    const HttpProxy proxy = ParseProxy(GetParam().Text);
    EXPECT_EQ(proxy.Url, GetParam().Url);
    EXPECT_EQ(proxy.UserName, GetParam().UserName);
    EXPECT_EQ(proxy.Password, GetParam().Password);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, ParseProxyTest,
    ::testing::Values(ProxyCase{"", "", "", ""},
                      ProxyCase{"http://proxy:3128", "http://proxy:3128", "", ""},
                      ProxyCase{"http://bob:pw@proxy:3128", "http://proxy:3128", "bob", "pw"},
                      ProxyCase{"http://bob@proxy:3128", "http://proxy:3128", "bob", ""},
                      ProxyCase{"http://b%40x:p%3Aw@proxy:8080/", "http://proxy:8080/", "b@x",
                                "p:w"},
                      ProxyCase{"bob:pw@proxy:3128", "proxy:3128", "bob", "pw"},
                      ProxyCase{"http://bob:pw:more@proxy:1", "http://proxy:1", "bob", "pw:more"}));

}  // namespace
}  // namespace zelvanto::platform::http
