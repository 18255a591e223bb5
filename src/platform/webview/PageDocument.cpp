#include "platform/webview/PageDocument.h"

#include <QRandomGenerator>

namespace zelvanto::platform::webview {

namespace {

// A document's address as its navigation and its own location say it: without user
// information (a navigation's address may carry it, the engine shows the document none) and
// without the fragment (a navigation's request carries it, the document keeps it).
bool SameAddress(const QUrl& First, const QUrl& Second) {
    constexpr auto aside = QUrl::RemoveUserInfo | QUrl::RemoveFragment;
    return First.adjusted(aside) == Second.adjusted(aside);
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

bool TPageDocument::NavigatesTo(const QUrl& Url) const {
    return FNavigation && SameAddress(*FNavigation, Url);
}

QString TPageDocument::Created(const QUrl& Url, const QString& Origin, bool MayHoldPolicy) {
    FShown = NewIdentity();
    FShownOrigin = Origin;
    FShownMayHoldPolicy = MayHoldPolicy;
    FShownHoldsPolicy = false;
    FShownKnown = true;
    if (NavigatesTo(Url)) FNavigation.reset();
    return FShown;
}

void TPageDocument::PolicyInForce(const QString& Identity) {
    if (!Identity.isEmpty() && Identity == FShown && FShownMayHoldPolicy) FShownHoldsPolicy = true;
}

std::optional<std::uint64_t> TPageDocument::LoadingStopped(const QUrl& Url) {
    if (!NavigatesTo(Url)) return std::nullopt;
    return FNavigations;
}

void TPageDocument::Identified(std::uint64_t Navigation, const QString& Identity) {
    if (!FNavigation || Navigation != FNavigations) return;  // another navigation began since
    FNavigation.reset();
    if (Identity.isEmpty() || Identity != FShown) ForgetShown();
}

void TPageDocument::ForgetShown() {
    FShown.clear();
    FShownOrigin.clear();
    FShownMayHoldPolicy = false;
    FShownHoldsPolicy = false;
    FShownKnown = false;
}

bool TPageDocument::MayAskAgain(const QString& Origin) const {
    if (!FNavigation) return FShownMayHoldPolicy && !FShownHoldsPolicy;
    return FShownHoldsPolicy || (FShownKnown && !Origin.isEmpty() && FShownOrigin != Origin);
}

}  // namespace zelvanto::platform::webview
