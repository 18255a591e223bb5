// The embedded browser: a browser component that is created in the window that hosts it,
// with the calls and events the tabs use. Its page runs in the loader's one profile.
//
// Frames: the engine reports neither a frame's navigation end nor a frame's messages, so
// the browser injects two scripts into every frame: one, in a world of its own that page
// scripts cannot reach, reports a frame's "load"; the other gives every page and frame
// chrome.webview.postMessage(message), which reports the message. Both report through the
// console with a tag that is new for every browser. A frame's navigation start is the
// engine's own navigation request for the frame.
//
// Headers that the request handler gives stay with their origin: the browser refuses a
// request that would take them elsewhere (RequestGuard.h says which) and reports it through
// OnRequestRefused. Two more scripts serve that end: the policy script gives the documents of
// a filtered origin their content security policy, and the document script tells the browser
// of each new document of the page (PageDocument.h). The scripts are JavaScript files beside
// this one, built into the library.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview/ForeignRequestNotes.h"
#include "platform/webview/RequestGuard.h"
#include "platform/webview/WebViewEvents.h"

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;

namespace zelvanto::platform::webview {

class TWVBrowser;
class TEnginePage;
class TRequestFilter;

// The window that hosts a browser: the browser's view fills it.
class TWVWindowParent : public QWidget {
  public:
    explicit TWVWindowParent(QWidget* Parent = nullptr);
    // The browser shown here; set when its creation completes.
    TWVBrowser* Browser() const { return FBrowser; }
    void SetBrowser(TWVBrowser* Browser);
    // Fits the browser's view to this window.
    void UpdateSize();

  protected:
    void resizeEvent(QResizeEvent* Event) override;

  private:
    QPointer<TWVBrowser> FBrowser;
};

// The sixteen zoom steps, in percent.
inline constexpr std::array<int, 16> ZoomSteps = {25,  33,  50,  67,  75,  90,  100, 110,
                                                  125, 150, 175, 200, 250, 300, 400, 500};
// The index of the step nearest to `Percent` (of two equally near, the lower).
std::size_t NearestZoomStep(double Percent);

// Whether `Uri` matches a request filter: "*" stands for any text, "?" for one character,
// letters compare without regard to case. Both sides compare in the engine's form of their
// scheme, host and port (EngineAddressForm), so that a default port, a host name's ACE or
// Unicode form or an IPv6 address's long form make no difference.
bool MatchesUriFilter(std::string_view Filter, std::string_view Uri);
// Whether `Uri` begins with `Address`, both in the engine's form, letters compared without
// regard to case.
bool LiesUnder(std::string_view Address, std::string_view Uri);

struct TCoreWebView2Settings {
    // Off: no inspector, no "Inspect" in the context menu.
    bool AreDevToolsEnabled = true;
};

class TWVBrowser : public QObject, public TWebView {
  public:
    explicit TWVBrowser(QObject* Owner = nullptr);
    ~TWVBrowser() override;

    // Settings of the component that the engine has no counterpart for; kept as given.
    std::string TargetCompatibleBrowserVersion;
    bool AllowSingleSignOnUsingOSPrimaryAccount = false;

    // ---- events (raised on the user-interface thread) ----
    std::function<void(TWVBrowser&, std::int64_t ErrorCode, const std::string& ErrorMessage)>
        OnInitializationError;
    std::function<void(TWVBrowser&)> OnAfterCreated;
    std::function<void(TWVBrowser&, TWebResourceRequestedEventArgs&)> OnWebResourceRequested;
    std::function<void(TWVBrowser&, TBasicAuthenticationRequestedEventArgs&)>
        OnBasicAuthenticationRequested;
    std::function<void(TWVBrowser&, TNewWindowRequestedEventArgs&)> OnNewWindowRequested;
    // Raised after the refused request's engine callback has returned.
    std::function<void(TWVBrowser&, const TRequestRefusedEventArgs&)> OnRequestRefused;
    // Raised once, when documents of other origins have started more filtered requests than
    // the browser can keep track of: from then on it refuses every challenge, unasked.
    std::function<void(TWVBrowser&)> OnChallengesRefusedFromNowOn;
    std::function<void(TWVBrowser&, const TNavigationStartingEventArgs&)> OnNavigationStarting;
    std::function<void(TWVBrowser&, const TNavigationCompletedEventArgs&)> OnNavigationCompleted;
    std::function<void(TWVBrowser&, const TFrameNavigationEventArgs&)> OnFrameNavigationStarting;
    std::function<void(TWVBrowser&, const TFrameNavigationEventArgs&)> OnFrameNavigationCompleted;
    std::function<void(TWVBrowser&, const TWebMessageReceivedEventArgs&)> OnWebMessageReceived;
    std::function<void(TWVBrowser&, const TWebMessageReceivedEventArgs&)> OnFrameWebMessageReceived;

