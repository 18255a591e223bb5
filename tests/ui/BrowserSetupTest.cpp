// What both tabs do with their browser, on the real engine against the reference service:
// a failed or missing loader, the user agent, the authorization of the service's requests
// (password and OAuth2), challenges and new windows.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/oauth2/IdentityProvider.h"
#include "platform/sync/Sync.h"
#include "platform/webview/ForeignRequestNotes.h"
#include "service/OAuth2.h"
#include "support/ScopedEnvironment.h"
#include "ui/BrowserTabTesting.h"
#include "ui/MessagesForm.h"
#include "ui/ReportForm.h"

namespace zelvanto {
namespace {

using namespace std::chrono_literals;
using testing::LoadIn;
using testing::WaitFor;

class BrowserSetupTest : public testing::TBrowserTabTest {
  protected:
    // How often the log holds `text`.
    std::size_t LogCount(const std::string& text) const {
        std::size_t count = 0;
        const std::string log = LogText();
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    // What the log says of a window that nobody asked for.
    static constexpr const char* DroppedWindow = "without the user's asking";

    // OAuth2 on with `grantType` against the identity provider.
    void UseOAuth2(testing::IdentityProvider& provider, const std::string& grantType) {
        platform::sync::SetMainThread();
        OAuth2Authentication = std::make_unique<TOAuth2Authentication>();
        ZelvantoSettings->SetUseOAuth2(true);
        ZelvantoSettings->SetAuthURL(provider.AuthURL());
        ZelvantoSettings->SetTokenURL(provider.TokenURL());
        ZelvantoSettings->SetGrantType(grantType);
        ZelvantoSettings->SetClientId("zelvanto");
    }
    // OAuth2 with PKCE against the identity provider, the login's browser played by
    // `systemBrowser`, its listener on a free loopback port.
    void UseOAuth2Login(testing::IdentityProvider& provider, testing::TestBrowser& systemBrowser) {
        UseOAuth2(provider, "auth2CodePKCE");
        OAuth2Authentication->Client().OpenBrowser = [&systemBrowser](const std::string& url) {
            systemBrowser.Open(url);
        };
        ZelvantoSettings->SetPassword("");
        ZelvantoSettings->SetIP("127.0.0.1");
        ZelvantoSettings->SetPort(testing::FreeLoopbackPort());
        ZelvantoSettings->SetRedirectURL(
            "http://127.0.0.1:" + std::to_string(ZelvantoSettings->Port()) + "/");
    }
};

constexpr const char* ReportPath = "/download/dat/job-7/work/app/doc/index.html";

TEST_F(BrowserSetupTest, AFailedLoaderIsLoggedAndShownOncePerTabAndNoPageIsShown) {
    ::setenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess", 1);
    StartLoader();
    const std::string error = platform::webview::GlobalWebView2Loader->ErrorMessage();
    ASSERT_FALSE(error.empty());
    auto& messages = NewTab<TMessagesFrm>();
    auto& report = NewTab<TReportFrm>();
    EXPECT_EQ(UI->MessageTexts(), (std::vector<std::string>{error, error}));
    EXPECT_EQ(UI->Messages()[0].type, platform::ui::TMsgDlgType::mtError);
    const std::string log = LogText();
    const auto first = log.find("[error] Addin (");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(error, first), std::string::npos);
    EXPECT_NE(log.find(error, log.find(error) + 1), std::string::npos) << "logged once per tab";
    EXPECT_EQ(report.Navigate(platform::com::Bstr(ReportUrl()).Get()), platform::com::S_OK);
    QTest::qWait(600);
    EXPECT_FALSE(messages.WVBrowser->Initialized());
    EXPECT_FALSE(report.WVBrowser->Initialized());
    EXPECT_EQ(Service.Log().Count(), 0u);
}

// The start-up failed before the loader could run (its reason handed to the loader), or made
// no loader at all: each tab shows why it has no browser, as for a loader that failed.
struct NotStartedCase {
    const char* Name;
    const char* Reason;  // handed to the loader; nullptr: no loader at all
    const char* Shown;
};

void PrintTo(const NotStartedCase& value, std::ostream* out) {
    *out << value.Name;
}

class BrowserNotStartedTest : public BrowserSetupTest,
                              public ::testing::WithParamInterface<NotStartedCase> {};

TEST_P(BrowserNotStartedTest, EachTabShowsWhyItHasNoBrowserAndLoadsNothing) {
    const NotStartedCase& c = GetParam();
    if (c.Reason) GlobalWebView2LoaderNotStarted(c.Reason);
    auto& report = NewTab<TReportFrm>();
    NewTab<TMessagesFrm>();
    EXPECT_EQ(UI->MessageTexts(), (std::vector<std::string>{c.Shown, c.Shown}));
    for (const auto& message : UI->Messages()) {
        EXPECT_EQ(message.type, platform::ui::TMsgDlgType::mtError);
        EXPECT_EQ(message.buttons, platform::ui::mbOK);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("[error] Addin ("), std::string::npos) << log;
    EXPECT_NE(log.find(c.Shown), std::string::npos) << log;
    EXPECT_EQ(report.Navigate(platform::com::Bstr(ReportUrl()).Get()), platform::com::S_OK);
    QTest::qWait(600);
    EXPECT_FALSE(report.WVBrowser->Initialized());
    EXPECT_EQ(report.HeldUrl(), ReportUrl());
    EXPECT_EQ(Service.Log().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, BrowserNotStartedTest,
    ::testing::Values(
        NotStartedCase{"NeverRan", "The embedded browser cannot start: the data folder is a file",
                       "The embedded browser cannot start: the data folder is a file"},
        NotStartedCase{"Missing", nullptr, LoaderMissingText}),
    [](const ::testing::TestParamInfo<NotStartedCase>& info) {
        return std::string(info.param.Name);
    });

TEST_F(BrowserSetupTest, ALoaderThatRanKeepsItsOwnOutcome) {
    StartLoader();
    GlobalWebView2LoaderNotStarted("The embedded browser cannot start: too late");
    auto& report = NewTabWithBrowser<TReportFrm>();
    EXPECT_TRUE(report.WVBrowser->Initialized());
    EXPECT_TRUE(UI->MessageTexts().empty());
}

TEST_F(BrowserSetupTest, TheServiceSeesTheUserAgentSuffixExactlyOnceWithBothTabsOpen) {
    StartLoader();
    auto& messages = NewTabWithBrowser<TMessagesFrm>();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    ASSERT_TRUE(LoadIn(messages.WVBrowser->Page(), [&] {
        messages.WVBrowser->Navigate(Service.ServiceUrl() + "dashboard/wiki?key=msg-1");
    }));
    const std::string suffix = " (Zelvanto EA add-in)";
    ASSERT_GT(Service.Log().Count(), 2u);
    for (const auto& request : Service.Log().Requests()) {
        const std::string agent = request.Header("User-Agent");
        ASSERT_GE(agent.size(), suffix.size()) << agent;
        EXPECT_EQ(agent.substr(agent.size() - suffix.size()), suffix) << agent;
        EXPECT_EQ(agent.find(suffix), agent.size() - suffix.size()) << agent;
    }
}

TEST_F(BrowserSetupTest, ThePasswordReachesThePageAndItsSubResourcesAndNoOtherOrigin) {
    const std::string other = "http://localhost:" + std::to_string(Service.Port()) + "/";
    Service.ChangeScenario([&](refservice::Scenario& s) { s.ReportOtherOrigin = other; });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    const std::string doc = "/download/dat/job-7/work/app/doc/";
    // The frame's request may still be under way when the page reports its load.
    for (const char* name : {"index.html", "style.css", "frame.html"})
        ASSERT_TRUE(WaitFor([&] { return !RequestsFor(doc + name).empty(); })) << name;
    const std::string basic = "Basic dXNlcjpzZWNyZXQ=";  // user:secret
    for (const char* name : {"index.html", "style.css", "frame.html"}) {
        const auto requests = RequestsFor(doc + name);
        EXPECT_EQ(requests[0].Header("Authorization"), basic) << name;
    }
    // The image of another origin is refused: the browser cannot tell it from a redirect of
    // one of the page's requests, which would take the password along.
    const std::string image = other + doc.substr(1) + "logo.svg";
    ASSERT_TRUE(WaitFor([&] { return LogText().find(image) != std::string::npos; }));
    EXPECT_NE(LogText().find("[warn] Addin"), std::string::npos);
    for (const auto& request : Service.Log().Requests())
        EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(Service.Port()));
}

// A look-alike of the service: its base URL without the "/" followed by more characters of
// the address ("http://127.0.0.1:4321" and "http://127.0.0.1:43210/"), served by a second
// reference service. Ports stand in for host names here, so that the test runs in any
// process (host names need the engine's flags, RealAddressTest).
class LookAlikeHostTest : public BrowserSetupTest {
  protected:
    void SetUp() override {
        BrowserSetupTest::SetUp();
        Service.Stop();
        for (int port = 2000 + ::getpid() % 4000; !Started && port < 6553; port += 37) {
            try {
                Service.Start("127.0.0.1", port);
                LookAlike.Start("127.0.0.1", port * 10 + 7);
                Started = true;
            } catch (const std::exception&) {
                Service.Stop();
            }
        }
        ASSERT_TRUE(Started);
        std::string base = Service.BaseUrl();
        base.pop_back();
        ZelvantoSettings->SetZelvantoURL(base);
        StartLoader();
    }
    refservice::ReferenceService LookAlike;
    bool Started = false;
};

TEST_F(LookAlikeHostTest, ALookAlikeHostGetsNoCredentialsNeitherAsHeaderNorAsAnswer) {
    const std::string withoutSlash = Service.BaseUrl().substr(0, Service.BaseUrl().size() - 1);
    ASSERT_EQ(LookAlike.BaseUrl().rfind(withoutSlash, 0), 0u) << LookAlike.BaseUrl();
    auto& report = NewTabWithBrowser<TReportFrm>();
    LoadIn(report.WVBrowser->Page(),
           [&] { report.WVBrowser->Navigate(ReportUrl(LookAlike.BaseUrl())); });
    QTest::qWait(300);
    std::vector<refservice::LoggedRequest> lookAlike;
    for (const auto& request : LookAlike.Log().Requests())
        if (request.Path == ReportPath) lookAlike.push_back(request);
    ASSERT_EQ(lookAlike.size(), 1u) << "the challenge was answered";
    EXPECT_FALSE(lookAlike[0].HasHeader("Authorization"));
    // The service's own address gets them.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    const auto own = RequestsFor(ReportPath);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(BrowserSetupTest, AChallengeUnderTheServiceAddressIsAnsweredWhateverTheLettersCase) {
    std::string upper = Service.BaseUrl();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ZelvantoSettings->SetZelvantoURL(upper);  // "HTTP://127.0.0.1:port/"
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    // The challenge page refuses its first request, whatever it carries.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.WVBrowser->Navigate(Service.ServiceUrl() + "challenge/page");
    }));
    const auto requests = RequestsFor("/zelvanto-executor/challenge/page");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_NE(testing::PageText(*report.WVBrowser->Page()).find("Let in"), std::string::npos);
}

