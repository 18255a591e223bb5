#include "platform/webview/WVBrowser.h"

#include <QAction>
#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QRandomGenerator>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/webview/WVLoader.h"

namespace zelvanto::platform::webview {

namespace {

constexpr std::int64_t E_FAIL_CODE = static_cast<std::int32_t>(0x80004005);

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

QString NewTag() {
    return QStringLiteral("zelvanto-%1%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

// The call of the browser's script `file`, a function expression in a resource built into
// this library, with `arguments`, each written as a JSON value.
QString ScriptCall(const QString& file, const QJsonArray& arguments) {
    QFile source(QStringLiteral(":/zelvanto/webview/") + file);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception("The embedded browser's script \"" + file.toStdString() +
                        "\" is missing from its library");
    const QByteArray list = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(source.readAll()) + '(' +
           QString::fromUtf8(list.mid(1, list.size() - 2)) + QStringLiteral(");");
}

// The policy script's call: the protected origins, the policy, and the note that stands in
// the place of a document that cannot hold it.
QString PolicyScript(const std::set<QString>& origins, const QString& policy) {
    QJsonArray addresses;
    for (const QString& origin : origins) addresses.append(origin);
    return ScriptCall(
        QStringLiteral("PolicyScript.js"),
        {addresses, policy,
         QStringLiteral(
             "This SVG or XML document of the service is not shown in the embedded browser.")});
}

// Where the document script keeps the page's document's identity, in its own world.
const QString DocumentIdentity = QStringLiteral("zelvantoDocument");

// The fragment that marks a request the engine is asked for again: the engine carries it along
// the request's redirects, so that none is asked for again twice (the engine cannot redirect a
// request of its own twice). Fragments never leave the engine.
const QString AskedAgain = QStringLiteral("zelvanto-asked-again");

QWebEngineScript Script(const QString& name, const QString& source, quint32 world) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setWorldId(world);
    return script;
}

}  // namespace

std::size_t NearestZoomStep(double Percent) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < ZoomSteps.size(); ++i)
        if (std::abs(ZoomSteps[i] - Percent) < std::abs(ZoomSteps[nearest] - Percent)) nearest = i;
    return nearest;
}

namespace {

// "*" stands for any text, "?" for one character, letters compare without regard to case.
bool MatchesWildcards(std::string_view Filter, std::string_view Uri) {
    // Iterative glob matching with one back-tracking point for the last "*".
    std::size_t f = 0, u = 0, star = std::string_view::npos, resume = 0;
    while (u < Uri.size()) {
        if (f < Filter.size() && (Filter[f] == '?' || Lower(Filter[f]) == Lower(Uri[u]))) {
            ++f;
            ++u;
        } else if (f < Filter.size() && Filter[f] == '*') {
            star = f++;
            resume = u;
        } else if (star != std::string_view::npos) {
            f = star + 1;
            u = ++resume;
        } else {
            return false;
        }
    }
    while (f < Filter.size() && Filter[f] == '*') ++f;
    return f == Filter.size();
}

}  // namespace

bool MatchesUriFilter(std::string_view Filter, std::string_view Uri) {
    return MatchesWildcards(EngineFilterForm(Filter), EngineAddressForm(Uri));
}

bool LiesUnder(std::string_view Address, std::string_view Uri) {
    const std::string address = EngineAddressForm(Address), uri = EngineAddressForm(Uri);
    return uri.size() >= address.size() && SameText(uri.substr(0, address.size()), address);
}

// ---- the engine's page, with the events the engine gives only to a page of one's own ----

class TEnginePage : public QWebEnginePage {
  public:
    TEnginePage(QWebEngineProfile& Profile, TWVBrowser& Browser, QObject* Parent)
        : QWebEnginePage(&Profile, Parent),
          FBrowser(Browser),
          FTag(NewTag()),
          FDocumentTag(NewTag()),
          FPolicyMarker(FTag + QLatin1String(".invalid")) {
        InstallScripts();
    }