    // Starts creating the browser in `WindowParent` with the loader's environment. The
    // creation completes later, on the user-interface thread: OnAfterCreated, or
    // OnInitializationError. False when a creation has already been started.
    bool CreateBrowser(TWVWindowParent& WindowParent, bool UseDefaultEnvironment);
    // The browser exists (its creation completed).
    bool Initialized() const;

    // Requests whose address matches `Filter` are handed to OnWebResourceRequested, unless a
    // document of another origin started them. Documents of the filter's origin then load
    // sub-resources of their own origin only (RequestGuard.h).
    void AddWebResourceRequestedFilterWithRequestSourceKinds(
        const std::string& Filter, TWebResourceContext Context,
        TWebResourceRequestSourceKinds SourceKinds);

    // This browser's user agent: the engine's own until it is set. The engine keeps one
    // agent per profile, so setting it here sets it for every browser of the profile.
    std::string UserAgent() const;
    void SetUserAgent(const std::string& Value);
    // Applied when written through SetCoreWebView2Settings.
    const TCoreWebView2Settings& CoreWebView2Settings() const { return FSettings; }
    void SetCoreWebView2Settings(const TCoreWebView2Settings& Settings);

    // ---- calls; each does nothing (answering false) before the browser exists ----
    // Stop reports a navigation under way as completed without success at once (the engine
    // would report it later, or not at all when the browser goes right after).
    bool Navigate(const std::string& Uri);
    bool GoBack();
    bool GoForward();
    bool Refresh();
    bool Stop();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // The zoom moves one step up or down from the step nearest to the current zoom.
    bool IncZoomStep();
    bool DecZoomStep();
    // The zoom in percent (100 before the browser exists).
    double ZoomPct() const;
    void SetZoomPct(double Percent);

    // ---- TWebView ----
    void ReloadAfter(std::function<bool()> Step) override;

    // The engine's view and page (nullptr before the browser exists).
    QWebEngineView* View() const;
    QWebEnginePage* Page() const;

  private:
    friend class TEnginePage;
    friend class TRequestFilter;

    void CompleteCreation();
    void NewPage(QWebEngineProfile& Profile);
    QUrl RenewLostPage();
    void ApplySettings();
    void Connect();
    bool SetZoomStep(std::size_t Step);
    bool Matches(std::string_view Uri) const;
    void RenderProcessEnded();
    void AskShownDocument(std::uint64_t Navigation);
    // Reports a refusal once the engine's callback that made it has returned.
    void RefuseLater(TRequestRefusedEventArgs Refusal);
    // Notes a filtered request to `Uri` that another origin started: a challenge to that
    // address is refused from then on (ForeignRequestNotes.h).
    void NoteStartedByAnotherOrigin(const std::string& Uri);
    // Raises an event; a handler's failure must not unwind through the engine.
    template <class Handler, class... Args>
    void Raise(const Handler& handler, Args&&... args) {
        if (!handler) return;
        try {
            const Handler call = handler;
            call(*this, std::forward<Args>(args)...);
        } catch (...) {
            // The handlers report their own failures.
        }
    }

    QPointer<TWVWindowParent> FWindowParent;
    QPointer<QWebEngineView> FView;
    QPointer<TEnginePage> FPage;  // owned by the view
    std::uint64_t FPages = 0;     // pages made, the current one's number
    std::unique_ptr<TRequestFilter> FRequestFilter;
    std::vector<std::string> FFilters;
    TRequestGuard FGuard;
    TForeignRequestNotes FForeignRequests;
    std::string FUserAgent;
    TCoreWebView2Settings FSettings;
    bool FCreating = false;
    bool FNavigating = false;
    bool FStepPending = false;
    bool FRendererLost = false;
};

}  // namespace zelvanto::platform::webview