TEST_F(BrowserSetupTest, RefusedCredentialsAreNotSentAgainUntilANewNavigation) {
    ZelvantoSettings->SetPassword("wrong");
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); });
    QTest::qWait(500);  // an endless loop would go on meanwhile
    EXPECT_EQ(RequestsFor(ReportPath).size(), 2u) << "the header's try and one answer";
    EXPECT_NE(testing::PageText(*report.WVBrowser->Page()).find("Unauthorized"), std::string::npos);
    // A new navigation answers again; so do changed credentials.
    LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); });
    QTest::qWait(300);
    EXPECT_EQ(RequestsFor(ReportPath).size(), 4u);
    ZelvantoSettings->SetPassword("secret");
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    EXPECT_NE(testing::PageText(*report.WVBrowser->Page()).find("Report of job-7"),
              std::string::npos);
}

TEST_F(BrowserSetupTest, ChallengesStayUnansweredWithoutUserNameOrPassword) {
    ZelvantoSettings->SetPassword("");
    StartLoader();
    auto& messages = NewTabWithBrowser<TMessagesFrm>();
    LoadIn(messages.WVBrowser->Page(), [&] { messages.WVBrowser->Navigate(ReportUrl()); });
    QTest::qWait(300);
    EXPECT_EQ(RequestsFor(ReportPath).size(), 1u);
}

TEST_F(BrowserSetupTest, NewWindowsOpenInTheTabForTheServiceAndInTheDefaultBrowserOtherwise) {
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    const auto windows = QApplication::topLevelWidgets().size();
    platform::webview::TNewWindowRequestedEventArgs outside{"https://www.example.org/zelvanto"};
    outside.IsUserInitiated = true;
    report.WVBrowser->OnNewWindowRequested(*report.WVBrowser, outside);
    EXPECT_TRUE(outside.Handled);
    ASSERT_EQ(Shell.size(), 1u);
    EXPECT_EQ(Shell[0].verb, "open");
    EXPECT_EQ(Shell[0].file, "https://www.example.org/zelvanto");
    // One the user did not ask for is logged and dropped.
    platform::webview::TNewWindowRequestedEventArgs unasked{"https://www.example.org/offer"};
    report.WVBrowser->OnNewWindowRequested(*report.WVBrowser, unasked);
    EXPECT_TRUE(unasked.Handled);
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_NE(LogText().find("[info] Addin"), std::string::npos);
    EXPECT_NE(LogText().find("\"https://www.example.org/offer\" without the user's asking"),
              std::string::npos);
    platform::webview::TNewWindowRequestedEventArgs mail{"mailto:someone@example.org"};
    report.WVBrowser->OnNewWindowRequested(*report.WVBrowser, mail);
    EXPECT_TRUE(mail.Handled);
    EXPECT_EQ(Shell.size(), 1u) << "only web addresses are opened";
    // A page of the service opens in the tab when the user asked for it, and not at all
    // otherwise: the engine does not say which page asked.
    const std::string other = Service.BaseUrl() + "download/dat/job-7/work/app/doc/other.html";
    platform::webview::TNewWindowRequestedEventArgs unaskedService{other + "?unasked"};
    report.WVBrowser->OnNewWindowRequested(*report.WVBrowser, unaskedService);
    EXPECT_TRUE(unaskedService.Handled);
    EXPECT_NE(LogText().find("\"" + other + "?unasked\" without the user's asking"),
              std::string::npos);
    platform::webview::TNewWindowRequestedEventArgs service{other};
    service.IsUserInitiated = true;
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.WVBrowser->OnNewWindowRequested(*report.WVBrowser, service);
    }));
    EXPECT_TRUE(service.Handled);
    EXPECT_EQ(report.WVBrowser->Page()->url().toString().toStdString(), other);
    const auto requests = RequestsFor("/download/dat/job-7/work/app/doc/other.html");
    ASSERT_EQ(requests.size(), 1u) << "the unasked window was opened";
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(BrowserSetupTest, LinksWithATargetThatTheUserClicksOpenAndAScriptsOwnWindowsDoNot) {
    Change([](refservice::Scenario& s) {
        s.Pages["pages/offers.html"] =
            "<!DOCTYPE html><p>Offers</p><script>for (var i = 0; i < 6; ++i)"
            " window.open('https://www.example.org/offer-' + i);</script>";
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    const auto windows = QApplication::topLevelWidgets().size();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        ASSERT_TRUE(ClickElement(*report.WVBrowser->View(), "service-link"));
    }));
    EXPECT_NE(report.WVBrowser->Page()->url().toString().toStdString().find("other.html"),
              std::string::npos);
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    ASSERT_TRUE(ClickElement(*report.WVBrowser->View(), "outside-link"));
    ASSERT_TRUE(WaitFor([&] { return !Shell.empty(); }));
    EXPECT_EQ(Shell[0].file, "https://www.example.org/zelvanto");
    // A page whose script opens windows by itself opens none of them.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.WVBrowser->Navigate(Service.BaseUrl() + "pages/offers.html");
    }));
    ASSERT_TRUE(WaitFor([&] { return LogCount(DroppedWindow) == 6; })) << LogText();
    EXPECT_EQ(Shell.size(), 1u);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST_F(BrowserSetupTest, BothTabsHaveTheirDeveloperToolsOff) {
    StartLoader();
    auto& messages = NewTabWithBrowser<TMessagesFrm>();
    auto& report = NewTabWithBrowser<TReportFrm>();
    for (platform::webview::TWVBrowser* browser :
         {messages.WVBrowser.get(), report.WVBrowser.get()}) {
        EXPECT_FALSE(browser->CoreWebView2Settings().AreDevToolsEnabled);
        // The context menu has no "Inspect", and asking for it opens nothing.
        QAction* inspect = browser->Page()->action(QWebEnginePage::InspectElement);
        EXPECT_FALSE(inspect->isVisible());
        EXPECT_FALSE(inspect->isEnabled());
        browser->Page()->triggerAction(QWebEnginePage::InspectElement);
        EXPECT_EQ(browser->Page()->devToolsPage(), nullptr);
    }
}

