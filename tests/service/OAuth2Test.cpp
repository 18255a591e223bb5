// The OAuth2 login against a real identity provider on loopback, with the login dialog and
// the message boxes answered by the scripted user interface.
#include "service/OAuth2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "TinyProxy.h"
#include "base/Logger.h"
#include "platform/oauth2/IdentityProvider.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "service/Settings.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

namespace zelvanto {
namespace {

namespace ui = platform::ui;
namespace sync = platform::sync;
using testing::IdentityProvider;
using testing::TestBrowser;

const std::string NoRefreshTokenBox = "IDP did not provide a refresh token; ; ";

// What the add-in wrote to its log file while this object lived.
class LogCapture {
  public:
    LogCapture() {
        if (!LogConfigured()) ConfigureLog(testing::IsolatedEnvironment::Root() / "log");
        FStart = Contents().size();
    }
    std::string Text() const { return Contents().substr(FStart); }
    // Whether a record of `level` ("info", "error") holds exactly `message`.
    bool HasRecord(const std::string& level, const std::string& message) const {
        std::istringstream lines(Text());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const bool levelMatches = line.find("[" + level + "]") != std::string::npos;
            const auto dash = line.find(") - ");
            if (levelMatches && dash != std::string::npos && line.substr(dash + 4) == message)
                return true;
        }
        return false;
    }

  private:
    static std::string Contents() { return testing::ReadWholeFile(LogFilePath()); }
    std::size_t FStart = 0;
};

class OAuth2LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sync::SetMainThread();
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        ui::SetUserInterface(std::move(scripted));
    }
    void TearDown() override {
        Auth.reset();
        ui::SetUserInterface(nullptr);
    }

    // A login object whose browser is the test browser, and settings for `provider`.
    TOAuth2LoginSettings Prepare(const IdentityProvider& provider,
                                 const std::string& grantType = "auth2Code") {
        Auth = std::make_unique<TOAuth2Authentication>();
        Auth->Client().OpenBrowser = [this](const std::string& url) { Browser.Open(url); };
        TOAuth2LoginSettings settings;
        settings.UseOAuth2 = true;
        settings.AuthURL = provider.AuthURL();
        settings.TokenURL = provider.TokenURL();
        settings.GrantType = grantType;
        settings.Scope = "openid profile";
        settings.ClientId = "zelvanto";
        settings.Secret = "s3cret";
        settings.IP = "127.0.0.1";
        settings.Port = testing::FreeLoopbackPort();
        settings.RedirectURL = "http://127.0.0.1:" + std::to_string(settings.Port) + "/";
        return settings;
    }

    // The settings object's OAuth2 values made those of `values`.
    static void SetLoginValues(TSettings& settings, const TOAuth2LoginSettings& values) {
        settings.SetUseOAuth2(values.UseOAuth2);
        settings.SetAuthURL(values.AuthURL);
        settings.SetTokenURL(values.TokenURL);
        settings.SetRedirectURL(values.RedirectURL);
        settings.SetGrantType(values.GrantType);
        settings.SetScope(values.Scope);
        settings.SetClientId(values.ClientId);
        settings.SetSecret(values.Secret);
        settings.SetSSL(values.SSL);
        settings.SetIP(values.IP);
        settings.SetPort(values.Port);
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : UI->Messages())
            if (message.type == ui::TMsgDlgType::mtError) texts.push_back(message.text);
        return texts;
    }
    int LoginDialogs() const {
        int count = 0;
        for (const auto& message : UI->Messages()) count += message.text == LoginDialogText;
        return count;
    }
    // Runs the UI thread's hand-overs until `done` holds (bounded against a hang).
    template <typename Done>
    void PumpUntil(Done done, int rounds = 1200) {
        for (int i = 0; i < rounds && !done(); ++i) sync::CheckSynchronize(50);
    }

    ui::TScriptedUserInterface* UI = nullptr;
    TestBrowser Browser;
    std::unique_ptr<TOAuth2Authentication> Auth;
};

