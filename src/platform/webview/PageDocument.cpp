#include "platform/webview/PageDocument.h"

#include <QRandomGenerator>

namespace zelvanto::platform::webview {

namespace {

// A document's address, as its navigation and its own location say it, without the fragment
// (a navigation's request carries it, the document keeps it).
bool SameAddress(const QUrl& First, const QUrl& Second) {
    return First.adjusted(QUrl::RemoveFragment) == Second.adjusted(QUrl::RemoveFragment);
}

QString NewIdentity() {
    return QStringLiteral("%1%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

void TPageDocument::NavigationBegins(const QUrl& Url) {
    ++FNavigations;
    FNavigation = Url;
}

void TPageDocument::NavigationGoesTo(const QUrl& Url) {
    if (FNavigation)
        FNavigation = Url;
    else
        NavigationBegins(Url);
}

QString TPageDocument::Created(const QUrl& Url, bool HoldsPolicy) {
    FShown = NewIdentity();
    FShownHoldsPolicy = HoldsPolicy;
    if (FNavigation && SameAddress(*FNavigation, Url)) FNavigation.reset();
    return FShown;
}

std::optional<std::uint64_t> TPageDocument::LoadingStopped(const QUrl& Url) {
    if (!FNavigation || !SameAddress(*FNavigation, Url)) return std::nullopt;
    return FNavigations;
}

void TPageDocument::Identified(std::uint64_t Navigation, const QString& Identity) {
    if (!FNavigation || Navigation != FNavigations) return;  // another navigation began since
    FNavigation.reset();
    if (Identity.isEmpty() || Identity != FShown) {
        FShown.clear();
        FShownHoldsPolicy = false;
    }
}

}  // namespace zelvanto::platform::webview
