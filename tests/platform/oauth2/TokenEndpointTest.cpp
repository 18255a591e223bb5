// Reading token answers, form encoding and the PKCE material.
#include <gtest/gtest.h>

#include <set>

#include "platform/oauth2/Pkce.h"
#include "platform/oauth2/TokenEndpoint.h"

namespace zelvanto::platform::oauth2 {
namespace {

// Each case pairs a token-answer body with the expires_in text and the seconds ReadTokenAnswer
// should derive from it.
struct LifetimeCase {
    const char* body;
    const char* expiresIn;
    long long seconds;
};

class TokenLifetime : public ::testing::TestWithParam<LifetimeCase> {};

// ExpiresIn keeps the value as text, while ExpiresInSeconds holds the parsed count.
TEST_P(TokenLifetime, IsReadAsNumberOrNumericString) {
    const auto result = ReadTokenAnswer(200, GetParam().body);
    ASSERT_TRUE(result.Token.has_value());
    EXPECT_EQ(result.Token->ExpiresIn, GetParam().expiresIn);
    EXPECT_EQ(result.Token->ExpiresInSeconds, GetParam().seconds);
}

// A JSON number and a digit string both parse, so "300" gives 300. Text with any non-digit
// ("soon", "12x"), a negative number (text "-5", seconds 0) or a missing field gives 0 seconds,
// and a missing field also leaves the text empty.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenLifetime,
    ::testing::Values(LifetimeCase{R"({"access_token":"a","expires_in":3600})", "3600", 3600},
                      LifetimeCase{R"({"access_token":"a","expires_in":"300"})", "300", 300},
                      LifetimeCase{R"({"access_token":"a","expires_in":"soon"})", "soon", 0},
                      LifetimeCase{R"({"access_token":"a","expires_in":"12x"})", "12x", 0},
                      LifetimeCase{R"({"access_token":"a","expires_in":-5})", "-5", 0},
                      LifetimeCase{R"({"access_token":"a"})", "", 0}));

// RawParams must hold the body unchanged, so fields the struct lacks stay readable.
TEST(TokenAnswer, CarriesEveryFieldAndTheRawBody) {
    const std::string body =
        R"({"access_token":"AT","token_type":"Bearer","expires_in":60,"refresh_token":"RT","scope":"openid email"})";
    const auto result = ReadTokenAnswer(200, body);
    ASSERT_TRUE(result.Token.has_value());
    EXPECT_EQ(result.Token->AccessToken, "AT");
    EXPECT_EQ(result.Token->TokenType, "Bearer");
    EXPECT_EQ(result.Token->RefreshToken, "RT");
    EXPECT_EQ(result.Token->Scope, "openid email");
    EXPECT_EQ(result.Token->RawParams, body);
}

// Empty strings stand for Failure fields the answer does not carry.
struct ErrorCase {
    long status;
    const char* body;
    const char* error;
    const char* description;
    const char* uri;
};

class TokenError : public ::testing::TestWithParam<ErrorCase> {};

// Every case must yield no token, and RawParams must still hold the body even when it is not JSON.
TEST_P(TokenError, IsReadFromTheAnswer) {
    const auto result = ReadTokenAnswer(GetParam().status, GetParam().body);
    ASSERT_FALSE(result.Token.has_value());
    EXPECT_EQ(result.Failure.Error, GetParam().error);
    EXPECT_EQ(result.Failure.ErrorDescription, GetParam().description);
    EXPECT_EQ(result.Failure.ErrorURI, GetParam().uri);
    EXPECT_EQ(result.Failure.RawParams, GetParam().body);
}

// With no error field, whether from an HTML 500 or a 200 lacking access_token, the reader reports
// invalid_token_response naming the status. An error field wins over an access_token in the same
// answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenError,
    ::testing::Values(
        ErrorCase{401, R"({"error":"invalid_client","error_description":"bad","error_uri":"u"})",
                  "invalid_client", "bad", "u"},
        ErrorCase{400, R"({"error":"invalid_grant"})", "invalid_grant", "", ""},
        ErrorCase{500, "<html>oops</html>", "invalid_token_response",
                  "The token endpoint answered HTTP status 500 without a token", ""},
        ErrorCase{200, R"({"token_type":"Bearer"})", "invalid_token_response",
                  "The token endpoint answered HTTP status 200 without a token", ""},
        // An access token in an error answer is not taken.
        ErrorCase{400, R"({"access_token":"x","error":"e"})", "e", "", ""}));

// Only letters, digits and "-._~" pass through. A space becomes %20, not +, and é is escaped byte
// by byte as %C3%A9.
TEST(FormEncoding, KeepsUnreservedAndEscapesTheRest) {
    EXPECT_EQ(FormUrlEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(FormUrlEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(EncodeForm({{"grant_type", "client_credentials"}, {"scope", "openid profile"}}),
              "grant_type=client_credentials&scope=openid%20profile");
}

// Padding is dropped: one byte "a", standard "YQ==", becomes "YQ". "\xfb\xff" shows - and _
// replacing + and /.
TEST(Base64Url, EncodesWithoutPadding) {
    EXPECT_EQ(Base64UrlEncode(""), "");
    EXPECT_EQ(Base64UrlEncode("a"), "YQ");
    EXPECT_EQ(Base64UrlEncode("ab"), "YWI");
    EXPECT_EQ(Base64UrlEncode("abc"), "YWJj");
    EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
}

// A SHA-256 digest is 32 bytes, so its unpadded Base64url form is 43 characters.
TEST(Pkce, ChallengeIsBase64UrlOfSha256) {
    // Reference value computed with openssl dgst -sha256 -binary | base64url.
    EXPECT_EQ(PkceChallengeS256("dBjftJeZ4CVP-mA92jHQ8tHpaEePkY3w4SLZR8FKw1c"),
              "iRm0JEyKtk3ng1uh6_2Fi88Rit3l-aWUB3zcPNXAtZ0");
}

// Across 20 pairs, no verifier may repeat, and each must be 43 to 128 unreserved characters whose
// challenge matches PkceChallengeS256.
TEST(Pkce, VerifiersAreLongEnoughUnreservedAndFresh) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const PkcePair pair = MakePkcePair();
        EXPECT_GE(pair.Verifier.size(), 43u);
        EXPECT_LE(pair.Verifier.size(), 128u);
        EXPECT_EQ(pair.Verifier.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
                  std::string::npos);
        EXPECT_EQ(pair.Challenge, PkceChallengeS256(pair.Verifier));
        EXPECT_TRUE(seen.insert(pair.Verifier).second);
    }
}

}  // namespace
}  // namespace zelvanto::platform::oauth2
