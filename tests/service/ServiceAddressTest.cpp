/*
 * Checks that ServiceAddress joins the settings' base URL, its post-fix, an endpoint and query
 * pairs into one address. One parameterised test runs three cases: no query, a value passed
 * unchanged, and values escaped so that spaces, "&" and "#" stay inside their own value.
 */
#include "service/ServiceAddress.h"

#include <gtest/gtest.h>

#include "service/Settings.h"

namespace zelvanto {
namespace {

struct TAddressCase {
    const char* Endpoint;
    // Each pair is a name and a value. A third member TQueryEncoding::AsIs sends the value as
    // given, while pairs without it are escaped, as the third case shows.
    TQuery Query;
    const char* Expected;
};

class ServiceAddressTest : public ::testing::TestWithParam<TAddressCase> {};

TEST_P(ServiceAddressTest, JoinsBasePostFixEndpointAndQuery) {
    TSettings settings;
    settings.SetZelvantoURL("http://127.0.0.1:8080/");
    settings.SetUrlPostFix("zelvanto-executor/");
    const TAddressCase& c = GetParam();
    EXPECT_EQ(ServiceAddress(settings, c.Endpoint, c.Query), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServiceAddressTest,
    ::testing::Values(TAddressCase{"config", {}, "http://127.0.0.1:8080/zelvanto-executor/config"},
                      // A job id goes as the service gave it.
                      TAddressCase{"report",
                                   {{"job", "a b&c", TQueryEncoding::AsIs}},
                                   "http://127.0.0.1:8080/zelvanto-executor/report?job=a b&c"},
                      // Values from the user or the service cannot add or cut query values.
                      TAddressCase{"metagegevens",
                                   {{"version", "Proces & co #1"}, {"mimVersion", "1.1"}},
                                   "http://127.0.0.1:8080/zelvanto-executor/"
                                   "metagegevens?version=Proces+%26+co+%231&mimVersion=1.1"}));

}  // namespace
}  // namespace zelvanto