    // Installed anew for a renderer that replaces one that died (the engine does not hand
    // the page's scripts to the new renderer by itself), and when an origin is protected.
    void InstallScripts() {
        scripts().clear();
        scripts().insert(Script("zelvanto-messages",
                                ScriptCall(QStringLiteral("MessageScript.js"), {FTag}),
                                QWebEngineScript::MainWorld));
        scripts().insert(Script("zelvanto-frames",
                                ScriptCall(QStringLiteral("FrameScript.js"), {FTag}),
                                QWebEngineScript::ApplicationWorld));
        const QString policy = ContentPolicy(FPolicyMarker);
        scripts().insert(Script("zelvanto-document",
                                ScriptCall(QStringLiteral("DocumentScript.js"),
                                           {FDocumentTag, DocumentIdentity, policy}),
                                QWebEngineScript::ApplicationWorld));
        // A policy element made in a world of its own is not heeded: this one runs in the
        // page's world, before the page's scripts.
        const auto& origins = FBrowser.FGuard.ProtectedOrigins();
        if (!origins.empty())
            scripts().insert(Script("zelvanto-policy", PolicyScript(origins, policy),
                                    QWebEngineScript::MainWorld));
    }

    // Asks the page's document for the identity it was given when it was created; an empty
    // one when it has none.
    void AskDocumentIdentity(std::function<void(const QString&)> Answer) {
        runJavaScript(
            QStringLiteral("window['%1'] || ''").arg(DocumentIdentity),
            QWebEngineScript::ApplicationWorld,
            [Answer = std::move(Answer)](const QVariant& Value) { Answer(Value.toString()); });
    }

  protected:
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override {
        const auto kind = IsMainFrame ? TRequestGuard::TKind::Page : TRequestGuard::TKind::Frame;
        if (auto refusal =
                FBrowser.FGuard.Navigation(Url, kind, Type == NavigationTypeRedirect, url())) {
            FBrowser.RefuseLater(std::move(*refusal));
            return false;
        }
        if (!IsMainFrame)
            FBrowser.Raise(FBrowser.OnFrameNavigationStarting,
                           TFrameNavigationEventArgs{Url.toString().toStdString()});
        return true;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message,
                                  int Line, const QString& Source) override {
        if (Level == ErrorMessageLevel && Message.contains(FPolicyMarker))
            ReportPolicyRefusal(Message, Source);
        if (!Message.startsWith(FTag + ' ')) {
            QWebEnginePage::javaScriptConsoleMessage(Level, Message, Line, Source);
            return;
        }
        const QString report = Message.mid(FTag.size() + 1);
        if (report.startsWith(QLatin1String("frame-loaded "))) {
            FBrowser.Raise(FBrowser.OnFrameNavigationCompleted,
                           TFrameNavigationEventArgs{report.mid(13).toStdString()});
        } else if (report.startsWith(QLatin1String("message "))) {
            const QJsonArray parts = QJsonDocument::fromJson(report.mid(8).toUtf8()).array();
            const TWebMessageReceivedEventArgs args{parts.at(0).toString().toStdString(),
                                                    parts.at(2).toString().toStdString()};
            FBrowser.Raise(parts.at(1).toBool() ? FBrowser.OnWebMessageReceived
                                                : FBrowser.OnFrameWebMessageReceived,
                           args);
        }
    }

    // The document script says that the page's document was created, or that its policy is
    // in force (DocumentScript.js); every other dialog is the page's own.
    bool javaScriptPrompt(const QUrl& Origin, const QString& Message, const QString& Facts,
                          QString* Answer) override {
        if (Message != FDocumentTag)
            return QWebEnginePage::javaScriptPrompt(Origin, Message, Facts, Answer);
        const QJsonArray facts = QJsonDocument::fromJson(Facts.toUtf8()).array();
        const QString said = facts.at(0).toString();
        if (said == QLatin1String("created"))
            *Answer = FBrowser.FGuard.PageDocumentCreated(QUrl(facts.at(1).toString()), Origin,
                                                          facts.at(2).toBool());
        else if (said == QLatin1String("policy"))
            FBrowser.FGuard.PagePolicyInForce(facts.at(1).toString());
        return true;
    }

  private:
    // The engine reports what a document's policy refused as "Refused to load the image
    // '<address>' because it violates the following Content Security Policy directive: ...".
    void ReportPolicyRefusal(const QString& Message, const QString& Document) {
        if (!Message.startsWith(QLatin1String("Refused to "))) return;
        const auto open = Message.indexOf('\'');
        const auto close = Message.indexOf('\'', open + 1);
        if (open < 0 || close < 0) return;
        const QUrl to(Message.mid(open + 1, close - open - 1));
        if (to.isValid()) FBrowser.RefuseLater(RefusalOf(QUrl(Document), to));
    }