// A site of another party beside the service, that records what it receives: the service's
// pages send requests that the service redirects there.
class CrossOriginTest : public BrowserSetupTest {
  protected:
    void SetUp() override {
        BrowserSetupTest::SetUp();
        Other.ChangeScenario([](refservice::Scenario& s) { s.OpenToEveryone = true; });
        Other.Start();
        const std::string other = Other.BaseUrl();
        Change([&](refservice::Scenario& s) {
            for (const Hop& hop : Hops) {
                s.Redirects[hop.Redirect] = other + hop.Target;
                if (!hop.Body.empty()) s.Pages["pages/" + hop.Kind + ".html"] = PageWith(hop);
            }
        });
    }
    void TearDown() override {
        Controls.clear();
        OAuth2Authentication.reset();
        BrowserSetupTest::TearDown();
    }

    struct Hop {
        std::string Kind;
        std::string Body;      // of the service's page that asks; empty: the page itself
        std::string Redirect;  // the service's address that redirects to the other site
        std::string Target;
    };
    static std::string PageWith(const Hop& hop) {
        return "<!DOCTYPE html><html><head><link rel=\"stylesheet\" "
               "href=\"/download/dat/job-7/work/app/doc/style.css?for=" +
               hop.Kind + "\"></head><body>" + hop.Body + "</body></html>";
    }

    // The authorization of the client-credentials grant against `provider`.
    std::string UseClientCredentials(testing::IdentityProvider& provider) {
        UseOAuth2(provider, "auth2ClientCredentials");
        ZelvantoSettings->SetSecret("s3cret");
        const std::string token = OAuth2Authentication->GetAccessToken(*ZelvantoSettings);
        EXPECT_FALSE(token.empty());
        return "Bearer " + token;
    }

    // Each page's redirected request begins with `authorization`, the page's own style sheet
    // gets it, and the other site gets none: the browser refuses the hop and says so. The
    // tab stays in Report.
    void ExpectNoHopTakesTheAuthorizationAway(const std::string& authorization) {
        StartLoader();
        auto& report = NewTabWithBrowser<TReportFrm>();
        Report = &report;
        for (const Hop& hop : Hops) {
            SCOPED_TRACE(hop.Kind);
            const std::string address =
                ServiceAddress() +
                (hop.Body.empty() ? hop.Redirect : "pages/" + hop.Kind + ".html");
            LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(address); });
            const std::string refusal =
                "from \"" + address + "\" to \"" + Other.BaseUrl() + hop.Target + "\"";
            EXPECT_TRUE(
                WaitFor([&] { return LogText().find(refusal) != std::string::npos; }, 10000))
                << refusal;
            const auto redirected = RequestsFor("/" + hop.Redirect);
            ASSERT_EQ(redirected.size(), 1u);
            EXPECT_EQ(redirected[0].Header("Authorization"), authorization);
            if (hop.Body.empty()) continue;
            bool styled = false;
            for (const auto& request : RequestsFor("/download/dat/job-7/work/app/doc/style.css"))
                if (request.Query == "for=" + hop.Kind) {
                    styled = true;
                    EXPECT_EQ(request.Header("Authorization"), authorization);
                }
            EXPECT_TRUE(styled);
        }
        // The engine did not even begin the hops (nor a fetch's preflight).
        for (const auto& request : Other.Log().Requests())
            ADD_FAILURE() << request.Method << " " << request.Path << " reached the other site"
                          << (request.HasHeader("Authorization") ? " with the authorization" : "");
    }

    // The address of the service that the settings name.
    std::string ServiceAddress() const { return ZelvantoSettings->ZelvantoURL(); }

    void ExpectTheOtherSiteGotNoAuthorization() {
        for (const auto& request : Other.Log().Requests())
            EXPECT_FALSE(request.HasHeader("Authorization"))
                << request.Method << " " << request.Path << " reached the other site with it";
    }

    // Holds the tab's thread for `hold` once the handler has been given a request for an
    // address that `held` names, as a host at work holds it: a redirect that the engine
    // followed before the browser could refuse it would then reach the other site every time.
    static void HoldTheTabAfterRequests(platform::webview::TWVBrowser& browser,
                                        std::function<bool(const std::string& uri)> held,
                                        std::chrono::milliseconds hold = 300ms) {
        browser.OnWebResourceRequested = [given = browser.OnWebResourceRequested,
                                          held = std::move(held), hold](auto& self, auto& args) {
            given(self, args);
            if (held(args.Uri()))
                QTimer::singleShot(0, [hold] { std::this_thread::sleep_for(hold); });
        };
    }
    static bool Every(const std::string&) { return true; }

    // A page of the service, "pages/<name>.html", that shows the other site's `page` in a
    // frame; answers its address.
    std::string ServicePageFraming(const std::string& name, const std::string& page) {
        Change([&](refservice::Scenario& s) {
            s.Pages["pages/" + name + ".html"] =
                "<!DOCTYPE html><iframe src=\"" + Other.BaseUrl() + page + "\"></iframe>";
        });
        return Service.BaseUrl() + "pages/" + name + ".html";
    }

    const std::vector<Hop> Hops{
        {"image", "<img src=\"/go/image\">", "go/image", "landing.svg"},
        {"frame", "<iframe src=\"/go/frame\"></iframe>", "go/frame", "landing.html"},
        {"fetch", "<script>fetch('/go/data').catch(function () {});</script>", "go/data", "data"},
        {"page", "", "go/page", "landing.html"},
    };
    refservice::ReferenceService Other;
    TReportFrm* Report = nullptr;
};

TEST_F(CrossOriginTest, NoRedirectTakesThePasswordToAnotherOrigin) {
    ExpectNoHopTakesTheAuthorizationAway("Basic dXNlcjpzZWNyZXQ=");  // user:secret
}

TEST_F(CrossOriginTest, NoRedirectTakesTheBearerTokenToAnotherOrigin) {
    testing::IdentityProvider provider;
    ExpectNoHopTakesTheAuthorizationAway(UseClientCredentials(provider));
}

// The service as real deployments address it: by a name on the default port, by a name that
// the engine writes in another form (ACE), or at an IPv6 address. The engine's host resolver
// takes the names to the reference service on loopback.
struct RealAddressCase {
    const char* Name;
    const char* Host;        // as the settings name it; nullptr: the IPv6 loopback address
    const char* MappedHost;  // as the engine writes it
    bool OAuth2;
};

void PrintTo(const RealAddressCase& value, std::ostream* out) {
    *out << value.Name;
}

class RealAddressTest : public CrossOriginTest,
                        public ::testing::WithParamInterface<RealAddressCase> {
  protected:
    void SetUp() override {
        CrossOriginTest::SetUp();
        if (EngineStartedInThisProcess) GTEST_SKIP() << "needs a process of its own (flags)";
        const RealAddressCase& c = GetParam();
        if (c.Host) {
            Flags.emplace("QTWEBENGINE_CHROMIUM_FLAGS",
                          testing::HostMappingFlags(
                              {{c.MappedHost, "127.0.0.1:" + std::to_string(Service.Port())}}));
            ZelvantoSettings->SetZelvantoURL(std::string("http://") + c.Host + "/");
        } else {
            Service.Stop();
            try {
                Service.Start("::1");
            } catch (const std::exception& error) {
                GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
            }
            ZelvantoSettings->SetZelvantoURL(Service.BaseUrl());  // "http://[::1]:port/"
        }
    }

    std::optional<testing::ScopedEnvironmentVariable> Flags;
};

