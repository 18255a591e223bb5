/*
 * Builds a service request URL by concatenating base URL, post-fix and endpoint as stored, then
 * appending the query values in their given order.
 */
#include "service/ServiceAddress.h"

#include "base/Utils.h"
#include "service/Settings.h"

namespace zelvanto {

std::string ServiceAddress(const TSettings& Settings, std::string_view Endpoint,
                           const TQuery& Query) {
    std::string address = Settings.ZelvantoURL() + Settings.UrlPostFix() + std::string(Endpoint);
    // The first value gets "?" and later ones "&"; for example, values a=1 and b=2 give
    // "?a=1&b=2". Names are never encoded.
    char separator = '?';
    for (const TQueryValue& value : Query) {
        address += separator;
        address += value.Name + '=';
        address +=
            value.Encoding == TQueryEncoding::URLEncoded ? URLEncode(value.Value) : value.Value;
        separator = '&';
    }
    return address;
}

}  // namespace zelvanto