    TWVBrowser& FBrowser;
    const QString FTag;
    const QString FDocumentTag;  // only the document script, in its own world, knows it
    const QString FPolicyMarker;
};

namespace {

TRequestGuard::TKind KindOf(QWebEngineUrlRequestInfo::ResourceType Type) {
    switch (Type) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
            return TRequestGuard::TKind::Page;
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
            return TRequestGuard::TKind::Frame;
        default:
            return TRequestGuard::TKind::Other;
    }
}

bool IsWorkerScript(QWebEngineUrlRequestInfo::ResourceType Type) {
    return Type == QWebEngineUrlRequestInfo::ResourceTypeWorker ||
           Type == QWebEngineUrlRequestInfo::ResourceTypeSharedWorker ||
           Type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker;
}

// Whether the engine may be asked for a request again, sent back to it by a redirect to its own
// address, without the page noticing: a sub-resource of the kinds that a page's parser or its
// answer's preloads ask for, not asked for again already (AskedAgain). A fetch or a beacon the
// page would see redirected (it may even refuse a redirect).
bool MayComeAgain(const QWebEngineUrlRequestInfo& Info) {
    if (Info.requestUrl().hasFragment()) return false;
    switch (Info.resourceType()) {
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        case QWebEngineUrlRequestInfo::ResourceTypeScript:
        case QWebEngineUrlRequestInfo::ResourceTypeImage:
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        case QWebEngineUrlRequestInfo::ResourceTypeSubResource:
        case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
        case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            return true;
        default:
            return false;
    }
}

// Whether a document of another origin than the request's own started it. Without an
// initiator it is the browser's own navigation (typed, reload, history) or a document without
// an origin of its own (a sandboxed frame, a data: address), which counts as another.
bool StartedByAnotherOrigin(const QWebEngineUrlRequestInfo& Info) {
    const QUrl initiator = Info.initiator();
    if (!initiator.isEmpty()) return OriginOf(initiator) != OriginOf(Info.requestUrl());
    const bool navigation = KindOf(Info.resourceType()) != TRequestGuard::TKind::Other;
    switch (Info.navigationType()) {
        case QWebEngineUrlRequestInfo::NavigationTypeTyped:
        case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
        case QWebEngineUrlRequestInfo::NavigationTypeReload:
            return !navigation;
        default:
            return true;
    }
}

}  // namespace

// Refuses what the guard refuses and hands the requests that match a filter, unless another
// origin started them, to the browser's handler, or has the engine ask for them again
// (TRequestGuard::HeadersFor); runs on the UI thread. A refusal is quick: the engine may
// already be following the hop it refuses, and cancels it once this returns.
class TRequestFilter : public QWebEngineUrlRequestInterceptor {
  public:
    explicit TRequestFilter(TWVBrowser& Browser) : FBrowser(Browser) {}

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        const QUrl url = Info.requestUrl();
        if (IsWorkerScript(Info.resourceType()) &&
            FBrowser.FGuard.RefusesWorker(url, Info.initiator())) {
            Info.block(true);  // the policy refuses it first; this holds where none is in force
            return;
        }
        const TRequestGuard::TKind kind = KindOf(Info.resourceType());
        if (auto refusal =
                FBrowser.FGuard.Request(url, kind, Info.initiator(), Info.firstPartyUrl())) {
            Info.block(true);
            FBrowser.RefuseLater(std::move(*refusal));
            return;
        }
        const std::string uri = url.toString().toStdString();
        if (!FBrowser.Matches(uri)) return;
        if (StartedByAnotherOrigin(Info)) {
            FBrowser.NoteStartedByAnotherOrigin(uri);
            return;
        }
        switch (FBrowser.FGuard.HeadersFor(kind, Info.initiator(), MayComeAgain(Info))) {
            case TRequestGuard::THeaders::Give:
                break;
            case TRequestGuard::THeaders::Withhold:
                return;
            case TRequestGuard::THeaders::AskAgain: {
                QUrl again = url;
                again.setFragment(AskedAgain);
                Info.redirect(again);  // the engine follows it at once, and asks again
                return;
            }
        }
        TArgs args(Info, uri);
        FBrowser.Raise(FBrowser.OnWebResourceRequested,
                       static_cast<TWebResourceRequestedEventArgs&>(args));
        if (args.HeadersGiven()) FBrowser.FGuard.HeadersGiven(url, kind);
    }

  private:
    class TArgs : public TWebResourceRequestedEventArgs {
      public:
        TArgs(QWebEngineUrlRequestInfo& Info, std::string Uri)
            : FInfo(Info), FUri(std::move(Uri)) {}
        std::string Uri() const override { return FUri; }
        void SetHeader(std::string_view Name, std::string_view Value) override {
            FInfo.setHttpHeader(QByteArray(Name.data(), static_cast<qsizetype>(Name.size())),
                                QByteArray(Value.data(), static_cast<qsizetype>(Value.size())));
            FHeadersGiven = true;
        }
        bool HeadersGiven() const { return FHeadersGiven; }

      private:
        QWebEngineUrlRequestInfo& FInfo;
        std::string FUri;
        bool FHeadersGiven = false;
    };

    TWVBrowser& FBrowser;
};

