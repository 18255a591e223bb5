// Keeps the headers that a request handler gives a request with the origin they were given
// for. The engine carries a request's headers along every redirect hop it follows and cannot
// take them off a hop, so the hops that would take them elsewhere are refused. The engine asks
// before it follows a hop of a navigation (the page's or a frame's); a hop of an image, a
// style sheet, a script or a fetch it starts to follow before the browser is asked, and asks
// as if it were a new request. So:
// - a hop of the page's navigation to another origin is refused once that navigation carries
//   given headers;
// - a hop of a frame's navigation is refused once any frame has been given headers, unless
//   it stays with the origin they were given for;
// - documents of a protected origin (one the request filters cover) load no sub-resource of
//   another origin: their content security policy refuses such a load, and its redirects,
//   before the engine follows them (ContentPolicy), and the guard refuses what still comes;
// - documents of a protected origin that cannot hold that policy (no HTML document) are
//   stopped, their sub-resources get no headers, and no worker of a protected origin starts.
//   Sub-resources get headers only while the page shows a document for which the policy is
//   in force (PageDocument.h says how the browser tells): not before the page's document has
//   said so, not while a navigation may be replacing it. One that comes before is asked for
//   again a moment later where the answer then holds for either document (HeadersFor).
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/webview/PageDocument.h"
#include "platform/webview/WebViewEvents.h"

namespace zelvanto::platform::webview {

// The origin of a web address (http or https) as the engine writes it: "scheme://host" and
// ":port" unless the port is the scheme's default, the host in lower case, a host name in its
// ACE form (punycode), an IPv6 address in brackets; empty for any other address. Filter
// origins and the origins of the engine's requests compare in this one form.
QString OriginOf(const QUrl& Url);
// The origin of the addresses a request filter covers; empty when the filter's wildcards
// reach into the scheme, host or port.
QString FilterOrigin(std::string_view Filter);
// `Address` with its scheme, host and port as OriginOf writes them and the rest (path, query,
// fragment) as written: "HTTP://Host.Example:80/Path" is "http://host.example/Path". Any
// other address stays as written.
std::string EngineAddressForm(std::string_view Address);
// A request filter in that form, its origin ending where its path begins; as written when
// its wildcards reach into the scheme, host or port.
std::string EngineFilterForm(std::string_view Filter);
// A refusal that names the two addresses without user name, password, query and fragment.
TRequestRefusedEventArgs RefusalOf(const QUrl& From, const QUrl& To);

// The content security policy of a protected document: sub-resources (scripts, styles,
// images, fonts, media, fetches, objects) of its own origin and inline ones only, no workers;
// frames are left to the guard. `Marker` is a host name that never resolves, added to each
// directive so that the engine's reports of the policy's refusals can be told from others.
QString ContentPolicy(const QString& Marker);

class TRequestGuard {
  public:
    enum class TKind { Page, Frame, Other };
    // What becomes of a request that a filter covers.
    enum class THeaders {
        Give,      // the handler gives it headers
        Withhold,  // it goes without
        AskAgain,  // it goes back to the engine, which asks for it again a moment later
    };

    // Documents of `Origin` load sub-resources of their own origin only.
    void Protect(const QString& Origin);
    const std::set<QString>& ProtectedOrigins() const { return FProtectedOrigins; }

    // The page's (`Kind` Page) or a frame's navigation is about to go to `Url`: a new
    // navigation, or a hop of one under way (`IsRedirect`; a page's "redirect" that comes
    // once its document is known is a refresh or a script's, a navigation of its own).
    // Answers the refusal when the hop would take given headers to another origin; `Page` is
    // the page shown.
    std::optional<TRequestRefusedEventArgs> Navigation(const QUrl& Url, TKind Kind, bool IsRedirect,
                                                       const QUrl& Page);
    // A request of `Kind` is about to be sent; `Initiator` is the origin of the document that
    // started it (empty for the browser's own). Answers the refusal of a request that is no
    // navigation and that a document of a protected origin makes to another origin. A page
    // request while no navigation is under way is a download the page asked for.
    std::optional<TRequestRefusedEventArgs> Request(const QUrl& Url, TKind Kind,
                                                    const QUrl& Initiator, const QUrl& Page);
    // Whether the script of a worker (dedicated, shared or service worker) at `Url`, started
    // by a document of `Initiator`'s origin, is refused: a worker of a protected origin runs
    // under no document's policy, and its requests would be given headers.
    bool RefusesWorker(const QUrl& Url, const QUrl& Initiator) const;
    // The page's loading started at `Url` (also where no navigation was asked about, as for
    // about:blank).
    void PageLoadingStarted(const QUrl& Url);
    // A document of the page was created at `Url`, of the origin `Origin`; `IsHtml`: an HTML
    // parser makes it. It will hold the policy when it is an HTML document of a protected
    // origin. Answers its identity (PageDocument.h).
    QString PageDocumentCreated(const QUrl& Url, const QUrl& Origin, bool IsHtml);
    // The page's document given `Identity` says that its policy is in force.
    void PagePolicyInForce(const QString& Identity) { FDocument.PolicyInForce(Identity); }
    // The page stopped loading at `Url`: answers the navigation after which the document shown
    // is to be asked for its identity, if the browser does not know it.
    std::optional<std::uint64_t> PageLoadingStopped(const QUrl& Url);
    // The document shown, asked after `Navigation`, has `Identity`.
    void PageDocumentIdentified(std::uint64_t Navigation, const QString& Identity);
    // A new page replaces the one whose renderer was lost: it shows no document yet.
    void PageReplaced() { FDocument = {}; }
    // What becomes of a request of `Kind` that a document of `Initiator`'s origin started: a
    // navigation gets headers, a sub-resource while the page shows a document for which the
    // policy is in force. One that comes before, where the policy would hold for it in either
    // document that may have sent it, is asked for again when the engine can do so without the
    // page noticing (`MayComeAgain`: its kind, and not asked for again already).
    THeaders HeadersFor(TKind Kind, const QUrl& Initiator, bool MayComeAgain) const;
    // The handler gave the request to `Url` headers.
    void HeadersGiven(const QUrl& Url, TKind Kind);

  private:
    // Whether headers given for `Origins` may go to `Url`: none given, or all for its origin.
    static bool MayGo(const std::set<QString>& Origins, const QUrl& Url);

    std::set<QString> FProtectedOrigins;
    std::set<QString> FFrameOrigins;  // of the frames' requests given headers
    // The page's navigation under way: its last request and the origins of the headers it
    // carries (a hop keeps the headers of the hops before it).
    std::set<QString> FPageOrigins;
    QUrl FPageRequest;
    bool FPageNavigationBegins = false;
    TPageDocument FDocument;
};

}  // namespace zelvanto::platform::webview
