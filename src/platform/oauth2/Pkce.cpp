/*
 * Encodes raw bytes as unpadded base64url and builds the PKCE S256 pair from it. MakePkcePair
 * draws 32 random bytes through RandomUrlSafeText, encodes them as the verifier, and hashes that
 * text with SHA-256 to get the challenge. When the random source fails, OAuth2Exception is raised.
 */
#include "platform/oauth2/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

#include "platform/oauth2/OAuth2Exception.h"

namespace zelvanto::platform::oauth2 {

std::string Base64UrlEncode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Four characters per three bytes, rounded up: 32 bytes reserve (128+2)/3 = 43.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // A last single byte gives two characters and a last pair gives three, with no padding. For
    // example, "a" (0x61) yields indices 24 and 16, so "YQ".
    if (rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) out += alphabet[(n >> 6) & 63];
    }
    return out;
}

std::string RandomUrlSafeText(std::size_t byteCount) {
    std::vector<unsigned char> bytes(byteCount);
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw OAuth2Exception("The system's random source is not available for the OAuth2 login");
    return Base64UrlEncode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PkceChallengeS256(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The verifier's text is hashed, not the bytes it was drawn from; the 32-byte digest encodes
    // to 43 characters.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

PkcePair MakePkcePair() {
    PkcePair pair;
    // 32 bytes are ten full groups (40 characters) plus a pair (3), giving the 43-character
    // verifier.
    pair.Verifier = RandomUrlSafeText(32);
    pair.Challenge = PkceChallengeS256(pair.Verifier);
    return pair;
}

}  // namespace zelvanto::platform::oauth2