// The documents of the service get the content security policy, which keeps every
// sub-resource and its redirects to the service's own origin, and no redirect takes the
// user's authorization to the other site.
TEST_P(RealAddressTest, TheServicesDocumentsGetThePolicyAndNoRedirectTakesTheAuthorization) {
    std::optional<testing::IdentityProvider> provider;
    const std::string authorization =
        GetParam().OAuth2 ? UseClientCredentials(provider.emplace()) : "Basic dXNlcjpzZWNyZXQ=";
    ExpectNoHopTakesTheAuthorizationAway(authorization);
    ASSERT_NE(Report, nullptr);
    ASSERT_TRUE(LoadIn(Report->WVBrowser->Page(), [&] {
        Report->WVBrowser->Navigate(ServiceAddress() + "pages/image.html");
    }));
    ASSERT_EQ(RequestsFor("/pages/image.html").back().Header("Authorization"), authorization);
    const std::string policy = testing::ContentPolicyOf(*Report->WVBrowser->Page());
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
    EXPECT_NE(policy.find("img-src 'self'"), std::string::npos) << policy;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RealAddressTest,
    ::testing::Values(RealAddressCase{"DefaultPort", "service.test", "service.test", false},
                      RealAddressCase{"DefaultPortWithOAuth2", "service.test", "service.test",
                                      true},
                      RealAddressCase{"NameInAnotherForm", "b\u00fccher.example.org",
                                      "xn--bcher-kva.example.org", false},
                      RealAddressCase{"NameInAnotherFormWithOAuth2", "b\u00fccher.example.org",
                                      "xn--bcher-kva.example.org", true},
                      RealAddressCase{"IPv6", nullptr, nullptr, false},
                      RealAddressCase{"IPv6WithOAuth2", nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<RealAddressCase>& info) {
        return std::string(info.param.Name);
    });

// A test's name for its grant: Bearer (OAuth2) or Basic (the password).
std::string GrantName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Bearer" : "Basic";
}

// The service's documents and workers that would go without the content security policy:
// SVG documents (in an object, in a frame, as the page), XHTML documents (without a head, as a
// frame and as the page; with a head, as the page) and a dedicated worker. Each sends an
// image (a worker an import instead), a no-cors fetch and a CORS fetch to service addresses
// that redirect to the other site; the headers of those shown as the page name a preload
// there too, which goes without the authorization. The tab's thread is held for a moment after each
// of those requests has been given the authorization, as a host at work holds it: a redirect that
// the engine follows before the browser can refuse it then reaches the other site every time.
struct Carrier {
    std::string Name;      // its requests go to "go/<Name>/<kind>"
    std::string Document;  // the carrier, "pages/<file>"
    std::string Content;
    std::string Host;  // the service page that holds it; empty: the tab shows it as the page
};

std::string Sends(const std::string& name) {
    return "fetch('/go/" + name + "/no-cors', {mode: 'no-cors'}).catch(function () {});" +
           "fetch('/go/" + name + "/cors').catch(function () {});";
}

std::string Svg(const std::string& name) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
           "<image href=\"/go/" +
           name + "/image\" width=\"8\" height=\"8\"/><script>" + Sends(name) + "</script></svg>";
}

std::string Xhtml(const std::string& name, bool head) {
    return std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\">") +
           (head ? "<head><title>XHTML</title></head>" : "") + "<body><p>XHTML</p><img src=\"/go/" +
           name + "/image\"/><script>" + Sends(name) + "</script></body></html>";
}

std::vector<Carrier> Carriers() {
    return {
        {"svg-object", "pages/svg-object.svg", Svg("svg-object"),
         "<!DOCTYPE html><object data=\"/pages/svg-object.svg\" type=\"image/svg+xml\"></object>"},
        {"svg-frame", "pages/svg-frame.svg", Svg("svg-frame"),
         "<!DOCTYPE html><iframe src=\"/pages/svg-frame.svg\"></iframe>"},
        {"svg-page", "pages/svg-page.svg", Svg("svg-page"), ""},
        {"xhtml-frame", "pages/xhtml-frame.xhtml", Xhtml("xhtml-frame", false),
         "<!DOCTYPE html><iframe src=\"/pages/xhtml-frame.xhtml\"></iframe>"},
        {"xhtml-page", "pages/xhtml-page.xhtml", Xhtml("xhtml-page", false), ""},
        {"xhtml-head-page", "pages/xhtml-head-page.xhtml", Xhtml("xhtml-head-page", true), ""},
        {"worker", "pages/worker.js", Sends("worker") + "importScripts('/go/worker/import');",
         "<!DOCTYPE html><p>Worker</p><script>new Worker('/pages/worker.js');</script>"},
    };
}

class PolicyCarrierTest : public CrossOriginTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        CrossOriginTest::SetUp();
        Change([&](refservice::Scenario& s) {
            for (const Carrier& carrier : Carriers()) {
                s.Pages[carrier.Document] = carrier.Content;
                if (!carrier.Host.empty())
                    s.Pages["pages/" + carrier.Name + ".html"] = carrier.Host;
                else  // the page: a preload that its headers name comes before its document
                    s.PageHeaders[carrier.Document] = {
                        {"Link", "</go/" + carrier.Name + "/preload>; rel=preload; as=style"}};
                for (const char* kind : {"image", "no-cors", "cors", "import", "preload"})
                    s.Redirects["go/" + carrier.Name + "/" + kind] =
                        Other.BaseUrl() + "landing/" + carrier.Name + "/" + kind;
            }
        });
    }

    std::size_t RedirectingRequestsOf(const Carrier& carrier) const {
        std::size_t count = 0;
        for (const auto& request : Service.Log().Requests())
            count += request.Path.starts_with("/go/" + carrier.Name + "/");
        return count;
    }

    // The text of the carrier's document: of the page, or of the object or frame in it.
    static std::string DocumentText(QWebEnginePage& page) {
        return testing::Evaluate(
                   page, QStringLiteral("(function () { var e = document.querySelector('object, "
                                        "iframe'), d = e ? e.contentDocument : document;"
                                        " return d && d.documentElement ?"
                                        " d.documentElement.textContent : ''; })()"))
            .toString()
            .toStdString();
    }
};

TEST_P(PolicyCarrierTest, NoCarrierWithoutThePolicyTakesTheAuthorizationToAnotherSite) {
    std::optional<testing::IdentityProvider> provider;
    if (GetParam()) UseClientCredentials(provider.emplace());
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    HoldTheTabAfterRequests(
        *report.WVBrowser,
        [](const std::string& uri) {
            return uri.find("/go/") != std::string::npos;  // the redirecting addresses
        },
        500ms);
    for (const Carrier& carrier : Carriers()) {
        SCOPED_TRACE(carrier.Name);
        const std::string shown =
            ServiceAddress() +
            (carrier.Host.empty() ? carrier.Document : "pages/" + carrier.Name + ".html");
        LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(shown); });
        // Each carrier sends three requests, if it may; their hops come within the hold.
        WaitFor([&] { return RedirectingRequestsOf(carrier) >= 3; }, 2000);
        QTest::qWait(700);
        if (carrier.Name != "worker") {
            const std::string text = DocumentText(*report.WVBrowser->Page());
            EXPECT_NE(text.find("is not shown"), std::string::npos) << text;
        }
        if (carrier.Host.empty()) {
            const auto preloads = RequestsFor("/go/" + carrier.Name + "/preload");
            ASSERT_FALSE(preloads.empty());
            EXPECT_FALSE(preloads[0].HasHeader("Authorization"));
        }
    }
    ExpectTheOtherSiteGotNoAuthorization();
}

INSTANTIATE_TEST_SUITE_P(Authorizations, PolicyCarrierTest, ::testing::Bool(), GrantName);

// Service pages as real servers send them: with a policy of their own that may forbid the
// page's requests to its own origin, with a preload that a response header names, at an address
// with user information, and left by navigations that do not replace them (a download, by an
// attachment or by a download link the user or the page clicks, an answer without content, a
// redirect to another host that the browser refuses, a navigation stopped by the page or by the
// user). Each is reached as service pages are: by the browser's navigation, by the user's click
// on a link of another service page, and by another service page's refresh. Each page loads its
// own style sheet and picture and a picture through a service address that redirects to the
// other site; once the page's navigation has ended, it loads another picture, a fetch, and a
// fetch that the service redirects to the other site. The tab's thread is held after each
// authorised request, as a busy host holds it.
//
// A preload that the answer's headers name is asked for as the page's navigation commits, before
// the page's document has the head that holds the policy: it gets the authorization only where
// the policy is in force by the time the engine asks for it again, and one that the service
// redirects to the other site, asked for while the page's body is yet to come, goes without.
struct PageKind {
    std::string Name;  // the page is "pages/kind-<Name>.html"
    std::vector<std::pair<std::string, std::string>> Headers = {};
    // How the page is left, through its link "away"; empty: it is not.
    std::string Leaving = {};
    // The page's body comes this long after its headers, as from a server that streams it.
    int LateBodyMs = 0;
    bool UserInfo = false;  // the page's address carries a user name and password
    // The preload that the headers name: the page's own style sheet ("own"), or a service address
    // that redirects to the other site ("elsewhere"); empty: none.
    std::string Preload = {};
};