namespace {

// The view, whose context menu lacks "Inspect" while the developer tools are off.
class TEngineView : public QWebEngineView {
  public:
    TEngineView(const TCoreWebView2Settings& Settings, QWidget* Parent)
        : QWebEngineView(Parent), FSettings(Settings) {}

  protected:
    void contextMenuEvent(QContextMenuEvent* Event) override {
        QMenu* menu = createStandardContextMenu();
        if (!menu) return;
        if (!FSettings.AreDevToolsEnabled)
            menu->removeAction(pageAction(QWebEnginePage::InspectElement));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(Event->globalPos());
    }

  private:
    const TCoreWebView2Settings& FSettings;
};

}  // namespace

// ---- the hosting window ----------------------------------------------------------------

TWVWindowParent::TWVWindowParent(QWidget* Parent) : QWidget(Parent) {}

void TWVWindowParent::SetBrowser(TWVBrowser* Browser) {
    FBrowser = Browser;
    UpdateSize();
}

void TWVWindowParent::UpdateSize() {
    if (FBrowser && FBrowser->View()) FBrowser->View()->setGeometry(rect());
}

void TWVWindowParent::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    UpdateSize();
}

// ---- the browser ---------------------------------------------------------------------

TWVBrowser::TWVBrowser(QObject* Owner)
    : QObject(Owner), FRequestFilter(std::make_unique<TRequestFilter>(*this)) {}

TWVBrowser::~TWVBrowser() {
    // The page goes with its view, before the request filter it uses.
    delete FView.data();
}

bool TWVBrowser::CreateBrowser(TWVWindowParent& WindowParent, bool) {
    if (FCreating || FPage) return false;
    FCreating = true;
    FWindowParent = &WindowParent;
    QMetaObject::invokeMethod(
        this, [this] { CompleteCreation(); }, Qt::QueuedConnection);
    return true;
}

void TWVBrowser::CompleteCreation() {
    if (!FWindowParent) return;  // the window went before the browser was made
    try {
        if (!GlobalWebView2Loader || !GlobalWebView2Loader->Initialized())
            throw Exception(GlobalWebView2Loader && GlobalWebView2Loader->InitializationError()
                                ? GlobalWebView2Loader->ErrorMessage()
                                : "The browser environment has not been started");
        QWebEngineProfile& profile = GlobalWebView2Loader->Profile();
        if (FUserAgent.empty()) FUserAgent = GlobalWebView2Loader->DefaultUserAgent();
        auto* view = new TEngineView(FSettings, FWindowParent);
        FView = view;
        NewPage(profile);
        view->show();
    } catch (const std::exception& error) {
        delete FView.data();
        FPage = nullptr;
        Raise(OnInitializationError, E_FAIL_CODE, std::string(error.what()));
        return;
    }
    FWindowParent->SetBrowser(this);
    Raise(OnAfterCreated);
}

