// Random values and PKCE (S256) material of an authorization request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvanto::platform::oauth2 {

// Base64url without padding, as OAuth2 and PKCE use it.
std::string Base64UrlEncode(std::string_view bytes);

// `byteCount` bytes from the system's cryptographic random source, base64url-encoded.
std::string RandomUrlSafeText(std::size_t byteCount);

struct PkcePair {
    std::string Verifier;   // 43 characters of the unreserved set
    std::string Challenge;  // base64url(SHA-256(Verifier))
};

PkcePair MakePkcePair();
std::string PkceChallengeS256(std::string_view verifier);

}  // namespace zelvanto::platform::oauth2