void PrintTo(const PageKind& value, std::ostream* out) {
    *out << value.Name;
}

// How a page of the service is reached.
enum class TWay { Navigation, Link, Refresh };

const std::vector<PageKind>& PageKinds() {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    static const std::vector<PageKind> kinds = {
        {.Name = "own-policy",
         .Headers = Headers{{"Content-Security-Policy",
                             "default-src 'none'; img-src 'self'; style-src 'self'"}}},
        {.Name = "own-connect-policy",
         .Headers = Headers{{"Content-Security-Policy", "connect-src 'none'"}}},
        {.Name = "no-synchronous-requests",
         .Headers = Headers{{"Permissions-Policy", "sync-xhr=()"}}},
        {.Name = "preload",
         .Headers = Headers{{"Link", "</pages/kind-preload.css>; rel=preload; as=style"}},
         .Preload = "own"},
        {.Name = "preload-late-body",
         .Headers = Headers{{"Link", "</pages/kind-preload-late-body.css>; rel=preload; as=style"}},
         .LateBodyMs = 500,
         .Preload = "own"},
        {.Name = "preload-elsewhere-late-body",
         .Headers = Headers{{"Link",
                             "</go/pages/kind-preload-elsewhere-late-body/preload>; "
                             "rel=preload; as=style"}},
         .LateBodyMs = 2000,
         .Preload = "elsewhere"},
        {.Name = "user-info", .UserInfo = true},
        {.Name = "download", .Leaving = "download"},
        {.Name = "download-link", .Leaving = "download-link"},
        {.Name = "download-link-by-script", .Leaving = "download-link-by-script"},
        {.Name = "no-content", .Leaving = "no-content"},
        {.Name = "reset-content", .Leaving = "reset-content"},
        {.Name = "refused-redirect", .Leaving = "refused-redirect"},
        {.Name = "stopped-by-the-page", .Leaving = "stopped-by-the-page"},
        {.Name = "stopped-by-the-user", .Leaving = "stopped-by-the-user"},
    };
    return kinds;
}

class ServicePageKindTest : public CrossOriginTest,
                            public ::testing::WithParamInterface<std::tuple<PageKind, TWay, bool>> {
  protected:
    void SetUp() override {
        CrossOriginTest::SetUp();
        const PageKind& kind = Kind();
        Change([&](refservice::Scenario& s) {
            s.Pages[Own(".html")] = "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"/" +
                                    Own(".css") + "\"></head><body><p>" + kind.Name +
                                    "</p><img src=\"/" + Own(".svg") + "\"><img src=\"/go/" +
                                    Own("/image") + "\"><a id=\"away\" href=\"/" + Away() + "\"" +
                                    (kind.Leaving.starts_with("download-link") ? " download" : "") +
                                    ">Away</a></body></html>";
            s.PageHeaders[Own(".html")] = kind.Headers;
            if (kind.LateBodyMs > 0) {
                s.Faults[Own(".html")].DribbleMs = kind.LateBodyMs;
                s.Faults[Own(".html")].DribbleBytes = 1 << 16;
            }
            s.Pages[Own("-link.html")] =
                "<!DOCTYPE html><p><a id=\"to\" href=\"" + Address() + "\">" + kind.Name + "</a>";
            s.Pages[Own("-refresh.html")] =
                "<!DOCTYPE html><meta http-equiv=\"refresh\" "
                "content=\"0; url=" +
                Address() + "\"><p>Refreshing</p>";
            s.Pages[Own(".css")] = "p { color: rgb(1, 2, 3); }";
            for (const char* file : {".svg", "-after.svg"})
                s.Pages[Own(file)] =
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>";
            s.Pages[Own("-after.txt")] = "after";
            for (const char* hop : {"/image", "/after", "/preload"})
                s.Redirects["go/" + Own(hop)] = Other.BaseUrl() + "landing/" + kind.Name + hop;
            if (kind.Leaving == "refused-redirect") {
                s.Redirects[Away()] = Other.BaseUrl() + "landing.html";
                return;
            }
            s.Pages[Away()] = "data";
            if (kind.Leaving == "download")
                s.PageHeaders[Away()] = {{"Content-Disposition", "attachment; filename=x.bin"}};
            if (kind.Leaving == "no-content") s.Faults[Away()].Status = 204;
            if (kind.Leaving == "reset-content") s.Faults[Away()].Status = 205;
            if (kind.Leaving.starts_with("stopped")) s.Faults[Away()].HoldUntilReleased = true;
        });
    }
    void TearDown() override {
        Service.ReleaseHeldRequests();
        CrossOriginTest::TearDown();
    }

    const PageKind& Kind() const { return std::get<0>(GetParam()); }
    TWay Way() const { return std::get<1>(GetParam()); }
    // The page's own file `ending`, below the root.
    std::string Own(const std::string& ending) const {
        return "pages/kind-" + Kind().Name + ending;
    }
    std::string Away() const {
        return Kind().Leaving == "refused-redirect" ? "go/" + Own("/away") : Own("-away.bin");
    }
    // The page's address, with user information where the row says so.
    std::string Address() const {
        std::string base = Service.BaseUrl();
        if (Kind().UserInfo) base.insert(base.find("://") + 3, "user:secret@");
        return base + Own(".html");
    }

    // Reaches the page as the row says and waits for its load.
    void Reach(platform::webview::TWVBrowser& browser) {
        QWebEnginePage& page = *browser.Page();
        const std::string from =
            Service.BaseUrl() + Own(Way() == TWay::Link ? "-link.html" : "-refresh.html");
        if (Way() == TWay::Link) {
            ASSERT_TRUE(LoadIn(&page, [&] { browser.Navigate(from); }));
            ASSERT_TRUE(LoadIn(&page, [&] { ASSERT_TRUE(ClickElement(*browser.View(), "to")); }));
            return;
        }
        bool loaded = false;
        const QString path = QString::fromStdString("/" + Own(".html"));
        const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished,
                                                 [&](bool) { loaded = page.url().path() == path; });
        browser.Navigate(Way() == TWay::Navigation ? Address() : from);
        const bool reached = WaitFor([&] { return loaded; });
        QObject::disconnect(connection);
        ASSERT_TRUE(reached) << page.url().toString().toStdString();
    }

    // Leaves the page as the row says, and waits until the engine is done with the navigation or
    // the download and the browser has asked which document it shows (its question goes before
    // any asked after).
    void Leave(platform::webview::TWVBrowser& browser) {
        QWebEnginePage& page = *browser.Page();
        bool stopped = false;
        const auto connection = QObject::connect(
            &page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
                stopped = info.status() != QWebEngineLoadingInfo::LoadStartedStatus;
            });
        if (Kind().Leaving == "download-link") {
            ASSERT_TRUE(ClickElement(*browser.View(), "away"));
        } else {
            testing::Evaluate(page, QStringLiteral("document.getElementById('away').click()"));
        }
        ASSERT_TRUE(WaitFor([&] { return !RequestsFor("/" + Away()).empty(); }));
        if (Kind().Leaving == "stopped-by-the-page")
            testing::Evaluate(page, QStringLiteral("window.stop()"));
        if (Kind().Leaving == "stopped-by-the-user") browser.Stop();
        // A download link starts no navigation: the engine neither starts nor stops loading.
        if (!Kind().Leaving.starts_with("download-link")) {
            ASSERT_TRUE(WaitFor([&] { return stopped; }));
        }
        QObject::disconnect(connection);
        testing::Evaluate(page, QStringLiteral("1"));
    }

    // The preload that the service redirects to the other site carries the authorization only
    // where the engine asked for it (again) once the page's head, which holds the policy, was
    // there: not before the service has sent the page's body.
    void ExpectThePreloadAuthorizedOnlyUnderThePolicy() const {
        const auto page = OwnRequests(".html");
        const auto preloads = RequestsFor("/go/" + Own("/preload"));
        ASSERT_FALSE(page.empty());
        ASSERT_FALSE(preloads.empty());
        if (!preloads[0].HasHeader("Authorization")) return;
        EXPECT_GE(preloads[0].Arrived - page[0].Arrived,
                  std::chrono::milliseconds(Kind().LateBodyMs))
            << "authorized before the page's body, and so its head, had come";
    }

    // The requests for the page's own file `ending`; at least one.
    std::vector<refservice::LoggedRequest> OwnRequests(const std::string& ending) const {
        std::vector<refservice::LoggedRequest> requests;
        WaitFor([&] { return !(requests = RequestsFor("/" + Own(ending))).empty(); }, 10000);
        return requests;
    }
};