TEST_F(OAuth2LoginTest, CodeGrantShowsTheDialogAndReturnsTheToken) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    LogCapture log;
    const std::string token = Auth->GetAccessToken(settings);
    EXPECT_FALSE(token.empty());

    const auto messages = UI->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Please login using the webbrowser");
    EXPECT_EQ(messages[0].type, ui::TMsgDlgType::mtInformation);
    EXPECT_EQ(messages[0].buttons, ui::mbOK | ui::mbCancel);

    Auth.reset();  // ends the component's threads before the log is read
    const std::string text = log.Text();
    EXPECT_TRUE(log.HasRecord(
        "info",
        "Received access token with scope \"openid profile\" which will expire in 3600 "
        "seconds"))
        << text;
    EXPECT_TRUE(log.HasRecord("info", "HTTP status code 200: OK")) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << "the token reached the log";
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the secret reached the log";
}

TEST_F(OAuth2LoginTest, SecondRequestNeedsNoLogin) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    const std::string first = Auth->GetAccessToken(settings);
    const std::string second = Auth->GetAccessToken(settings);
    EXPECT_EQ(first, second);
    EXPECT_EQ(LoginDialogs(), 1);
    EXPECT_EQ(provider.RequestsTo("authorize").size(), 1u);
}

TEST_F(OAuth2LoginTest, HeldTokenIsUsedAlsoWithOAuth2TurnedOffOrChanged) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    const std::string token = Auth->GetAccessToken(settings);
    settings.UseOAuth2 = false;
    EXPECT_EQ(Auth->GetAccessToken(settings), token);
    settings.UseOAuth2 = true;
    settings.ClientId = "someone-else";
    EXPECT_EQ(Auth->GetAccessToken(settings), token);
    EXPECT_EQ(LoginDialogs(), 1);
}

TEST_F(OAuth2LoginTest, WithoutOAuth2AndWithoutTokenTheLoginFailsWithoutDialog) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    settings.UseOAuth2 = false;
    try {
        Auth->GetAccessToken(settings);
        FAIL() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_STREQ(error.what(), "Login failed; error getting access token from IDP");
    }
    EXPECT_TRUE(UI->Messages().empty());
    EXPECT_TRUE(Browser.OpenedURLs().empty());
}

TEST_F(OAuth2LoginTest, PkceGrantNameInAnyCaseSelectsPkce) {
    IdentityProvider provider({"--require-pkce"});
    auto settings = Prepare(provider, "AUTH2CODEPKCE");
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    const auto authorize = provider.RequestsTo("authorize");
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(authorize[0]["query"]["code_challenge_method"], "S256");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(OAuth2LoginTest, ClientCredentialsGrantNeedsNoBrowserAndNoRefreshToken) {
    IdentityProvider provider;
    auto settings = Prepare(provider, "auth2clientcredentials");
    LogCapture log;
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    EXPECT_TRUE(Browser.OpenedURLs().empty());
    const auto token = provider.RequestsTo("token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0]["grant_type"], "client_credentials");
    // The grant rightly has no refresh token: that is noted, not reported as an error.
    PumpUntil([&] { return !BoxTexts().empty(); }, 10);
    EXPECT_TRUE(BoxTexts().empty());
    Auth.reset();
    EXPECT_TRUE(log.HasRecord("info",
                              "IDP did not provide a refresh token (none is issued for the "
                              "client-credentials grant)"))
        << log.Text();
    EXPECT_EQ(log.Text().find("[error]"), std::string::npos) << log.Text();
}

// The grants that come with a refresh token.
class RefreshingGrantTest : public OAuth2LoginTest,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(RefreshingGrantTest, AnswerWithoutRefreshTokenIsReportedAndTheTokenUsed) {
    IdentityProvider provider({"--no-refresh-token"});
    auto settings = Prepare(provider, GetParam());
    LogCapture log;
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{NoRefreshTokenBox});
    Auth.reset();
    EXPECT_TRUE(log.HasRecord("error", NoRefreshTokenBox)) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Grants, RefreshingGrantTest,
                         ::testing::Values("auth2Code", "auth2CodePKCE"));

TEST_F(OAuth2LoginTest, WrongClientEndsTheWaitWithTheLoginFailedError) {
    IdentityProvider provider({"--client-id", "zelvanto", "--client-secret", "another"});
    auto settings = Prepare(provider);
    LogCapture log;
    try {
        Auth->GetAccessToken(settings);
        FAIL() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_STREQ(error.what(), "Login failed; error getting access token from IDP");
    }
    // The box was up before the caller learnt of the failure.
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"invalid_client; Client authentication failed; "});
    Auth.reset();
    EXPECT_TRUE(log.HasRecord("error", "invalid_client; Client authentication failed; "))
        << log.Text();
}

