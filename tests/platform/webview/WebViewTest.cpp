// The embedded browser over the real engine, offscreen, against the reference service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include "ReferenceService.h"
#include "platform/webview/ForeignRequestNotes.h"
#include "platform/webview/RequestGuard.h"
#include "platform/webview/WVBrowser.h"
#include "platform/webview/WVLoader.h"
#include "support/BrowserTesting.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

namespace webview = platform::webview;
using testing::IsolatedEnvironment;
using testing::WaitFor;

std::string DataFolder() {
    return (IsolatedEnvironment::TempDir() / "EAZelvantoAddIn").string();
}

TEST(UriFilter, MatchesByWildcardsIgnoringCase) {
    struct Case {
        const char* filter;
        const char* uri;
        bool matches;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://host:1/*", "http://host:1/page", true},
             {"http://host:1/*", "HTTP://HOST:1/Page", true},
             {"http://host:1/*", "http://host:1", false},
             {"http://host:1/*", "http://host:12/page", false},
             {"http://host/*", "http://hostile/page", false},
             {"http://h?st/*", "http://host/", true},
             {"*/doc/*.html", "http://x/doc/a/index.html", true},
             {"*/doc/*.html", "http://x/doc/a/index.htm", false},
             // Both sides in the engine's form of scheme, host and port.
             {"http://host:80/*", "http://host/page", true},
             {"https://host:443/x/*", "https://host/x/page", true},
             {"http://xn--bcher-kva.example.org/*", "http://b\u00fccher.example.org/p", true},
             {"http://b\u00fccher.test/*", "http://xn--bcher-kva.test/p", true},
             {"http://[0:0:0:0:0:0:0:1]:8080/*", "http://[::1]:8080/p", true},
             {"http://host:80/*", "http://host:8080/page", false},
             {"http://host/x/*", "http://host/X/page", true},
             {"http://host/x/*", "http://host/y/page", false},
         })
        EXPECT_EQ(webview::MatchesUriFilter(c.filter, c.uri), c.matches)
            << c.filter << " " << c.uri;
}

// The forms in which a service address may be written, and the origin the engine gives a
// document there.
struct OriginCase {
    const char* address;
    const char* origin;
};
const std::initializer_list<OriginCase> OriginCases = {
    {"http://127.0.0.1/", "http://127.0.0.1"},
    {"http://127.0.0.1:80/page", "http://127.0.0.1"},
    {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
    {"https://Svc.Example.COM:443/x", "https://svc.example.com"},
    {"HTTPS://svc.example.com:8443/", "https://svc.example.com:8443"},
    {"http://[::1]/", "http://[::1]"},
    {"http://[0:0::1]:8080/", "http://[::1]:8080"},
    {"http://[::1]:80/", "http://[::1]"},
    {"http://b\u00fccher.example.org/", "http://xn--bcher-kva.example.org"},
    {"http://xn--bcher-kva.example.org/", "http://xn--bcher-kva.example.org"},
    {"http://B\u00dcCHER.test:81/", "http://xn--bcher-kva.test:81"},
    {"http://user:secret@host.test/", "http://host.test"},
};

TEST(Origins, AreWrittenAsTheEngineWritesThemWhateverTheFormOfTheAddress) {
    for (const OriginCase& c : OriginCases) {
        EXPECT_EQ(webview::OriginOf(QUrl(QString::fromUtf8(c.address))).toStdString(), c.origin)
            << c.address;
        EXPECT_EQ(webview::FilterOrigin(std::string(c.address) + "*").toStdString(), c.origin)
            << c.address;
    }
    for (const char* other : {"ftp://host.test/", "data:text/html,x", "about:blank", ""})
        EXPECT_TRUE(webview::OriginOf(QUrl(other)).isEmpty()) << other;
    EXPECT_TRUE(webview::FilterOrigin("http://*.example.org/*").isEmpty());
    EXPECT_TRUE(webview::FilterOrigin("http://svc.example.org:8?/*").isEmpty());
}

// An address once noted is refused for as long as the browser lives, whatever is noted after
// it; once the notes are full every address is refused.
TEST(ForeignRequestNotes, KeepEveryNoteAndRefuseEverythingOnceFull) {
    using Notes = webview::TForeignRequestNotes;
    Notes notes;
    EXPECT_FALSE(notes.Note("http://svc.test/target"));
    EXPECT_FALSE(notes.Note("http://svc.test/target"));  // once is enough
    for (std::size_t i = 1; i < Notes::Capacity; ++i)
        ASSERT_FALSE(notes.Note("http://svc.test/flood/" + std::to_string(i))) << i;
    EXPECT_TRUE(notes.Refuses("http://svc.test/target"));
    EXPECT_TRUE(notes.Refuses("http://svc.test/flood/1"));
    EXPECT_FALSE(notes.Refuses("http://svc.test/own"));
    EXPECT_FALSE(notes.Full());
    // One more address than the notes hold: from now on every challenge is refused, and the
    // note that found them full says so once.
    EXPECT_TRUE(notes.Note("http://svc.test/one-too-many"));
    EXPECT_TRUE(notes.Full());
    EXPECT_FALSE(notes.Note("http://svc.test/and-another"));
    for (const char* uri : {"http://svc.test/target", "http://svc.test/own", "http://x.test/"})
        EXPECT_TRUE(notes.Refuses(uri)) << uri;
}

TEST(ZoomSteps, AZoomBetweenTheStepsGoesToTheNearest) {
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(100)], 100);
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(80)], 75);
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(83)], 90);
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(71)], 67);  // equally near: the lower
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(10)], 25);
    EXPECT_EQ(webview::ZoomSteps[webview::NearestZoomStep(900)], 500);
}

