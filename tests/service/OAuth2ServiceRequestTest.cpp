// Service requests made with OAuth2 on: the configuration request carries the login's token.
#include <gtest/gtest.h>

#include "ReferenceService.h"
#include "platform/oauth2/IdentityProvider.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "service/OAuth2.h"
#include "service/Settings.h"

namespace zelvanto {
namespace {

namespace ui = platform::ui;
using testing::IdentityProvider;

class OAuth2ServiceRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sync::SetMainThread();
        auto scripted = std::make_unique<ui::TScriptedUserInterface>();
        UI = scripted.get();
        ui::SetUserInterface(std::move(scripted));
        Service.Start();
        OAuth2Authentication = std::make_unique<TOAuth2Authentication>();
        OAuth2Authentication->Client().OpenBrowser = [this](const std::string& url) {
            Browser.Open(url);
        };
    }
    void TearDown() override {
        OAuth2Authentication.reset();
        ui::SetUserInterface(nullptr);
    }

    std::unique_ptr<TSettings> SettingsFor(const IdentityProvider& provider) {
        auto settings = std::make_unique<TSettings>();
        settings->SetZelvantoURL(Service.BaseUrl());
        settings->SetUsername("user");
        settings->SetPassword("secret");
        settings->SetUseOAuth2(true);
        settings->SetAuthURL(provider.AuthURL());
        settings->SetTokenURL(provider.TokenURL());
        settings->SetGrantType("auth2CodePKCE");
        settings->SetClientId("zelvanto");
        settings->SetIP("127.0.0.1");
        settings->SetPort(testing::FreeLoopbackPort());
        settings->SetRedirectURL("http://127.0.0.1:" + std::to_string(settings->Port()) + "/");
        return settings;
    }

    ui::TScriptedUserInterface* UI = nullptr;
    testing::TestBrowser Browser;
    refservice::ReferenceService Service;
};

TEST_F(OAuth2ServiceRequestTest, ConfigurationRequestCarriesTheBearerToken) {
    IdentityProvider provider;
    auto settings = SettingsFor(provider);
    // The login runs for the first request; the service then accepts the token it gave.
    const std::string token = OAuth2Authentication->GetAccessToken(*settings);
    auto scenario = Service.CurrentScenario();
    scenario.BearerTokens = {token};
    Service.SetScenario(scenario);
    settings->LoadAvailableConfigs();
    settings->LoadAvailableConfigs();
    const auto requests = Service.Log().Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + token);
    EXPECT_EQ(provider.RequestsTo("authorize").size(), 1u);
}

TEST_F(OAuth2ServiceRequestTest, FailedLoginIsACommunicationErrorAndSendsNoRequest) {
    IdentityProvider provider({"--authorize-error", "access_denied"});
    auto settings = SettingsFor(provider);
    try {
        settings->LoadAvailableConfigs();
        FAIL() << "no error";
    } catch (const platform::Exception& error) {
        EXPECT_STREQ(error.what(),
                     "Error communicating with Zelvanto SaaS; Login failed; error getting access "
                     "token from IDP");
    }
    EXPECT_EQ(Service.Log().Count(), 0u);
    EXPECT_EQ(UI->MessageTexts().back(),
              "access_denied; The login was refused; https://idp.example/errors");
}

}  // namespace
}  // namespace zelvanto