TEST_F(OAuth2LoginTest, ErrorRedirectEndsTheLoginWithItsErrorTexts) {
    IdentityProvider provider({"--authorize-error", "access_denied"});
    auto settings = Prepare(provider);
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "access_denied; The login was refused; https://idp.example/errors"});
    EXPECT_TRUE(provider.RequestsTo("token").empty());
}

TEST_F(OAuth2LoginTest, TheErrorsAddressIsShownAndLoggedWithoutCredentialsOrSecrets) {
    IdentityProvider provider(
        {"--authorize-error", "access_denied", "--error-uri",
         "https://help:hunter2@idp.example/errors?client_secret=xyzzy&lang=en&access_token=t0k"});
    auto settings = Prepare(provider);
    LogCapture log;
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    const std::string text =
        "access_denied; The login was refused; "
        "https://idp.example/errors?client_secret=***&lang=en&access_token=***";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{text});
    Auth.reset();
    EXPECT_TRUE(log.HasRecord("error", text)) << log.Text();
    EXPECT_EQ(log.Text().find("hunter2"), std::string::npos);
    EXPECT_EQ(log.Text().find("xyzzy"), std::string::npos);
}

TEST_F(OAuth2LoginTest, FailedLoginIsFollowedByANewLoginOnTheNextRequest) {
    IdentityProvider provider({"--client-id", "zelvanto", "--client-secret", "right"});
    auto settings = Prepare(provider);
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    settings.Secret = "right";
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    EXPECT_EQ(LoginDialogs(), 2);
}

TEST_F(OAuth2LoginTest, AnswerWithAnotherStateIsRefusedAndTheLoginGoesOn) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    std::string authorizationURL;
    Auth->Client().OpenBrowser = [&](const std::string& url) { authorizationURL = url; };
    long forgedStatus = 0;
    UI->onModalMessage = [&](ui::TModalMessage&) {
        forgedStatus = testing::Visit(settings.RedirectURL + "?code=stolen&state=forged").Status;
        return ui::mrCancel;
    };
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    EXPECT_EQ(forgedStatus, 400);
    EXPECT_TRUE(provider.RequestsTo("token").empty());
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(OAuth2LoginTest, CancelInTheDialogEndsTheWaitAndTheListener) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    std::string authorizationURL;
    Auth->Client().OpenBrowser = [&](const std::string& url) { authorizationURL = url; };
    UI->onModalMessage = [](ui::TModalMessage&) { return ui::mrCancel; };
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    // The user finishing the browser login afterwards reaches no listener.
    EXPECT_EQ(testing::Visit(authorizationURL).Status, 0);
    EXPECT_TRUE(provider.RequestsTo("token").empty());
}

TEST_F(OAuth2LoginTest, OkInTheDialogKeepsWaitingForTheToken) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    std::string authorizationURL;
    Auth->Client().OpenBrowser = [&](const std::string& url) { authorizationURL = url; };
    UI->onModalMessage = [&](ui::TModalMessage&) {
        // The user presses OK before the browser has finished.
        Browser.Open(authorizationURL);
        return ui::mrOk;
    };
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
}

TEST_F(OAuth2LoginTest, WaitEndsWhenTheProviderNeverAnswers) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    Auth->SetLoginTimeout(std::chrono::milliseconds(300));
    Auth->Client().OpenBrowser = [](const std::string&) {};  // the user abandons the browser
    UI->onModalMessage = [](ui::TModalMessage&) { return ui::mrOk; };
    LogCapture log;
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    EXPECT_NE(log.Text().find("No answer from the identity provider within"), std::string::npos);
}

TEST_F(OAuth2LoginTest, OutcomeBeforeTheDialogIsShownEndsTheLoginWithoutWaitingForTheUser) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    // A browser so quick that the token is there before the dialog: the opener finishes the
    // browser login and, as a caller that comes during the login, waits for its outcome.
    std::string tokenDuringLogin;
    Auth->Client().OpenBrowser = [&](const std::string& url) {
        testing::Visit(url);
        tokenDuringLogin = Auth->GetAccessToken(settings);
    };
    int waitedForUser = 0;
    UI->onModalMessage = [&](ui::TModalMessage&) {
        ++waitedForUser;
        return ui::mrNone;
    };
    const std::string token = Auth->GetAccessToken(settings);
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(tokenDuringLogin, token);
    EXPECT_EQ(waitedForUser, 0);
}

