// The address of a service request: base URL, path post-fix, endpoint and query.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvanto {

class TSettings;

// How a query value is written: URL-encoded where a value from the user or the service could
// otherwise change the query, as it is where the service expects it so.
enum class TQueryEncoding { URLEncoded, AsIs };

struct TQueryValue {
    std::string Name;
    std::string Value;
    TQueryEncoding Encoding = TQueryEncoding::URLEncoded;
};
using TQuery = std::vector<TQueryValue>;

// Base URL (`zelvantoURL`) + path post-fix (`urlPostFix`) + endpoint, then "?" and the query
// values joined by "&" when there are any.
std::string ServiceAddress(const TSettings& Settings, std::string_view Endpoint,
                           const TQuery& Query = {});

}  // namespace zelvanto
