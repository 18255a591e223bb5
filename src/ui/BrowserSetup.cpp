/*
 * Wires an embedded WebView2 browser into a tab. Create makes the browser once the process-wide
 * loader is ready, and AfterCreated configures it when creation completes. Attach routes each
 * engine event through the tab's runner to the matching handler here, then to the tab's own step.
 * The handlers confine the service's credentials to the service address: challenges are answered
 * only there, and FLastAnswer stores the last answer so that an identical repeat goes unanswered
 * until NavigationStarting clears it. The global loader is shared state, made by the start
 * functions at library load and read by every Create.
 */
#include "ui/BrowserSetup.h"

#include "base/Logger.h"
#include "platform/Text.h"
#include "platform/ui/UserInterface.h"
#include "platform/webview/WVLoader.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "service/WebResourceAuthorization.h"

namespace zelvanto {

namespace webview = platform::webview;
namespace ui = platform::ui;

namespace {

void ReportError(const std::string& Message) {
    Log().Error(Message);
    ui::MessageDlg(Message, ui::TMsgDlgType::mtError, ui::mbOK);
}

// The scheme is the text before the first colon: "mailto:x" gives "mailto" and is not a web
// address, and a URI with no colon is never one.
bool IsWebAddress(const std::string& Uri) {
    const auto colon = Uri.find(':');
    if (colon == std::string::npos) return false;
    const std::string_view scheme(Uri.data(), colon);
    return platform::SameText(scheme, "http") || platform::SameText(scheme, "https");
}

// Whether `Uri` begins with the service address, both in the engine's form of their scheme,
// host and port, compared without regard to letter case.
bool LiesUnderServiceAddress(const std::string& Uri) {
    // Without settings this is false, so no challenge is answered and no new window counts as the
    // service.
    return ZelvantoSettings && webview::LiesUnder(BrowserServiceAddress(*ZelvantoSettings), Uri);
}

}  // namespace

void TBrowserSetup::Create() {
    const auto& loader = webview::GlobalWebView2Loader;
    // With a loader that is neither initialized nor marked with an error, or with no loader at
    // all, LoaderMissingText is reported.
    if (loader && loader->Initialized())
        FBrowser.CreateBrowser(FWindowParent, true);
    else
        ReportError(loader && loader->InitializationError() ? loader->ErrorMessage()
                                                            : LoaderMissingText);
}

void TBrowserSetup::InitializationError(const std::string& Message) {
    ReportError(Message);
}

void TBrowserSetup::AfterCreated() {
    FWindowParent.UpdateSize();
    // The pattern is the service address followed by "*", so requests to any path under it reach
    // WebResourceRequested; without settings, no filter is added.
    if (ZelvantoSettings)
        FBrowser.AddWebResourceRequestedFilterWithRequestSourceKinds(
            BrowserServiceAddress(*ZelvantoSettings) + "*", webview::TWebResourceContext::All,
            webview::TWebResourceRequestSourceKinds::All);
    FBrowser.SetUserAgent(FBrowser.UserAgent() + UserAgentSuffix);
    // The settings are read, changed and set back as a whole.
    webview::TCoreWebView2Settings settings = FBrowser.CoreWebView2Settings();
    settings.AreDevToolsEnabled = false;
    FBrowser.SetCoreWebView2Settings(settings);
}

void TBrowserSetup::WebResourceRequested(webview::TWebResourceRequestedEventArgs& Args) {
    zelvanto::WebResourceRequested(FBrowser, Args);
}

void TBrowserSetup::BasicAuthenticationRequested(
    webview::TBasicAuthenticationRequestedEventArgs& Args) {
    if (!ZelvantoSettings || !LiesUnderServiceAddress(Args.Uri)) return;
    const std::string& userName = ZelvantoSettings->Username();
    const std::string& password = ZelvantoSettings->Password();
    // With either value empty, the challenge is left unanswered.
    if (userName.empty() || password.empty()) return;
    // An identical repeat means the previous answer was refused; if the settings' credentials
    // change in between, the new ones are sent.
    if (FLastAnswer && FLastAnswer->Uri == Args.Uri && FLastAnswer->UserName == userName &&
        FLastAnswer->Password == password)
        return;  // refused once already: the refusal is shown
    // Recorded before answering, so the next challenge for the same address can be compared with
    // it.
    FLastAnswer = TAnswer{Args.Uri, userName, password};
    Args.Answer(userName, password);
}

void TBrowserSetup::NewWindowRequested(webview::TNewWindowRequestedEventArgs& Args) {
    Args.Handled = true;  // also when opening fails: the browser opens no window of its own
    const bool service = LiesUnderServiceAddress(Args.Uri);
    // Neither the service nor http or https, for example a file URI: dropped without a log entry.
    if (!service && !IsWebAddress(Args.Uri)) return;  // not opened
    // The engine does not say which document asked, so only the user's click counts: a page
    // of another site must not open the service with the user's authorization.
    if (!Args.IsUserInitiated) {
        Log().Info("A page asked for a new window for \"" + RedactUrl(Args.Uri) +
                   "\" without the user's asking; it is not opened");
        return;
    }
    // Service pages stay in this browser, where its request filter applies; other addresses go to
    // the shell's "open".
    if (service)
        FBrowser.Navigate(Args.Uri);
    else
        platform::win::ShellExecute("open", Args.Uri);
}

void TBrowserSetup::RequestRefused(const webview::TRequestRefusedEventArgs& Args) {
    Log().Warn("The embedded browser refused a request from \"" + Args.From + "\" to \"" + Args.To +
               "\": the user's authorization for the service goes to no other address");
}

void TBrowserSetup::ChallengesRefusedFromNowOn() {
    Log().Warn(
        "Pages of other sites in the embedded browser asked for more addresses of the service "
        "than it can keep track of; it answers no more credential challenges until the tab is "
        "opened again");
}

void TBrowserSetup::NavigationStarting() {
    // Forgetting the last answer lets the next challenge be answered again.
    FLastAnswer.reset();
}

// Each handler captures this, so this object must outlive the browser's events; a tab step that is
// empty is skipped.
void TBrowserSetup::Attach(std::function<void(const std::function<void()>&)> Run, TTabSteps Own) {
    FBrowser.OnInitializationError = [this, Run](auto&, std::int64_t, const std::string& m) {
        Run([&] { InitializationError(m); });
    };
    // The tab's step runs inside the same Run call, after the shared handler.
    FBrowser.OnAfterCreated = [this, Run, step = std::move(Own.AfterCreated)](auto&) {
        Run([&] {
            AfterCreated();
            if (step) step();
        });
    };
    FBrowser.OnWebResourceRequested = [this, Run](auto&, auto& args) {
        Run([&] { WebResourceRequested(args); });
    };
    FBrowser.OnBasicAuthenticationRequested = [this, Run](auto&, auto& args) {
        Run([&] { BasicAuthenticationRequested(args); });
    };
    FBrowser.OnNewWindowRequested = [this, Run](auto&, auto& args) {
        Run([&] { NewWindowRequested(args); });
    };
    FBrowser.OnRequestRefused = [this, Run](auto&, const auto& args) {
        Run([&] { RequestRefused(args); });
    };
    FBrowser.OnChallengesRefusedFromNowOn = [this, Run](auto&) {
        Run([&] { ChallengesRefusedFromNowOn(); });
    };
    FBrowser.OnNavigationStarting = [this, Run, step = std::move(Own.NavigationStarting)](
                                        auto&, const auto&) {
        Run([&] {
            NavigationStarting();
            if (step) step();
        });
    };
}

void StartGlobalWebView2Loader(const std::string& UserDataFolder) {
    // Replaces any loader made before; the folder and extension setting are applied before
    // StartWebView2.
    webview::GlobalWebView2Loader = std::make_unique<webview::TWVLoader>();
    webview::GlobalWebView2Loader->SetUserDataFolder(UserDataFolder);
    webview::GlobalWebView2Loader->SetAreBrowserExtensionsEnabled(false);
    webview::GlobalWebView2Loader->StartWebView2();
}

void GlobalWebView2LoaderNotStarted(const std::string& Reason) {
    // Ensures Create finds a loader marked as failed with Reason, instead of reporting
    // LoaderMissingText.
    if (!webview::GlobalWebView2Loader)
        webview::GlobalWebView2Loader = std::make_unique<webview::TWVLoader>();
    webview::GlobalWebView2Loader->NotStarted(Reason);
}

void DestroyGlobalWebView2Loader() {
    // After this, Create reports LoaderMissingText.
    webview::GlobalWebView2Loader.reset();
}

}  // namespace zelvanto
