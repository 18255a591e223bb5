// What the messages tab and the report viewer do alike with their embedded browser: its
// creation at the end of the tab's initialization, the report of a failed start, the set-up
// once it exists, and the handlers that keep the service's pages authorized and decide where
// new windows open, hooked to the browser's events for both tabs. Also the browsers' loader,
// started when the library loads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/webview/WVBrowser.h"

namespace zelvanto {

class TBrowserSetup {
  public:
    TBrowserSetup(platform::webview::TWVBrowser& Browser,
                  platform::webview::TWVWindowParent& WindowParent)
        : FBrowser(Browser), FWindowParent(WindowParent) {}

    // The creation step: a ready loader creates the browser, which completes later; a failed
    // one, or none at all, is reported (log and error box) and no browser is made.
    void Create();

    // ---- the handlers the two tabs share ----
    // The browser's own creation failed: log and error box with the message.
    void InitializationError(const std::string& Message);
    // Fits the view, routes the service's requests to the request handler, extends the user
    // agent and switches the developer tools off.
    void AfterCreated();
    void WebResourceRequested(platform::webview::TWebResourceRequestedEventArgs& Args);
    // Answers a challenge under the service address with the settings' user name and
    // password, unless that very answer was just refused for the same address: a challenge
    // that comes again for the address with the same credentials, before a new navigation,
    // stays unanswered, so the browser shows the refusal instead of asking for ever.
    void BasicAuthenticationRequested(
        platform::webview::TBasicAuthenticationRequestedEventArgs& Args);
    // A window the user asked for (a click) opens in this browser for a page of the service,
    // in the default browser for another web address; one that a page's script opens by
    // itself is logged and dropped, a service page as well as any other. The request is
    // always handled.
    void NewWindowRequested(platform::webview::TNewWindowRequestedEventArgs& Args);
    // The browser refused a request that would take the authorization elsewhere: logged.
    void RequestRefused(const platform::webview::TRequestRefusedEventArgs& Args);
    // The browser answers no more challenges from now on: a warning in the log.
    void ChallengesRefusedFromNowOn();
    // A new navigation: challenges are answered again.
    void NavigationStarting();

    // The steps a tab adds to two of the shared events, run after the shared handler.
    struct TTabSteps {
        std::function<void()> AfterCreated;
        std::function<void()> NavigationStarting;
    };
    // Hooks the shared handlers, followed by the tab's own steps, to the browser's events;
    // each runs through `Run`, the tab's runner that keeps a failure out of the engine.
    void Attach(std::function<void(const std::function<void()>&)> Run, TTabSteps Own = {});

  private:
    struct TAnswer {
        std::string Uri;
        std::string UserName;
        std::string Password;
    };

    platform::webview::TWVBrowser& FBrowser;
    platform::webview::TWVWindowParent& FWindowParent;
    std::optional<TAnswer> FLastAnswer;
};

inline constexpr const char* UserAgentSuffix = " (Zelvanto EA add-in)";

// What a tab reports when the library's start-up made no browser loader at all.
inline constexpr const char* LoaderMissingText =
    "The embedded browser cannot start: the add-in's start-up did not start the browser "
    "environment (see the log file)";

// The library's start-up hands these to the add-in: the loader made and started for the
// browser data folder with browser extensions off, or, when the start-up failed before it,
// made failed with the start-up's reason; freed when the library unloads.
void StartGlobalWebView2Loader(const std::string& UserDataFolder);
void GlobalWebView2LoaderNotStarted(const std::string& Reason);
void DestroyGlobalWebView2Loader();

}  // namespace zelvanto