TEST_F(OAuth2LoginTest, ErrorWhileTheDialogIsShownClosesIt) {
    IdentityProvider provider({"--authorize-error", "access_denied"});
    auto settings = Prepare(provider);
    std::string authorizationURL;
    Auth->Client().OpenBrowser = [&](const std::string& url) { authorizationURL = url; };
    UI->onModalMessage = [&](ui::TModalMessage&) {
        Browser.Open(authorizationURL);  // the error arrives while the dialog is up
        return ui::mrNone;
    };
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(OAuth2LoginTest, TokenIsRenewedOnTheComponentsTimer) {
    IdentityProvider provider({"--expires-in", "2"});
    auto settings = Prepare(provider);
    LogCapture log;
    const std::string first = Auth->GetAccessToken(settings);
    std::string current = first;
    for (int i = 0; i < 600 && current == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        current = Auth->GetAccessToken(settings);
    }
    EXPECT_NE(current, first);
    EXPECT_EQ(LoginDialogs(), 1);
    Auth.reset();
    EXPECT_TRUE(log.HasRecord("info", "Received refresh token which will expire in 2 seconds"))
        << log.Text();
}

TEST_F(OAuth2LoginTest, FailedRenewalIsReportedAndTheLastTokenKept) {
    IdentityProvider provider({"--expires-in", "1", "--refresh-error", "invalid_grant"});
    auto settings = Prepare(provider);
    const std::string token = Auth->GetAccessToken(settings);
    PumpUntil([&] { return !BoxTexts().empty(); });
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"invalid_grant; The refresh token was refused; "});
    EXPECT_EQ(Auth->GetAccessToken(settings), token);
}

TEST_F(OAuth2LoginTest, TlsListenerOnTheSettingsPort) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    settings.SSL = true;
    settings.RedirectURL = "https://127.0.0.1:" + std::to_string(settings.Port) + "/";
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    const auto visits = Browser.WaitForVisits();
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].FinalURL.rfind(settings.RedirectURL, 0), 0u);
}

TEST_F(OAuth2LoginTest, ScopeOfSeveralLinesIsOneEntryPerLine) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    settings.Scope = "openid\r\nprofile\nemail";
    Auth->GetAccessToken(settings);
    const auto authorize = provider.RequestsTo("authorize");
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(authorize[0]["query"]["scope"], "openid profile email");
}

TEST_F(OAuth2LoginTest, ListenerThatCannotStartIsReportedAsLoginFailure) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    settings.Port = provider.Port();  // taken
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("port " + std::to_string(provider.Port())), std::string::npos);
    EXPECT_TRUE(Browser.OpenedURLs().empty());
}

TEST_F(OAuth2LoginTest, WorkerThreadHasTheLoginRunOnTheUserInterfaceThread) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    const auto uiThread = std::this_thread::get_id();
    std::atomic<bool> dialogOnUiThread{false};
    UI->onModalMessage = [&](ui::TModalMessage&) {
        dialogOnUiThread = std::this_thread::get_id() == uiThread;
        return ui::mrNone;
    };
    std::string token;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        token = Auth->GetAccessToken(settings);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(dialogOnUiThread);
}

TEST_F(OAuth2LoginTest, CallersDuringALoginWaitForThatLogin) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    std::vector<std::string> tokens(3);
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (auto& token : tokens)
        workers.emplace_back([&] {
            token = Auth->GetAccessToken(settings);
            ++finished;
        });
    PumpUntil([&] { return finished.load() == 3; });
    for (auto& worker : workers) worker.join();
    EXPECT_FALSE(tokens[0].empty());
    EXPECT_EQ(tokens[1], tokens[0]);
    EXPECT_EQ(tokens[2], tokens[0]);
    EXPECT_EQ(provider.RequestsTo("authorize").size(), 1u);
    EXPECT_EQ(LoginDialogs(), 1);
}

