// Which document the page shows, as far as the browser can tell, and whether it holds the
// content security policy of its protected origin (RequestGuard.h).
//
// A navigation of the page may replace the document shown or leave it (a download, an answer
// without content, a navigation that is refused or stopped): until the browser knows which,
// it counts no document as shown. It learns it from the documents themselves. Each new
// document of the page tells the browser that it was created, with its address (an HTML
// document as it is created, before any of its sub-resources; another document once its
// parser is done), and is given an identity. When the page stops loading while the browser
// still does not know, the document then shown is asked for its identity.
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
    // The navigation under way goes on to `Url` (a redirect hop, or its request); one begins
    // when none is under way.
    void NavigationGoesTo(const QUrl& Url);
    // A document of the page was created at `Url`, holding the policy or not. Answers the
    // identity it is given. A document of the navigation under way ends its uncertainty; one
    // of another address was made before that navigation began (its parser started late) and
    // leaves it.
    QString Created(const QUrl& Url, bool HoldsPolicy);
    // The page stopped loading at `Url`. When the navigation under way ends there, answers its
    // number: the document shown is to be asked for its identity (Identified).
    std::optional<std::uint64_t> LoadingStopped(const QUrl& Url);
    // Asked once navigation `Navigation` had ended, the page's document answered `Identity`
    // (empty: it has none, as a document that never said it was created).
    void Identified(std::uint64_t Navigation, const QString& Identity);
    // The document shown is known and holds the policy.
    bool HoldsPolicy() const { return !FNavigation && FShownHoldsPolicy; }

  private:
    std::uint64_t FNavigations = 0;   // navigations begun
    std::optional<QUrl> FNavigation;  // where the navigation under way goes
    QString FShown;                   // the identity of the document shown
    bool FShownHoldsPolicy = false;
};

}  // namespace zelvanto::platform::webview
