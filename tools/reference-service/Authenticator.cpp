/*
 * Decides whether a request's Authorization header names a scenario account with its password or a
 * scenario bearer token, using a small Base64 decoder for the Basic form. Accepts picks the scheme
 * by its prefix and delegates to AcceptsBasic or AcceptsBearer. UserOf only extracts the name and
 * checks no password.
 */
#include "Authenticator.h"

#include <algorithm>

namespace refservice {

namespace {
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Trailing '=' are dropped, then each character adds 6 bits and a byte is emitted once 8 are held.
// Two characters give 12 bits, one byte and 4 leftover bits that are discarded. Any other
// character, including an '=' before the end, fails.
bool DecodeBase64(std::string_view text, std::string& out) {
    out.clear();
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = Base64Value(c);
        if (value < 0) return false;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return true;
}

bool Authenticator::Accepts(std::string_view authorization) const {
    if (authorization.starts_with("Basic ")) return AcceptsBasic(authorization.substr(6));
    if (authorization.starts_with("Bearer ")) return AcceptsBearer(authorization.substr(7));
    return false;
}

std::string Authenticator::UserOf(std::string_view authorization) {
    std::string decoded;
    if (!authorization.starts_with("Basic ") || !DecodeBase64(authorization.substr(6), decoded))
        return {};
    // Without a colon, find gives npos, so the whole decoded text is taken as the name.
    return decoded.substr(0, decoded.find(':'));
}

bool Authenticator::AcceptsBasic(std::string_view encoded) const {
    std::string decoded;
    if (!DecodeBase64(encoded, decoded)) return false;
    const auto colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    const auto account = FScenario.Accounts.find(decoded.substr(0, colon));
    return account != FScenario.Accounts.end() && account->second == decoded.substr(colon + 1);
}

bool Authenticator::AcceptsBearer(std::string_view token) const {
    const auto& tokens = FScenario.BearerTokens;
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

}  // namespace refservice