TEST_F(OAuth2LoginTest, WorkerThreadGetsTheLoginFailure) {
    IdentityProvider provider({"--authorize-error", "access_denied"});
    auto settings = Prepare(provider);
    std::string error;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            Auth->GetAccessToken(settings);
        } catch (const platform::Exception& e) {
            error = e.what();
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(error, "Login failed; error getting access token from IDP");
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(OAuth2LoginTest, SettingsObjectGivesTheLoginItsValues) {
    IdentityProvider provider;
    const auto values = Prepare(provider, "auth2CodePKCE");
    TSettings settings;
    SetLoginValues(settings, values);
    settings.SetScope("openid\nemail");
    settings.SetClientId("from-settings");
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    const auto authorize = provider.RequestsTo("authorize");
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(authorize[0]["query"]["client_id"], "from-settings");
    EXPECT_EQ(authorize[0]["query"]["scope"], "openid email");
    EXPECT_EQ(authorize[0]["query"]["redirect_uri"], values.RedirectURL);
    EXPECT_EQ(authorize[0]["query"]["code_challenge_method"], "S256");
}

TEST_F(OAuth2LoginTest, TokenRequestsGoThroughTheConfiguredProxyNotTheEnvironments) {
    IdentityProvider provider;
    const auto values = Prepare(provider, "auth2ClientCredentials");
    testing::TinyProxy proxy(testing::IsolatedEnvironment::Root() / "token-proxy", std::nullopt);
    // The environment names a proxy where nothing listens.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
    std::vector<std::unique_ptr<testing::ScopedEnvironmentVariable>> environment;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        environment.push_back(std::make_unique<testing::ScopedEnvironmentVariable>(name, nowhere));
    for (const char* name : {"no_proxy", "NO_PROXY"})
        environment.push_back(
            std::make_unique<testing::ScopedEnvironmentVariable>(name, std::nullopt));
    TSettings settings;
    SetLoginValues(settings, values);
    settings.SetProxy(proxy.Url());
    EXPECT_FALSE(Auth->GetAccessToken(settings).empty());
    const auto token = provider.RequestsTo("token");
    ASSERT_EQ(token.size(), 1u);
    ASSERT_TRUE(token[0]["via"].is_string());
    EXPECT_NE(token[0]["via"].get<std::string>().find("tinyproxy"), std::string::npos);
}

TEST_F(OAuth2LoginTest, AnHttpTokenAddressIsRefusedWithItsReasonAndNoLogin) {
    IdentityProvider provider;
    auto settings = Prepare(provider);
    settings.TokenURL = "http://idp.example/token";
    EXPECT_THROW(Auth->GetAccessToken(settings), platform::Exception);
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"http://idp.example/token\" does not use https"), std::string::npos)
        << boxes[0];
    EXPECT_TRUE(Browser.OpenedURLs().empty());
    EXPECT_TRUE(provider.RequestsTo("authorize").empty());
}

struct GrantCase {
    const char* text;
    platform::oauth2::TOAuth2GrantType grant;
};

class GrantSelection : public ::testing::TestWithParam<GrantCase> {};

TEST_P(GrantSelection, IgnoresCase) {
    EXPECT_EQ(SelectGrantType(GetParam().text), GetParam().grant);
}

using platform::oauth2::TOAuth2GrantType;
INSTANTIATE_TEST_SUITE_P(
    Texts, GrantSelection,
    ::testing::Values(GrantCase{"auth2CodePKCE", TOAuth2GrantType::auth2CodePKCE},
                      GrantCase{"AUTH2CODEPKCE", TOAuth2GrantType::auth2CodePKCE},
                      GrantCase{"auth2ClientCredentials", TOAuth2GrantType::auth2ClientCredentials},
                      GrantCase{"Auth2clientcredentials", TOAuth2GrantType::auth2ClientCredentials},
                      GrantCase{"auth2Code", TOAuth2GrantType::auth2Code},
                      GrantCase{"auth2Password", TOAuth2GrantType::auth2Code},
                      GrantCase{"", TOAuth2GrantType::auth2Code},
                      GrantCase{"auth2CodePKCE ", TOAuth2GrantType::auth2Code}));

TEST(ScopeEntries, OneEntryPerLine) {
    using List = std::vector<std::string>;
    EXPECT_EQ(ScopeEntries("openid profile email"), List{"openid profile email"});
    EXPECT_EQ(ScopeEntries("openid\nprofile"), (List{"openid", "profile"}));
    EXPECT_EQ(ScopeEntries("openid\r\nprofile\r\n"), (List{"openid", "profile"}));
    EXPECT_EQ(ScopeEntries("a\r\rb"), (List{"a", "", "b"}));
    EXPECT_EQ(ScopeEntries(""), List{});
}

}  // namespace
}  // namespace zelvanto