void TWVBrowser::NewPage(QWebEngineProfile& Profile) {
    // The view frees the page it replaces when that page is its child, as every page here is.
    const QPointer<TEnginePage> old = FPage;
    FPage = new TEnginePage(Profile, *this, FView);
    ++FPages;
    FGuard.PageReplaced();
    FPage->setUrlRequestInterceptor(FRequestFilter.get());
    FView->setPage(FPage);
    delete old.data();
    Connect();
    ApplySettings();
}

// The engine does not reliably hand a page's scripts to the renderer that replaces one that
// died, so after such a loss the browser goes on with a new page at the same zoom; answers
// the address the lost page showed.
QUrl TWVBrowser::RenewLostPage() {
    const QUrl url = FPage->url();
    if (!FRendererLost) return url;
    FRendererLost = false;
    const double zoom = FPage->zoomFactor();
    NewPage(*FPage->profile());
    FPage->setZoomFactor(zoom);
    return url;
}

void TWVBrowser::Connect() {
    connect(
        FPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                FGuard.PageLoadingStarted(info.url());
                FNavigating = true;
                Raise(OnNavigationStarting,
                      TNavigationStartingEventArgs{info.url().toString().toStdString()});
                return;
            }
            if (const auto navigation = FGuard.PageLoadingStopped(info.url()))
                AskShownDocument(*navigation);
            if (FNavigating) {  // not reported already (Stop, a renderer that died)
                FNavigating = false;
                Raise(OnNavigationCompleted,
                      TNavigationCompletedEventArgs{info.status() ==
                                                    QWebEngineLoadingInfo::LoadSucceededStatus});
            }
        });
    connect(FPage, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* authenticator) {
                TBasicAuthenticationRequestedEventArgs args;
                args.Uri = url.toString().toStdString();
                if (!FForeignRequests.Refuses(args.Uri))
                    Raise(OnBasicAuthenticationRequested, args);
                if (!args.Answered) {
                    *authenticator = QAuthenticator();  // refused: the server's answer shows
                    return;
                }
                authenticator->setUser(QString::fromStdString(args.Response.UserName));
                authenticator->setPassword(QString::fromStdString(args.Response.Password));
            });
    connect(FPage, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                *authenticator = QAuthenticator();
            });
    connect(FPage, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                TNewWindowRequestedEventArgs args;
                args.Uri = request.requestedUrl().toString().toStdString();
                args.IsUserInitiated = request.isUserInitiated();
                Raise(OnNewWindowRequested, args);
                // Handled or not, no window of the engine's own is opened.
            });
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { RenderProcessEnded(); });
}

// A renderer that dies ends whatever it was doing, the page's and the frames' navigation
// alike: that is reported as a failed navigation, so the page can be loaded again.
void TWVBrowser::RenderProcessEnded() {
    FRendererLost = true;
    FNavigating = false;
    Raise(OnNavigationCompleted, TNavigationCompletedEventArgs{false});
}

// Which document the page shows once `Navigation` has ended, replacing the document or not:
// the engine does not say, so the document is asked (TPageDocument).
void TWVBrowser::AskShownDocument(std::uint64_t Navigation) {
    if (!FPage) return;
    const QPointer<TWVBrowser> self(this);
    // The engine may answer while it destroys the page: the answer touches no page, and one
    // of a page replaced meanwhile answers for nothing shown now.
    FPage->AskDocumentIdentity([self, page = FPages, Navigation](const QString& Identity) {
        if (self && self->FPages == page) self->FGuard.PageDocumentIdentified(Navigation, Identity);
    });
}

void TWVBrowser::RefuseLater(TRequestRefusedEventArgs Refusal) {
    QMetaObject::invokeMethod(
        this, [this, Refusal = std::move(Refusal)] { Raise(OnRequestRefused, Refusal); },
        Qt::QueuedConnection);
}

void TWVBrowser::NoteStartedByAnotherOrigin(const std::string& Uri) {
    if (!FForeignRequests.Note(Uri)) return;
    QMetaObject::invokeMethod(
        this, [this] { Raise(OnChallengesRefusedFromNowOn); }, Qt::QueuedConnection);
}

void TWVBrowser::ApplySettings() {
    if (!FPage) return;
    QAction* inspect = FPage->action(QWebEnginePage::InspectElement);
    inspect->setEnabled(FSettings.AreDevToolsEnabled);
    inspect->setVisible(FSettings.AreDevToolsEnabled);
    if (!FSettings.AreDevToolsEnabled) FPage->setDevToolsPage(nullptr);
}