// The flags always turn the preload scanner off: the engine would request a page's
// sub-resources before the page has its content security policy.
constexpr const char* NoPreload = "--blink-settings=doHtmlPreloadScanning=false";

std::string WithNoPreload(const std::string& flags) {
    return flags.empty() ? NoPreload : flags + " " + NoPreload;
}

TEST(EngineFlags, EverySpellingOfTheDebuggingSwitchesIsTakenOutAndTheRestStays) {
    struct Case {
        const char* flags;
        const char* kept;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"--remote-debugging-port=9222", ""},
             {"-remote-debugging-port=9222", ""},
             {"--remote-debugging-port 9222 --disable-gpu", "--disable-gpu"},
             {"-remote-debugging-port 9222", ""},
             {"--remote-debugging-pipe", ""},
             {"-remote-debugging-pipe=cbor --no-sandbox", "--no-sandbox"},
             {"--remote-debugging-address=0.0.0.0 --remote-debugging-port=1", ""},
             {"--REMOTE-DEBUGGING-PORT=1", ""},
             {"--remote-\"debugging\"-port=1", ""},
             {"\"--remote-debugging-port=1\"", ""},
             {"--auto-open-devtools-for-tabs --lang=nl", "--lang=nl"},
             {"--disable-gpu  --lang=nl", "--disable-gpu --lang=nl"},
             {"--user-agent=\"a b\" --x", "\"--user-agent=a b\" --x"},
             {"--remote-debugging-port --next", "--next"},
             {"", ""},
         })
        EXPECT_EQ(webview::EngineFlags(std::string_view(c.flags), {}), WithNoPreload(c.kept))
            << c.flags;
}

TEST(EngineFlags, TheProgramsArgumentsForTheEngineBecomeFlagsWithoutTheDebuggingSwitches) {
    const QStringList host{"model-host", "--script", "run.txt"};
    EXPECT_EQ(webview::EngineFlags(std::nullopt, host), NoPreload);
    EXPECT_EQ(webview::EngineFlags(std::nullopt,
                                   host + QStringList{"--webEngineArgs", "--remote-debugging-port",
                                                      "9222", "--lang=nl", "--user-agent=a b"}),
              WithNoPreload("--lang=nl \"--user-agent=a b\""));
    // Flags that are set win, as they do in the engine.
    EXPECT_EQ(webview::EngineFlags(std::string_view("--lang=de"),
                                   host + QStringList{"--webEngineArgs", "--lang=nl"}),
              WithNoPreload("--lang=de"));
}