TEST_P(ServicePageKindTest, ThePagesOwnRequestsCarryTheAuthorizationAndNoneLeavesTheService) {
    std::optional<testing::IdentityProvider> provider;
    const std::string authorization = std::get<2>(GetParam())
                                          ? UseClientCredentials(provider.emplace())
                                          : "Basic dXNlcjpzZWNyZXQ=";
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    HoldTheTabAfterRequests(*report.WVBrowser, Every);
    Reach(*report.WVBrowser);
    if (HasFatalFailure()) return;
    std::vector<std::string> endings = {".html", ".svg"};
    // The page's own style sheet is the preload of a preload row: when the engine asks for it
    // again before the policy is in force, it goes without.
    if (Kind().Preload != "own") endings.push_back(".css");
    if (!Kind().Leaving.empty()) {
        Leave(*report.WVBrowser);
        if (HasFatalFailure()) return;
        testing::Evaluate(*report.WVBrowser->Page(),
                          QString::fromStdString(
                              "var after = new Image(); after.src = '/" + Own("-after.svg") +
                              "'; document.body.appendChild(after); fetch('/" + Own("-after.txt") +
                              "'); fetch('/go/" + Own("/after") + "').catch(function () {});"));
        endings.insert(endings.end(), {"-after.svg", "-after.txt"});
        ASSERT_TRUE(WaitFor([&] { return !RequestsFor("/go/" + Own("/after")).empty(); }));
    }
    for (const std::string& ending : endings) {
        const auto requests = OwnRequests(ending);
        ASSERT_FALSE(requests.empty()) << ending;
        EXPECT_EQ(requests[0].Header("Authorization"), authorization) << ending;
    }
    if (Kind().Preload == "elsewhere") ExpectThePreloadAuthorizedOnlyUnderThePolicy();
    QTest::qWait(700);  // a hop that the engine followed would reach the other site meanwhile
    ExpectTheOtherSiteGotNoAuthorization();
}

// A row's name: its kind in camel case, the way it is reached and its grant.
std::string PageKindCaseName(
    const ::testing::TestParamInfo<std::tuple<PageKind, TWay, bool>>& info) {
    std::string camel;
    bool upper = true;
    for (const char c : std::get<0>(info.param).Name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        camel += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    static const char* const ways[] = {"ByNavigation", "ByLink", "ByRefresh"};
    return camel + ways[static_cast<int>(std::get<1>(info.param))] +
           (std::get<2>(info.param) ? "Bearer" : "Basic");
}

INSTANTIATE_TEST_SUITE_P(Pages, ServicePageKindTest,
                         ::testing::Combine(::testing::ValuesIn(PageKinds()),
                                            ::testing::Values(TWay::Navigation, TWay::Link,
                                                              TWay::Refresh),
                                            ::testing::Bool()),
                         PageKindCaseName);

// A service page navigates itself to a document that it made (blob:, which keeps the page's
// origin) or wrote (data:), SVG or XML, that loads service addresses which redirect to the
// other site. Such a navigation passes no request filter, and the document cannot hold the
// policy: its requests go without the authorization, none reaches the other site with it, and
// the engine refuses the data: navigation of the page outright.
// `text` as a script's string literal.
QString ScriptString(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

class ServiceMadeDocumentTest : public CrossOriginTest, public ::testing::WithParamInterface<bool> {
  protected:
    struct Made {
        std::string Name;  // its requests go to "go/made/<Name>-image" and "-fetch"
        std::string Type;
        std::string Content;
        bool Written;  // a data: address rather than a blob
    };
    std::vector<Made> Documents() const {
        const std::string go = Service.BaseUrl() + "go/made/";
        const auto sends = [&](const std::string& name) {
            return "fetch('" + go + name + "-fetch', {mode: 'no-cors'}).catch(function () {});";
        };
        const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"" + go +
                                "svg-image\" width=\"8\" height=\"8\"/><script>" + sends("svg") +
                                "</script></svg>";
        const std::string xml = "<root xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:img src=\"" +
                                go + "xml-image\"/><h:script>" + sends("xml") +
                                "</h:script></root>";
        return {{"svg", "image/svg+xml", svg, false},
                {"xml", "application/xml", xml, false},
                {"svg-written", "image/svg+xml", svg, true}};
    }
    // The page's script that navigates to `made`.
    static QString Navigation(const Made& made) {
        const QString content = QString::fromStdString(made.Content);
        const QString type = QString::fromStdString(made.Type);
        if (made.Written)
            return QStringLiteral("location.href = 'data:%1,' + encodeURIComponent(%2)")
                .arg(type, ScriptString(content));
        return QStringLiteral("location.href = URL.createObjectURL(new Blob([%1], {type: '%2'}))")
            .arg(ScriptString(content), type);
    }
};

TEST_P(ServiceMadeDocumentTest, ItsRequestsGoWithoutTheAuthorizationAndNoneLeavesTheService) {
    std::optional<testing::IdentityProvider> provider;
    if (GetParam()) UseClientCredentials(provider.emplace());
    const std::string maker = Service.BaseUrl() + "pages/maker.html";
    Change([&](refservice::Scenario& s) {
        s.Pages["pages/maker.html"] = "<!DOCTYPE html><p>Maker</p>";
        for (const Made& made : Documents())
            for (const char* kind : {"-image", "-fetch"})
                s.Redirects["go/made/" + made.Name + kind] =
                    Other.BaseUrl() + "landing/" + made.Name + kind;
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    HoldTheTabAfterRequests(*report.WVBrowser, Every);
    for (const Made& made : Documents()) {
        SCOPED_TRACE(made.Name);
        ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(maker); }));
        testing::Evaluate(*report.WVBrowser->Page(), Navigation(made));
        const auto sent = [&] {
            return RequestsFor("/go/made/" + made.Name + "-image").size() +
                   RequestsFor("/go/made/" + made.Name + "-fetch").size();
        };
        if (made.Written) {
            QTest::qWait(700);
            EXPECT_EQ(report.WVBrowser->Page()->url().toString().toStdString(), maker);
            EXPECT_EQ(sent(), 0u);
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return sent() == 2; })) << sent();
        for (const char* kind : {"-image", "-fetch"})
            EXPECT_FALSE(RequestsFor("/go/made/" + made.Name + kind)[0].HasHeader("Authorization"))
                << kind;
    }
    QTest::qWait(700);  // a hop that the engine followed would reach the other site meanwhile
    ExpectTheOtherSiteGotNoAuthorization();
}

INSTANTIATE_TEST_SUITE_P(Authorizations, ServiceMadeDocumentTest, ::testing::Bool(), GrantName);

// A service page of the usual kind keeps loading its own images, scripts, styles, fonts and
// fetches with the authorization.
TEST_F(BrowserSetupTest, AServicePageWithoutSuchCarriersLoadsItsOwnSubResourcesAuthorized) {
    Change([](refservice::Scenario& s) {
        s.Pages["pages/plain.html"] =
            "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"/pages/plain.css\">"
            "<script src=\"/pages/plain.js\"></script></head><body><p>Plain page</p>"
            "<img id=\"image\" src=\"/pages/plain.svg\"></body></html>";
        s.Pages["pages/plain.css"] =
            "@font-face { font-family: own; src: url('/pages/plain.woff'); }"
            " body { font-family: own; }";
        s.Pages["pages/plain.js"] =
            "fetch('/pages/plain.txt').then(function (r) { return r.text(); })"
            ".then(function (t) { document.title = 'fetched ' + t; });";
        s.Pages["pages/plain.svg"] =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>";
        s.Pages["pages/plain.woff"] = "not really a font";
        s.Pages["pages/plain.txt"] = "data";
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.WVBrowser->Navigate(Service.BaseUrl() + "pages/plain.html");
    }));
    ASSERT_TRUE(WaitFor([&] { return report.WVBrowser->Page()->title() == "fetched data"; }))
        << report.WVBrowser->Page()->title().toStdString();
    EXPECT_EQ(testing::Evaluate(*report.WVBrowser->Page(),
                                "document.getElementById('image').naturalWidth")
                  .toInt(),
              8);
    for (const char* name : {"html", "css", "js", "svg", "woff", "txt"}) {
        const auto requests = RequestsFor(std::string("/pages/plain.") + name);
        ASSERT_FALSE(requests.empty()) << name;
        EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=") << name;
    }
}