void TWVBrowser::SetCoreWebView2Settings(const TCoreWebView2Settings& Settings) {
    FSettings = Settings;
    ApplySettings();
}

void TWVBrowser::AddWebResourceRequestedFilterWithRequestSourceKinds(
    const std::string& Filter, TWebResourceContext, TWebResourceRequestSourceKinds) {
    FFilters.push_back(Filter);
    const QString origin = FilterOrigin(Filter);
    if (origin.isEmpty() || FGuard.ProtectedOrigins().count(origin)) return;
    FGuard.Protect(origin);
    if (FPage) FPage->InstallScripts();
}

bool TWVBrowser::Matches(std::string_view Uri) const {
    for (const std::string& filter : FFilters)
        if (MatchesUriFilter(filter, Uri)) return true;
    return false;
}

std::string TWVBrowser::UserAgent() const {
    return FUserAgent;
}

void TWVBrowser::SetUserAgent(const std::string& Value) {
    FUserAgent = Value;
    if (FPage) FPage->profile()->setHttpUserAgent(QString::fromStdString(Value));
}

bool TWVBrowser::Navigate(const std::string& Uri) {
    if (!FPage) return false;
    RenewLostPage();
    FPage->load(QUrl(QString::fromStdString(Uri)));
    return true;
}

bool TWVBrowser::GoBack() {
    if (!FPage) return false;
    FPage->triggerAction(QWebEnginePage::Back);
    return true;
}

bool TWVBrowser::GoForward() {
    if (!FPage) return false;
    FPage->triggerAction(QWebEnginePage::Forward);
    return true;
}

bool TWVBrowser::Refresh() {
    if (!FPage) return false;
    if (FRendererLost) {
        const QUrl url = RenewLostPage();  // before FPage is read: it is a new page now
        FPage->load(url);
        return true;
    }
    FPage->triggerAction(QWebEnginePage::Reload);
    return true;
}

bool TWVBrowser::Stop() {
    if (!FPage) return false;
    FPage->triggerAction(QWebEnginePage::Stop);
    if (FNavigating) {
        FNavigating = false;
        Raise(OnNavigationCompleted, TNavigationCompletedEventArgs{false});
    }
    return true;
}

bool TWVBrowser::CanGoBack() const {
    return FPage && FPage->history()->canGoBack();
}

bool TWVBrowser::CanGoForward() const {
    return FPage && FPage->history()->canGoForward();
}

bool TWVBrowser::SetZoomStep(std::size_t Step) {
    if (!FPage) return false;
    FPage->setZoomFactor(ZoomSteps[Step] / 100.0);
    return true;
}

bool TWVBrowser::IncZoomStep() {
    const std::size_t step = NearestZoomStep(ZoomPct());
    return SetZoomStep(std::min(step + 1, ZoomSteps.size() - 1));
}

bool TWVBrowser::DecZoomStep() {
    const std::size_t step = NearestZoomStep(ZoomPct());
    return SetZoomStep(step == 0 ? 0 : step - 1);
}

double TWVBrowser::ZoomPct() const {
    return FPage ? FPage->zoomFactor() * 100.0 : 100.0;
}

void TWVBrowser::SetZoomPct(double Percent) {
    if (FPage) FPage->setZoomFactor(Percent / 100.0);
}

void TWVBrowser::ReloadAfter(std::function<bool()> Step) {
    if (FStepPending || !Step) return;
    FStepPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, Step = std::move(Step)] {
            const QPointer<TWVBrowser> self(this);
            bool reload = false;
            try {
                reload = Step();
            } catch (...) {
                // A step reports its own failure.
            }
            if (!self) return;  // the tab went while the step ran
            FStepPending = false;
            if (reload) Refresh();
        },
        Qt::QueuedConnection);
}

bool TWVBrowser::Initialized() const {
    return FPage != nullptr;
}

QWebEngineView* TWVBrowser::View() const {
    return FView.data();
}

QWebEnginePage* TWVBrowser::Page() const {
    return FPage;
}

}  // namespace zelvanto::platform::webview