TEST(EngineFlags, TheEnginesOwnSettingsKeepThePreloadScannerOff) {
    EXPECT_EQ(webview::EngineFlags(std::string_view("--blink-settings=a=1 --x"), {}),
              "--blink-settings=a=1,doHtmlPreloadScanning=false --x");
    EXPECT_EQ(
        webview::EngineFlags(std::string_view("-blink-settings=doHtmlPreloadScanning=true"), {}),
        "-blink-settings=doHtmlPreloadScanning=true,doHtmlPreloadScanning=false");
}

class WebViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Loader = std::make_unique<webview::TWVLoader>();
        Loader->SetUserDataFolder(DataFolder());
    }
    void TearDown() override {
        Browser.reset();
        Window.reset();
        webview::GlobalWebView2Loader.reset();
        Loader.reset();
    }

    // Starts the loader as the process-wide one and a browser in a shown window.
    void StartBrowser() {
        ASSERT_TRUE(Loader->StartWebView2()) << Loader->ErrorMessage();
        webview::GlobalWebView2Loader = std::move(Loader);
        Window = std::make_unique<webview::TWVWindowParent>();
        Window->resize(800, 600);
        Window->show();
        Browser = std::make_unique<webview::TWVBrowser>();
        Browser->OnAfterCreated = [this](auto&) { ++Created; };
        Browser->OnNavigationCompleted = [this](auto&, const auto& args) {
            Completed.push_back(args.IsSuccess);
        };
        Browser->CreateBrowser(*Window, true);
        ASSERT_TRUE(WaitFor([&] { return Browser->Initialized(); }));
    }

    // The service's requests carry the scenario's Basic credentials.
    void AuthorizeServiceRequests() {
        Browser->AddWebResourceRequestedFilterWithRequestSourceKinds(
            Service.BaseUrl() + "*", webview::TWebResourceContext::All,
            webview::TWebResourceRequestSourceKinds::All);
        Browser->OnWebResourceRequested = [](auto&, webview::TWebResourceRequestedEventArgs& args) {
            args.SetHeader("Authorization", "Basic dXNlcjpzZWNyZXQ=");  // user:secret
        };
    }

    // Navigates and waits for the navigation's end; answers its success.
    bool Load(const std::string& url) {
        const std::size_t before = Completed.size();
        Browser->Navigate(url);
        EXPECT_TRUE(WaitFor([&] { return Completed.size() > before; }));
        return Completed.size() > before && Completed.back();
    }

    std::string ReportUrl() const {
        return Service.BaseUrl() + "download/dat/job-7/work/app/doc/index.html";
    }

    std::size_t RequestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : Service.Log().Requests()) count += request.Path == path;
        return count;
    }

    void StartService() {
        Service.Start();
        Service.ChangeScenario([](refservice::Scenario& s) { s.AcceptAnyBearerToken = true; });
    }

    mutable refservice::ReferenceService Service;
    std::unique_ptr<webview::TWVLoader> Loader;
    std::unique_ptr<webview::TWVWindowParent> Window;
    std::unique_ptr<webview::TWVBrowser> Browser;
    int Created = 0;
    std::vector<bool> Completed;
};

