#include "core/Logger.h"

#include <iostream>
#include <mutex>

namespace zelvanto {

// Minimal stand-in until the rolling file log is configured: records go to stderr.
void TLogger::Write(TLogLevel level, std::string_view message) {
    static std::mutex lock;
    static constexpr const char* names[] = {"debug", "info", "warn", "error", "fatal"};
    if (level == TLogLevel::Debug) return;
    std::lock_guard guard(lock);
    std::cerr << "[" << names[static_cast<int>(level)] << "] Addin - " << message << "\n";
}

TLogger& Log() {
    static TLogger logger;
    return logger;
}

std::string RedactUrl(std::string_view url) {
    std::string result(url);
    // user information: scheme://user:password@host
    const auto schemeEnd = result.find("://");
    const std::size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t authorityEnd = result.find_first_of("/?#", authorityStart);
    const std::size_t at = result.rfind('@', authorityEnd == std::string::npos ? result.size() : authorityEnd);
    if (at != std::string::npos && at >= authorityStart) result.erase(authorityStart, at + 1 - authorityStart);
    // query values of parameters whose name mentions a password, secret or token
    const auto query = result.find('?');
    if (query == std::string::npos) return result;
    std::string out = result.substr(0, query + 1);
    std::string_view rest = std::string_view(result).substr(query + 1);
    bool first = true;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        std::string name(pair.substr(0, eq));
        std::string lower;
        for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const bool secret = lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos ||
                            lower.find("token") != std::string::npos || lower == "pwd";
        if (!first) out += '&';
        first = false;
        if (secret && eq != std::string_view::npos) out += name + "=***";
        else out += pair;
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return out;
}

}  // namespace zelvanto