// The service's address as users write it in the settings, against the address the engine
// requests: the service's own page, its sub-resources and its link to another of its pages
// (opened in the tab) go with the authorization. Host names go to the reference service by
// the engine's flags; "[::1]" is its IPv6 loopback address.
struct AddressFormCase {
    const char* Name;
    const char* Written;  // "{port}" stands for the service's port
    std::vector<const char*> MappedHosts;
    bool Tls = false;
    bool IPv6 = false;
};

void PrintTo(const AddressFormCase& value, std::ostream* out) {
    *out << value.Name;
}

class AddressFormTest : public BrowserSetupTest,
                        public ::testing::WithParamInterface<AddressFormCase> {
  protected:
    void SetUp() override {
        BrowserSetupTest::SetUp();
        if (EngineStartedInThisProcess) GTEST_SKIP() << "needs a process of its own (flags)";
        const AddressFormCase& c = GetParam();
        if (c.Tls || c.IPv6) {
            Service.Stop();
            if (c.Tls)
                std::apply(
                    [&](const auto&... files) { Service.UseTls(files...); },
                    testing::WriteSelfSignedCertificate(testing::IsolatedEnvironment::Root()));
            try {
                Service.Start(c.IPv6 ? "::1" : "127.0.0.1");
            } catch (const std::exception& error) {
                GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
            }
        }
        std::vector<std::pair<std::string, std::string>> map;
        for (const char* host : c.MappedHosts)
            map.emplace_back(host, "127.0.0.1:" + std::to_string(Service.Port()));
        if (!map.empty())
            Flags.emplace("QTWEBENGINE_CHROMIUM_FLAGS", testing::HostMappingFlags(map));
        Written = c.Written;
        if (const auto at = Written.find("{port}"); at != std::string::npos)
            Written.replace(at, 6, std::to_string(Service.Port()));
        ZelvantoSettings->SetZelvantoURL(Written);
    }

    std::string Written;
    std::optional<testing::ScopedEnvironmentVariable> Flags;
};

TEST_P(AddressFormTest, TheServicesOwnPageLoadsWithTheAuthorization) {
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    // The service's certificate is one the test made; the user's browser would know it.
    QObject::connect(report.WVBrowser->Page(), &QWebEnginePage::certificateError,
                     [](const QWebEngineCertificateError& error) {
                         QWebEngineCertificateError accepted = error;
                         accepted.acceptCertificate();
                     });
    ASSERT_TRUE(
        LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl(Written)); }));
    const std::string basic = "Basic dXNlcjpzZWNyZXQ=";
    const auto page = RequestsFor(ReportPath);
    ASSERT_EQ(page.size(), 1u) << "the page went without the header";
    EXPECT_EQ(page[0].Header("Authorization"), basic);
    EXPECT_NE(testing::PageText(*report.WVBrowser->Page()).find("Report of job-7"),
              std::string::npos);
    const std::string doc = "/download/dat/job-7/work/app/doc/";
    ASSERT_TRUE(WaitFor([&] { return !RequestsFor(doc + "style.css").empty(); }));
    EXPECT_EQ(RequestsFor(doc + "style.css")[0].Header("Authorization"), basic);
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        ASSERT_TRUE(ClickElement(*report.WVBrowser->View(), "service-link"));
    }));
    const auto other = RequestsFor(doc + "other.html");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].Header("Authorization"), basic);
    EXPECT_TRUE(Shell.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AddressFormTest,
    ::testing::Values(
        AddressFormCase{"DefaultPortWritten", "http://service.test:80/", {"service.test"}},
        AddressFormCase{
            "TlsDefaultPortWritten", "https://service.test:443/", {"service.test"}, true},
        AddressFormCase{"AceHostThatTheEngineShowsInUnicode",
                        "http://xn--bcher-kva.example.org/",
                        {"xn--bcher-kva.example.org"}},
        AddressFormCase{"UnicodeHostThatTheEngineShowsInAce",
                        "http://b\u00fccher.test/",
                        {"xn--bcher-kva.test"}},
        AddressFormCase{"UpperCase", "HTTP://SERVICE.TEST/", {"service.test"}},
        AddressFormCase{"TrailingDot", "http://service.test./", {"service.test", "service.test."}},
        AddressFormCase{"IPv6LongForm", "http://[0:0:0:0:0:0:0:1]:{port}/", {}, false, true}),
    [](const ::testing::TestParamInfo<AddressFormCase>& info) {
        return std::string(info.param.Name);
    });

// A frame of another site in the service's page asks for windows at the service's addresses
// by itself: none opens, and nothing reaches the service. A link of the service's own page
// that the user clicks opens its page in the tab, with the authorization.
TEST_F(CrossOriginTest, AWindowForTheServiceOpensWithTheAuthorizationOnlyWhenTheUserClicks) {
    const std::string doc = "/download/dat/job-7/work/app/doc/";
    const std::string target = Service.BaseUrl() + doc.substr(1) + "other.html";
    Other.ChangeScenario([&](refservice::Scenario& s) {
        s.Pages["pages/opener.html"] = "<!DOCTYPE html><p>Opener</p><script>window.open('" +
                                       target + "'); window.open('" + target +
                                       "?again', '_blank');</script>";
    });
    const std::string shown = ServicePageFraming("embeds-opener", "pages/opener.html");
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(shown); }));
    ASSERT_TRUE(WaitFor([&] { return LogCount(DroppedWindow) == 2; })) << LogText();
    QTest::qWait(300);  // an opened window's request would come meanwhile
    EXPECT_TRUE(RequestsFor(doc + "other.html").empty());
    EXPECT_EQ(report.WVBrowser->Page()->url().toString().toStdString(), shown);
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        ASSERT_TRUE(ClickElement(*report.WVBrowser->View(), "service-link"));
    }));
    const auto opened = RequestsFor(doc + "other.html");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_TRUE(Shell.empty());
}