TEST_F(WebViewTest, LoaderMakesTheDataFolderForTheUserAlone) {
    ASSERT_TRUE(Loader->StartWebView2());
    EXPECT_TRUE(Loader->Initialized());
    EXPECT_FALSE(Loader->InitializationError());
    struct stat info {};
    ASSERT_EQ(::lstat(DataFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST_F(WebViewTest, LoaderWithoutTheEngineSaysWhatIsMissingAndTheBrowserReportsIt) {
    ::setenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess", 1);
    EXPECT_FALSE(Loader->StartWebView2());
    EXPECT_TRUE(Loader->InitializationError());
    EXPECT_FALSE(Loader->Initialized());
    EXPECT_NE(Loader->ErrorMessage().find("QtWebEngineProcess"), std::string::npos)
        << Loader->ErrorMessage();
    webview::GlobalWebView2Loader = std::move(Loader);
    webview::TWVWindowParent window;
    webview::TWVBrowser browser;
    std::string reported;
    browser.OnInitializationError = [&](auto&, std::int64_t, const std::string& message) {
        reported = message;
    };
    browser.CreateBrowser(window, true);
    ASSERT_TRUE(WaitFor([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, webview::GlobalWebView2Loader->ErrorMessage());
    EXPECT_FALSE(browser.Initialized());
    EXPECT_FALSE(browser.Navigate("http://127.0.0.1:1/"));
}

TEST_F(WebViewTest, LoaderRefusesADataFolderOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    ASSERT_EQ(::mkdir(DataFolder().c_str(), 0700), 0);
    ASSERT_EQ(::chown(DataFolder().c_str(), 12345, 12345), 0);
    EXPECT_FALSE(Loader->StartWebView2());
    EXPECT_TRUE(Loader->InitializationError());
    EXPECT_NE(Loader->ErrorMessage().find("not a folder of this user's own"), std::string::npos);
}

// The engine starts once in a process: one spelling of the debugging switch per test.
class RemoteDebuggingTest : public WebViewTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(RemoteDebuggingTest, StaysOff) {
    // A free port, asked for by the environment and by the switch.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(probe);
    ::setenv("QTWEBENGINE_REMOTE_DEBUGGING", std::to_string(port).c_str(), 1);
    const std::string others =
        std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS",
             (others + " " + GetParam() + "=" + std::to_string(port)).c_str(), 1);
    StartService();
    StartBrowser();
    AuthorizeServiceRequests();
    EXPECT_TRUE(Load(ReportUrl()));
    EXPECT_EQ(std::getenv("QTWEBENGINE_REMOTE_DEBUGGING"), nullptr);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "something listens on the debugging port";
    ::close(client);
}

INSTANTIATE_TEST_SUITE_P(Switch, RemoteDebuggingTest,
                         ::testing::Values("--remote-debugging-port", "-remote-debugging-port"),
                         [](const auto& info) {
                             return std::string(info.param[1] == '-' ? "TwoDashes" : "OneDash");
                         });

TEST_F(WebViewTest, CreationCompletesLaterAndNavigatingBeforeDoesNothing) {
    ASSERT_TRUE(Loader->StartWebView2());
    webview::GlobalWebView2Loader = std::move(Loader);
    webview::TWVWindowParent window;
    webview::TWVBrowser browser;
    int created = 0;
    browser.OnAfterCreated = [&](auto&) { ++created; };
    EXPECT_TRUE(browser.CreateBrowser(window, true));
    EXPECT_FALSE(browser.CreateBrowser(window, true));
    EXPECT_FALSE(browser.Initialized());
    EXPECT_FALSE(browser.Navigate("http://127.0.0.1:1/"));
    EXPECT_EQ(created, 0);
    ASSERT_TRUE(WaitFor([&] { return created > 0; }));
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(browser.Initialized());
    EXPECT_EQ(window.Browser(), &browser);
}

TEST_F(WebViewTest, FramesReportTheirNavigationAndTheirMessages) {
    StartService();
    StartBrowser();
    AuthorizeServiceRequests();
    std::vector<std::string> starts, ends;
    std::vector<webview::TWebMessageReceivedEventArgs> frameMessages, pageMessages;
    Browser->OnFrameNavigationStarting = [&](auto&, const auto& args) {
        starts.push_back(args.Uri);
    };
    Browser->OnFrameNavigationCompleted = [&](auto&, const auto& args) {
        ends.push_back(args.Uri);
    };
    Browser->OnFrameWebMessageReceived = [&](auto&, const auto& args) {
        frameMessages.push_back(args);
    };
    Browser->OnWebMessageReceived = [&](auto&, const auto& args) { pageMessages.push_back(args); };
    ASSERT_TRUE(Load(ReportUrl()));
    const std::string frame = Service.BaseUrl() + "download/dat/job-7/work/app/doc/frame.html";
    ASSERT_TRUE(WaitFor([&] { return !frameMessages.empty(); }));
    EXPECT_EQ(starts, std::vector<std::string>{frame});
    EXPECT_EQ(ends, std::vector<std::string>{frame});
    EXPECT_EQ(frameMessages[0].Source, frame);
    EXPECT_EQ(frameMessages[0].WebMessageAsJson, R"({"kind":"frame-ready"})");
    EXPECT_TRUE(pageMessages.empty());
    // The page's own message is no frame's; a page that replaces console.debug changes nothing.
    Browser->Page()->runJavaScript(
        "console.debug = function () {}; chrome.webview.postMessage(['main', 1]);");
    ASSERT_TRUE(WaitFor([&] { return !pageMessages.empty(); }));
    EXPECT_EQ(pageMessages[0].WebMessageAsJson, R"(["main",1])");
    EXPECT_EQ(pageMessages[0].Source, ReportUrl());
    EXPECT_EQ(frameMessages.size(), 1u);
}

TEST_F(WebViewTest, FilteredRequestsCarryTheHandlersHeaderAndThePageGetsNothingOfAnotherOrigin) {
    StartService();
    const std::string other = "http://localhost:" + std::to_string(Service.Port()) + "/";
    Service.ChangeScenario([&](refservice::Scenario& s) { s.ReportOtherOrigin = other; });
    StartBrowser();
    std::vector<webview::TRequestRefusedEventArgs> refused;
    Browser->OnRequestRefused = [&](auto&, const auto& args) { refused.push_back(args); };
    Browser->AddWebResourceRequestedFilterWithRequestSourceKinds(
        Service.BaseUrl() + "*", webview::TWebResourceContext::All,
        webview::TWebResourceRequestSourceKinds::All);
    Browser->OnWebResourceRequested = [](auto&, webview::TWebResourceRequestedEventArgs& args) {
        args.SetHeader("Authorization", "Bearer any");
    };
    ASSERT_TRUE(Load(ReportUrl()));
    // The image of another origin could be a redirect of one of the page's requests, which
    // would carry the header along: it is refused.
    const std::string doc = "/download/dat/job-7/work/app/doc/";
    ASSERT_TRUE(WaitFor([&] { return !refused.empty(); }));
    EXPECT_EQ(refused[0].From, ReportUrl());
    EXPECT_EQ(refused[0].To, other + doc.substr(1) + "logo.svg");
    ASSERT_TRUE(WaitFor([&] { return RequestsFor(doc + "frame.html") > 0; }));
    EXPECT_EQ(RequestsFor(doc + "logo.svg"), 0u);
    std::set<std::string> withHeader, without;
    for (const auto& request : Service.Log().Requests())
        (request.Header("Authorization") == "Bearer any" ? withHeader : without)
            .insert(request.Header("Host") + request.Path);
    const std::string host = "127.0.0.1:" + std::to_string(Service.Port());
    EXPECT_TRUE(withHeader.count(host + doc + "index.html"));
    EXPECT_TRUE(withHeader.count(host + doc + "style.css"));
    EXPECT_TRUE(withHeader.count(host + doc + "frame.html"));
    for (const std::string& seen : withHeader) EXPECT_EQ(seen.rfind(host, 0), 0u) << seen;
}

// The page's navigation keeps a header along its redirects: it goes on to the addresses of
// the header's origin, filtered or not, and no further.
TEST_F(WebViewTest, ThePagesNavigationTakesAHandlersHeaderAlongItsOriginAndNoFurther) {
    StartService();
    refservice::ReferenceService other;
    other.ChangeScenario([](refservice::Scenario& s) { s.OpenToEveryone = true; });
    other.Start();
    Service.ChangeScenario([&](refservice::Scenario& s) {
        s.OpenToEveryone = true;  // answers with and without the header alike
        s.Redirects["download/go"] = Service.BaseUrl() + "elsewhere/go";
        s.Redirects["elsewhere/go"] = other.BaseUrl() + "landing";
        s.Redirects["plain/go"] = other.BaseUrl() + "plain";
    });
    StartBrowser();
    Browser->AddWebResourceRequestedFilterWithRequestSourceKinds(
        Service.BaseUrl() + "download/*", webview::TWebResourceContext::All,
        webview::TWebResourceRequestSourceKinds::All);
    Browser->OnWebResourceRequested = [](auto&, webview::TWebResourceRequestedEventArgs& args) {
        args.SetHeader("Authorization", "Bearer any");
    };
    std::vector<webview::TRequestRefusedEventArgs> refused;
    Browser->OnRequestRefused = [&](auto&, const auto& args) { refused.push_back(args); };
    EXPECT_FALSE(Load(Service.BaseUrl() + "download/go"));
    ASSERT_TRUE(WaitFor([&] { return !refused.empty(); }));
    EXPECT_EQ(refused[0].From, Service.BaseUrl() + "elsewhere/go");
    EXPECT_EQ(refused[0].To, other.BaseUrl() + "landing");
    for (const auto& request : Service.Log().Requests())
        EXPECT_EQ(request.Header("Authorization"), "Bearer any") << request.Path;
    EXPECT_EQ(other.Log().Count(), 0u);
    // A navigation without the header goes where it is sent.
    Load(Service.BaseUrl() + "plain/go");
    const auto reached = other.Log().Requests();
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].Path, "/plain");
    EXPECT_FALSE(reached[0].HasHeader("Authorization"));
    EXPECT_EQ(refused.size(), 1u);
}

// Shows `html` as a document of `base`'s origin (nothing is loaded from there) and waits for it.
bool ShowAs(QWebEnginePage& page, const QString& html, const QString& base) {
    return testing::LoadIn(&page, [&] { page.setHtml(html, QUrl(base)); });
}

// `text` as a script's string literal.
QString ScriptString(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json).mid(1).chopped(1);
}

TEST_F(WebViewTest, TheBrowsersOriginsAreTheEnginesOwn) {
    StartBrowser();
    ASSERT_TRUE(ShowAs(*Browser->Page(), "<p>origins</p>", "http://origins.test/"));
    for (const OriginCase& c : OriginCases) {
        const QString address = QString::fromUtf8(c.address);
        const QVariant engine =
            testing::Evaluate(*Browser->Page(), "new URL(" + ScriptString(address) + ").origin");
        EXPECT_EQ(webview::OriginOf(QUrl(address)).toStdString(), engine.toString().toStdString())
            << c.address;
    }
}

// A document of the filter's origin gets the policy, whatever form the filter's address and
// the document's address take; a document of another origin gets none.
TEST_F(WebViewTest, ADocumentOfTheFiltersOriginGetsThePolicyWhateverTheFormOfTheAddress) {
    struct Case {
        const char* filter;
        const char* document;
        bool policy;
    };
    ASSERT_TRUE(Loader->StartWebView2()) << Loader->ErrorMessage();
    webview::GlobalWebView2Loader = std::move(Loader);
    webview::TWVWindowParent window;
    for (const Case& c : std::initializer_list<Case>{
             {"http://service.test/*", "http://service.test/doc/index.html", true},
             {"http://Service.TEST:80/*", "http://service.test/doc/index.html", true},
             {"https://service.test:443/zelvanto/*", "https://service.test/doc/", true},
             {"http://service.test:8080/*", "http://service.test:8080/doc/", true},
             {"http://[::1]:8080/*", "http://[::1]:8080/doc/", true},
             {"http://[0:0::1]/*", "http://[::1]/doc/", true},
             {"http://b\u00fccher.example.org/*", "http://xn--bcher-kva.example.org/doc/", true},
             {"http://service.test/*", "http://service.test:8080/doc/", false},
             {"http://service.test/*", "https://service.test/doc/", false},
             {"http://service.test/*", "http://other.test/doc/", false},
             {"http://[::1]:8080/*", "http://127.0.0.1:8080/doc/", false},
         }) {
        SCOPED_TRACE(std::string(c.filter) + " " + c.document);
        webview::TWVBrowser browser;
        browser.CreateBrowser(window, true);
        ASSERT_TRUE(WaitFor([&] { return browser.Initialized(); }));
        browser.AddWebResourceRequestedFilterWithRequestSourceKinds(
            c.filter, webview::TWebResourceContext::All,
            webview::TWebResourceRequestSourceKinds::All);
        ASSERT_TRUE(ShowAs(*browser.Page(),
                           "<!DOCTYPE html><html><head><title>t</title></head>"
                           "<body><p>A document</p></body></html>",
                           QString::fromUtf8(c.document)));
        const std::string policy = testing::ContentPolicyOf(*browser.Page());
        if (c.policy)
            EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
        else
            EXPECT_EQ(policy, "");
    }
}

TEST_F(WebViewTest, APageWithAnUntrustedCertificateIsNotShown) {
    const auto [certificate, key] =
        testing::WriteSelfSignedCertificate(IsolatedEnvironment::Root());
    Service.UseTls(certificate, key);
    StartService();
    StartBrowser();
    EXPECT_FALSE(Load(ReportUrl()));
    EXPECT_EQ(RequestsFor("/download/dat/job-7/work/app/doc/index.html"), 0u);
    EXPECT_EQ(testing::PageText(*Browser->Page()).find("Report of job-7"), std::string::npos);
}

TEST_F(WebViewTest, ARendererThatDiesLeavesTheBrowserWorkingAndRefreshLoadsAgain) {
    StartService();
    StartBrowser();
    AuthorizeServiceRequests();
    ASSERT_TRUE(Load(ReportUrl()));
    int frameMessages = 0;
    Browser->OnFrameWebMessageReceived = [&](auto&, const auto&) { ++frameMessages; };
    ASSERT_TRUE(WaitFor([&] { return frameMessages == 1; }));
    bool ended = false;
    QObject::connect(Browser->Page(), &QWebEnginePage::renderProcessTerminated,
                     [&](auto, int) { ended = true; });
    ASSERT_GT(Browser->Page()->renderProcessPid(), 0);
    ::kill(static_cast<pid_t>(Browser->Page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    const std::size_t before = Completed.size();
    EXPECT_TRUE(Browser->Refresh());
    ASSERT_TRUE(WaitFor([&] { return Completed.size() > before; }));
    EXPECT_TRUE(Completed.back());
    EXPECT_EQ(RequestsFor("/download/dat/job-7/work/app/doc/index.html"), 2u);
    EXPECT_NE(testing::PageText(*Browser->Page()).find("Report of job-7"), std::string::npos);
    // The frames report to the new renderer as they did before.
    EXPECT_TRUE(WaitFor([&] { return frameMessages == 2; }));
}

// A script's answer that the engine gives only long after the wait for it, when it destroys the
// page whose renderer died, goes to a holder of its own and touches nothing of the wait.
TEST_F(WebViewTest, AScriptsAnswerAfterItsWaitIsHarmless) {
    StartService();
    StartBrowser();
    AuthorizeServiceRequests();
    ASSERT_TRUE(Load(ReportUrl()));
    bool ended = false;
    QObject::connect(Browser->Page(), &QWebEnginePage::renderProcessTerminated,
                     [&](auto, int) { ended = true; });
    ::kill(static_cast<pid_t>(Browser->Page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_FALSE(testing::Evaluate(*Browser->Page(), QStringLiteral("1"), 100).isValid());
    const auto late = testing::RunScript(*Browser->Page(), QStringLiteral("2"));
    const std::size_t before = Completed.size();
    EXPECT_TRUE(Browser->Refresh());  // a new page, and the lost one goes with its questions
    ASSERT_TRUE(WaitFor([&] { return Completed.size() > before; }));
    EXPECT_TRUE(late->Given) << "the engine answers as it drops the page";
    EXPECT_FALSE(late->Value.isValid());
    EXPECT_EQ(testing::Evaluate(*Browser->Page(), QStringLiteral("6 * 7")).toInt(), 42);
}

TEST_F(WebViewTest, AnUnansweredChallengeShowsTheRefusalOnce) {
    StartService();
    StartBrowser();
    int challenges = 0;
    Browser->OnBasicAuthenticationRequested = [&](auto&, auto&) { ++challenges; };
    Load(ReportUrl());
    EXPECT_EQ(challenges, 1);
    EXPECT_EQ(RequestsFor("/download/dat/job-7/work/app/doc/index.html"), 1u);
    EXPECT_NE(testing::PageText(*Browser->Page()).find("Unauthorized"), std::string::npos);
}

TEST_F(WebViewTest, WithoutDeveloperToolsThereIsNoInspector) {
    StartService();
    StartBrowser();
    AuthorizeServiceRequests();
    Browser->SetCoreWebView2Settings({false});
    ASSERT_TRUE(Load(ReportUrl()));
    // The menu entry is neither shown nor usable, and asking for it opens nothing.
    QAction* inspect = Browser->Page()->action(QWebEnginePage::InspectElement);
    EXPECT_FALSE(inspect->isVisible());
    EXPECT_FALSE(inspect->isEnabled());
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    Browser->Page()->triggerAction(QWebEnginePage::InspectElement);
    QTest::qWait(500);
    EXPECT_EQ(Browser->Page()->devToolsPage(), nullptr);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

}  // namespace
}  // namespace zelvanto
