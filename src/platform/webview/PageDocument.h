// Which document the page shows, as far as the browser can tell, and whether the content
// security policy of its protected origin is in force for it (RequestGuard.h).
//
// A navigation of the page may replace the document shown or leave it (a download, an answer
// without content, a navigation that is refused or stopped): until the browser knows which,
// it counts no document as shown. It learns it from the documents themselves
// (DocumentScript.js). Each new document of the page tells the browser that it was created,
// with its address, right after its navigation commits, and is given an identity; an HTML
// document of a protected origin tells it again once the policy is in force, when the parser
// has made the document's head and the policy's element is in it. When the page stops loading
// while the browser still does not know, the document then shown is asked for its identity.
//
// A request of the page's origin that comes before the policy is in force for the document
// shown, or while a navigation may be replacing it, may be the new document's (a preload that
// the answer's headers name is asked for as the navigation commits, before the document has a
// head) or the one's shown before. Where the policy would hold for it in either, it is asked
// for again, a moment later (MayAskAgain): by then the new document has mostly said what it is.
#pragma once

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace zelvanto::platform::webview {

class TPageDocument {
  public:
    // A navigation of the page begins toward `Url`.
    void NavigationBegins(const QUrl& Url);
    // The navigation under way goes on to `Url` (a redirect hop, or its start); one begins
    // when none is under way.
    void NavigationGoesTo(const QUrl& Url);
    // Whether a navigation is under way, and toward `Url`.
    bool Navigating() const { return FNavigation.has_value(); }
    bool NavigatesTo(const QUrl& Url) const;
    // A document of the page was created at `Url`, of `Origin` (OriginOf); `MayHoldPolicy`:
    // an HTML document of a protected origin. Answers the identity it is given. A document of
    // the navigation under way ends its uncertainty; one of another address was made before
    // that navigation began (its parser started late) and leaves it.
    QString Created(const QUrl& Url, const QString& Origin, bool MayHoldPolicy);
    // The document given `Identity` says that the policy is in force for it.
    void PolicyInForce(const QString& Identity);
    // The page stopped loading at `Url`. When the navigation under way ends there, answers its
    // number: the document shown is to be asked for its identity (Identified).
    std::optional<std::uint64_t> LoadingStopped(const QUrl& Url);
    // Asked once navigation `Navigation` had ended, the page's document answered `Identity`
    // (empty: it has none, as a document that never said it was created).
    void Identified(std::uint64_t Navigation, const QString& Identity);
    // The document shown is known and the policy is in force for it.
    bool HoldsPolicy() const { return !FNavigation && FShownHoldsPolicy; }
    // Whether a request that a document of `Origin` sent, and that comes while the page does
    // not hold the policy, is to be asked for again: while a navigation is under way, when the
    // document shown before holds the policy or is of another origin (no document of `Origin`
    // without the policy can have sent it); else when the document shown will hold it.
    bool MayAskAgain(const QString& Origin) const;

  private:
    void ForgetShown();

    std::uint64_t FNavigations = 0;   // navigations begun
    std::optional<QUrl> FNavigation;  // where the navigation under way goes
    QString FShown;                   // the identity of the document shown
    QString FShownOrigin;             // its origin; empty: none, or not known
    bool FShownMayHoldPolicy = false;
    bool FShownHoldsPolicy = false;
    bool FShownKnown = true;  // false once a document replaced it without saying so
};

}  // namespace zelvanto::platform::webview
