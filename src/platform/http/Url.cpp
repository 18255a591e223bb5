#include "platform/http/Url.h"

#include <cctype>

#include "platform/Text.h"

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

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsBlank) {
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
        out += plusIsBlank && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

std::string StripUserInfo(std::string_view url) {
    const Authority authority = FindAuthority(url);
    const auto at = url.substr(0, authority.End).rfind('@');
    if (at == std::string_view::npos || at < authority.Start) return std::string(url);
    std::string result(url.substr(0, authority.Start));
    result += url.substr(at + 1);
    return result;
}

namespace {

bool CarriesSecret(std::string_view parameterName) {
    const std::string name = LowerCase(parameterName);
    for (const std::string_view word : {"password", "passwd", "secret", "token"})
        if (name.find(word) != std::string::npos) return true;
    return name == "pwd" || name == "pass";
}

}  // namespace

std::string RedactUrl(std::string_view url) {
    const std::string result = StripUserInfo(url);
    const auto query = result.find('?');
    if (query == std::string::npos) return result;
    std::string out = result.substr(0, query + 1);
    std::string_view rest = std::string_view(result).substr(query + 1);
    bool first = true;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (!first) out += '&';
        first = false;
        if (eq != std::string_view::npos && CarriesSecret(pair.substr(0, eq))) {
            out += pair.substr(0, eq);
            out += "=***";
        } else {
            out += pair;
        }
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return out;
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