// A frame of another site in the service's page asks for a service page whose challenge
// comes late, and meanwhile sends the service more requests of its own than a short memory
// of them would keep. The challenge stays unanswered; with more requests than the browser
// can keep track of, every later challenge does, the user's own as well.
class ChallengeNotesTest : public CrossOriginTest,
                           public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ChallengeNotesTest, AChallengeToAPageAnotherSiteAskedForIsNeverAnswered) {
    const std::size_t flood = GetParam();
    const bool beyondTheNotes = flood > platform::webview::TForeignRequestNotes::Capacity;
    const std::string held = Service.ServiceUrl() + "challenge/held";
    Change([&](refservice::Scenario& s) { s.Faults["challenge/held"].HoldUntilReleased = true; });
    const std::string shown = ServicePageFraming("embeds-flood", "pages/flood.html");
    Other.ChangeScenario([&](refservice::Scenario& s) {
        s.Pages["pages/flood.html"] = "<!DOCTYPE html><iframe src=\"" + held +
                                      "\"></iframe><script>"
                                      "var next = 0, total = " +
                                      std::to_string(flood) +
                                      ";"
                                      "function batch() { var sent = [];"
                                      " for (var i = 0; i < 50 && next < total; ++i, ++next)"
                                      "  sent.push(fetch('" +
                                      Service.ServiceUrl() +
                                      "flood/' + next,"
                                      " {mode: 'no-cors'}).catch(function () {}));"
                                      " if (sent.length) Promise.all(sent).then(batch); }"
                                      "batch();</script>";
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    bool loaded = false;
    QObject::connect(report.WVBrowser->Page(), &QWebEnginePage::loadFinished,
                     [&](bool) { loaded = true; });
    report.WVBrowser->Navigate(shown);
    const std::string heldPath = "/zelvanto-executor/challenge/held";
    const auto floodRequests = [&] {
        std::size_t count = 0;
        for (const auto& request : Service.Log().Requests())
            count += request.Path.starts_with("/zelvanto-executor/flood/");
        return count;
    };
    // Counting the flood's requests takes a copy of the service's log: only once it can be done.
    ASSERT_TRUE(testing::WaitPromptlyFor(
        [&] { return Service.Log().Count() > flood && floodRequests() == flood; }, 120000))
        << floodRequests();
    // The frame's request shares the service's connections with the flood: it may come last.
    ASSERT_TRUE(WaitFor([&] { return !RequestsFor(heldPath).empty(); }));
    ASSERT_EQ(RequestsFor(heldPath).size(), 1u);
    Service.ReleaseHeldRequests();  // the challenge comes now
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    QTest::qWait(500);  // an answered challenge would ask for the page again meanwhile
    const auto heldRequests = RequestsFor(heldPath);
    ASSERT_EQ(heldRequests.size(), 1u) << "the challenge was answered";
    EXPECT_FALSE(heldRequests[0].HasHeader("Authorization"));
    for (const auto& request : Service.Log().Requests()) {
        if (request.Path.starts_with("/zelvanto-executor/")) {
            EXPECT_FALSE(request.HasHeader("Authorization")) << request.Path;
        }
    }
    const std::string refusesAll = "it answers no more credential challenges";
    EXPECT_EQ(LogCount(refusesAll), beyondTheNotes ? 1u : 0u) << LogText();
    if (!beyondTheNotes) return;
    const std::string log = LogText();
    const auto at = log.find(refusesAll);
    const auto line = log.rfind('\n', at) + 1;  // 0 for the first line
    EXPECT_NE(log.substr(line, at - line).find("[warn] Addin"), std::string::npos);
    // The user's own challenge goes unanswered too: the browser cannot tell it from theirs.
    LoadIn(report.WVBrowser->Page(),
           [&] { report.WVBrowser->Navigate(Service.ServiceUrl() + "challenge/page"); });
    EXPECT_EQ(RequestsFor("/zelvanto-executor/challenge/page").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Floods, ChallengeNotesTest,
                         ::testing::Values(std::size_t{300},
                                           platform::webview::TForeignRequestNotes::Capacity +
                                               std::size_t{100}),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return info.param > platform::webview::TForeignRequestNotes::Capacity
                                        ? std::string("MoreThanTheBrowserKeepsTrackOf")
                                        : std::string("MoreThanAShortMemoryKeeps");
                         });

// Pages of another origin shown in the tab, in a frame of the service's page or as the page
// itself, post to the service: without the user's authorization, and a challenge the
// service answers with is not answered for them either.
// A service page that sends the tab to another site by its refresh or by a script while it
// loads, which the engine reports as redirects too, starts a navigation of its own: the other
// site's page opens in the tab, without the authorization, and nothing is refused. A redirect
// of the service's own answer to the other site stays refused (NoRedirectTakes... above).
TEST_F(CrossOriginTest, AServicePagesRefreshOrScriptOpensAnotherSiteWithoutTheAuthorization) {
    const std::string landing = Other.BaseUrl() + "landing.html";
    Change([&](refservice::Scenario& s) {
        s.Pages["pages/refreshes-away.html"] =
            "<!DOCTYPE html><meta http-equiv=\"refresh\" content=\"0; url=" + landing + "\">";
        s.Pages["pages/sends-away.html"] =
            "<!DOCTYPE html><script>location.href = '" + landing + "';</script>";
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    for (const char* page : {"pages/refreshes-away.html", "pages/sends-away.html"}) {
        SCOPED_TRACE(page);
        const auto before = Other.Log().Count();
        report.WVBrowser->Navigate(Service.BaseUrl() + page);
        EXPECT_TRUE(WaitFor([&] {
            return report.WVBrowser->Page()->url().toString().toStdString() == landing;
        })) << report.WVBrowser->Page()->url().toString().toStdString();
        EXPECT_TRUE(WaitFor([&] { return Other.Log().Count() > before; }));
    }
    EXPECT_EQ(LogText().find("refused a request"), std::string::npos) << LogText();
    ExpectTheOtherSiteGotNoAuthorization();
}

// A download link whose address the service redirects to the other site: the engine goes there
// as a navigation of its own, without the authorization.
TEST_F(CrossOriginTest, ADownloadLinkThatTheServiceSendsElsewhereTakesNoAuthorizationThere) {
    Change([&](refservice::Scenario& s) {
        s.Pages["pages/download-elsewhere.html"] =
            "<!DOCTYPE html><a id=\"file\" href=\"/go/file\" download>File</a>";
        s.Redirects["go/file"] = Other.BaseUrl() + "landing/file.bin";
    });
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    HoldTheTabAfterRequests(*report.WVBrowser, Every);
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] {
        report.WVBrowser->Navigate(Service.BaseUrl() + "pages/download-elsewhere.html");
    }));
    ASSERT_TRUE(ClickElement(*report.WVBrowser->View(), "file"));
    ASSERT_TRUE(WaitFor([&] { return !RequestsFor("/go/file").empty(); }));
    EXPECT_EQ(RequestsFor("/go/file")[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    QTest::qWait(700);  // a hop that the engine followed would reach the other site meanwhile
    ExpectTheOtherSiteGotNoAuthorization();
}

TEST_F(CrossOriginTest, APageOfAnotherOriginPostsToTheServiceWithoutTheAuthorization) {
    const std::string service = Service.ServiceUrl();
    Other.ChangeScenario([&](refservice::Scenario& s) {
        s.Pages["pages/poster.html"] =
            "<!DOCTYPE html><form id=\"f\" method=\"post\" action=\"" + service +
            "add-user?userName=intruder\"><input name=\"x\" value=\"1\"></form><script>"
            "fetch('" +
            service +
            "reset-password?userId=1', {method: 'POST', mode: 'no-cors',"
            " body: 'x'}).catch(function () {});"
            "document.getElementById('f').submit();</script>";
    });
    const std::string embeds = ServicePageFraming("embeds", "pages/poster.html");
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    for (const std::string& shown : {embeds, Other.BaseUrl() + "pages/poster.html"}) {
        SCOPED_TRACE(shown);
        Service.Log().Clear();
        report.WVBrowser->Navigate(shown);
        const auto posts = [&] {
            std::vector<refservice::LoggedRequest> found;
            for (const auto& request : Service.Log().Requests())
                if (request.Method == "POST") found.push_back(request);
            return found;
        };
        ASSERT_TRUE(WaitFor([&] { return posts().size() >= 2; })) << posts().size();
        QTest::qWait(500);  // an answered challenge would send a post again meanwhile
        EXPECT_EQ(posts().size(), 2u);
        for (const auto& request : posts())
            EXPECT_FALSE(request.HasHeader("Authorization")) << request.Path;
    }
}

TEST_F(BrowserSetupTest, WithOAuth2TheLoginRunsBesideTheBrowserAndItsTokenReachesTheService) {
    testing::IdentityProvider provider;
    testing::TestBrowser systemBrowser;
    ZelvantoSettings->SetUsername("");
    UseOAuth2Login(provider, systemBrowser);
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    report.WVBrowser->Navigate(ReportUrl());
    // The first request goes without a token; the login runs after it and the page is
    // loaded again with the login's token.
    ASSERT_TRUE(WaitFor([&] {
        return testing::PageText(*report.WVBrowser->Page()).find("Report of job-7") !=
               std::string::npos;
    }));
    const std::string token = OAuth2Authentication->HeldAccessToken();
    ASSERT_FALSE(token.empty());
    const auto requests = RequestsFor(ReportPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
    EXPECT_EQ(requests[1].Header("Authorization"), "Bearer " + token);
    ASSERT_TRUE(WaitFor(
        [&] { return !RequestsFor("/download/dat/job-7/work/app/doc/frame.html").empty(); }));
    EXPECT_EQ(
        RequestsFor("/download/dat/job-7/work/app/doc/frame.html").back().Header("Authorization"),
        "Bearer " + token);
    EXPECT_EQ(provider.RequestsTo("authorize").size(), 1u);
    // The token is held: the next page needs no login.
    ASSERT_TRUE(LoadIn(report.WVBrowser->Page(), [&] { report.WVBrowser->Navigate(ReportUrl()); }));
    EXPECT_EQ(RequestsFor(ReportPath).back().Header("Authorization"), "Bearer " + token);
    EXPECT_EQ(provider.RequestsTo("authorize").size(), 1u);
    Controls.clear();
    OAuth2Authentication.reset();
}

TEST_F(BrowserSetupTest, AFailedOAuth2LoginLeavesTheRefusalAndLoadsNothingAgain) {
    testing::IdentityProvider provider({"--authorize-error", "access_denied"});
    testing::TestBrowser systemBrowser;
    UseOAuth2Login(provider, systemBrowser);
    StartLoader();
    auto& report = NewTabWithBrowser<TReportFrm>();
    report.WVBrowser->Navigate(ReportUrl());
    ASSERT_TRUE(WaitFor([&] { return !UI->MessageTexts().empty(); }));
    QTest::qWait(500);
    EXPECT_EQ(RequestsFor(ReportPath).size(), 1u);
    EXPECT_TRUE(OAuth2Authentication->HeldAccessToken().empty());
    Controls.clear();
    OAuth2Authentication.reset();
}

}  // namespace
}  // namespace zelvanto
