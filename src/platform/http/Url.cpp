#include "platform/http/Url.h"

#include <cctype>

namespace zelvanto::platform::http {

namespace {

struct Authority {
    std::size_t Start = 0;
    std::size_t End = 0;  // one past the authority
};

Authority FindAuthority(std::string_view url) {
    const auto schemeEnd = url.find("://");
    Authority result;
    result.Start = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const auto end = url.find_first_of("/?#", result.Start);
    result.End = end == std::string_view::npos ? url.size() : end;
    return result;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string StripUserInfo(std::string_view url) {
    const Authority authority = FindAuthority(url);
    const auto at = url.substr(0, authority.End).rfind('@');
    if (at == std::string_view::npos || at < authority.Start) return std::string(url);
    std::string result(url.substr(0, authority.Start));
    result += url.substr(at + 1);
    return result;
}

HttpProxy ParseProxy(std::string_view proxyText) {
    HttpProxy proxy;
    if (proxyText.empty()) return proxy;
    const Authority authority = FindAuthority(proxyText);
    const auto at = proxyText.substr(0, authority.End).rfind('@');
    if (at != std::string_view::npos && at >= authority.Start) {
        const std::string_view userInfo = proxyText.substr(authority.Start, at - authority.Start);
        const auto colon = userInfo.find(':');
        proxy.UserName = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            proxy.Password = PercentDecode(userInfo.substr(colon + 1));
    }
    proxy.Url = StripUserInfo(proxyText);
    return proxy;
}

}  // namespace zelvanto::platform::http
