#include "platform/webview/RequestGuard.h"

#include <QStringList>
#include <algorithm>

namespace zelvanto::platform::webview {

namespace {

std::string Shown(const QUrl& Url) {
    return Url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString()
        .toStdString();
}

// `Address` with its origin, which ends at the first of `OriginEnds` after the scheme, in the
// engine's form and the rest as written; as written when it has no web origin.
std::string WithEngineOrigin(std::string_view Address, std::string_view OriginEnds) {
    const auto scheme = Address.find("://");
    if (scheme == std::string_view::npos) return std::string(Address);
    const auto end = std::min(Address.find_first_of(OriginEnds, scheme + 3), Address.size());
    const std::string_view written = Address.substr(0, end);
    const QUrl url(QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())));
    const QString origin = url.isValid() && !url.host().isEmpty() ? OriginOf(url) : QString();
    if (origin.isEmpty()) return std::string(Address);
    return origin.toStdString() + std::string(Address.substr(end));
}

}  // namespace

std::string EngineAddressForm(std::string_view Address) {
    return WithEngineOrigin(Address, "/?#");
}

std::string EngineFilterForm(std::string_view Filter) {
    const auto scheme = Filter.find("://");
    if (scheme == std::string_view::npos) return std::string(Filter);
    const std::string_view origin = Filter.substr(0, Filter.find('/', scheme + 3));
    if (origin.find_first_of("*?") != std::string_view::npos) return std::string(Filter);
    return WithEngineOrigin(Filter, "/");
}

QString OriginOf(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    // FullyEncoded gives a host name in its ACE form and an IPv6 address without brackets.
    QString host = Url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(':')) host = '[' + host + ']';
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = Url.port(defaultPort);
    QString origin = scheme + QLatin1String("://") + host;
    if (port != defaultPort) origin += ':' + QString::number(port);
    return origin;
}

QString FilterOrigin(std::string_view Filter) {
    const auto scheme = Filter.find("://");
    if (scheme == std::string_view::npos) return {};
    const auto path = Filter.find('/', scheme + 3);
    const std::string_view authority = Filter.substr(0, path);
    if (authority.find_first_of("*?") != std::string_view::npos) return {};
    return OriginOf(
        QUrl(QString::fromUtf8(authority.data(), static_cast<qsizetype>(authority.size()))));
}

TRequestRefusedEventArgs RefusalOf(const QUrl& From, const QUrl& To) {
    return TRequestRefusedEventArgs{Shown(From), Shown(To)};
}

QString ContentPolicy(const QString& Marker) {
    const QStringList directives = {
        QStringLiteral("script-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:"),
        QStringLiteral("style-src 'self' 'unsafe-inline' data: blob:"),
        QStringLiteral("img-src 'self' data: blob:"),
        QStringLiteral("font-src 'self' data: blob:"),
        QStringLiteral("media-src 'self' data: blob:"),
        QStringLiteral("connect-src 'self'"),
        QStringLiteral("object-src 'self'"),
        QStringLiteral("manifest-src 'self'"),
        QStringLiteral("prefetch-src 'self'"),
    };
    QStringList marked;
    for (const QString& directive : directives) marked << directive + ' ' + Marker;
    // A worker runs under no document's policy: none is started. Unmarked, as 'none' stands
    // alone; refusing a worker is no refused redirect.
    marked << QStringLiteral("worker-src 'none'");
    return marked.join(QStringLiteral("; "));
}

void TRequestGuard::Protect(const QString& Origin) {
    if (!Origin.isEmpty()) FProtectedOrigins.insert(Origin);
}

bool TRequestGuard::MayGo(const std::set<QString>& Origins, const QUrl& Url) {
    return Origins.empty() || (Origins.size() == 1 && *Origins.begin() == OriginOf(Url));
}

std::optional<TRequestRefusedEventArgs> TRequestGuard::Navigation(const QUrl& Url, TKind Kind,
                                                                  bool IsRedirect,
                                                                  const QUrl& Page) {
    if (Kind == TKind::Page) {
        // The engine calls a refresh, and a script's navigation while the page loads, a
        // redirect too: only a navigation whose document is not yet known has hops.
        const bool hop = IsRedirect && FDocument.Navigating();
        if (hop) {
            FDocument.NavigationGoesTo(Url);  // where a refused hop ends it, too
        } else {
            FDocument.NavigationBegins(Url);
            // A new navigation forgets the headers of the one before at its first request:
            // until then a hop of the one before may still come.
            FPageNavigationBegins = true;
        }
        if (hop && !MayGo(FPageOrigins, Url)) return RefusalOf(FPageRequest, Url);
    } else if (Kind == TKind::Frame) {
        if (IsRedirect && !MayGo(FFrameOrigins, Url)) return RefusalOf(Page, Url);
    }
    return std::nullopt;
}

std::optional<TRequestRefusedEventArgs> TRequestGuard::Request(const QUrl& Url, TKind Kind,
                                                               const QUrl& Initiator,
                                                               const QUrl& Page) {
    if (Kind == TKind::Page) {
        // The engine announces every navigation before its request: a page request without one
        // is a download the page asked for (a download link), which replaces nothing.
        if (!FDocument.Navigating()) return std::nullopt;
        FDocument.NavigationGoesTo(Url);
        if (FPageNavigationBegins) FPageOrigins.clear();
        FPageNavigationBegins = false;
        FPageRequest = Url;
        return std::nullopt;
    }
    if (Kind == TKind::Frame) return std::nullopt;  // its hops come through Navigation
    const QString from = OriginOf(Initiator);
    const QString to = OriginOf(Url);
    if (from.isEmpty() || to.isEmpty() || from == to || !FProtectedOrigins.count(from))
        return std::nullopt;
    return RefusalOf(Page, Url);
}

void TRequestGuard::PageLoadingStarted(const QUrl& Url) {
    FDocument.NavigationGoesTo(Url);
}

QString TRequestGuard::PageDocumentCreated(const QUrl& Url, const QUrl& Origin, bool IsHtml) {
    const QString origin = OriginOf(Origin);
    return FDocument.Created(Url, origin, IsHtml && FProtectedOrigins.count(origin));
}

std::optional<std::uint64_t> TRequestGuard::PageLoadingStopped(const QUrl& Url) {
    return FDocument.LoadingStopped(Url);
}

void TRequestGuard::PageDocumentIdentified(std::uint64_t Navigation, const QString& Identity) {
    FDocument.Identified(Navigation, Identity);
}

TRequestGuard::THeaders TRequestGuard::HeadersFor(TKind Kind, const QUrl& Initiator,
                                                  bool MayComeAgain) const {
    if (Kind != TKind::Other || FDocument.HoldsPolicy()) return THeaders::Give;
    if (MayComeAgain && FDocument.MayAskAgain(OriginOf(Initiator))) return THeaders::AskAgain;
    return THeaders::Withhold;
}

bool TRequestGuard::RefusesWorker(const QUrl& Url, const QUrl& Initiator) const {
    return FProtectedOrigins.count(OriginOf(Url)) || FProtectedOrigins.count(OriginOf(Initiator));
}

void TRequestGuard::HeadersGiven(const QUrl& Url, TKind Kind) {
    const QString origin = OriginOf(Url);
    if (origin.isEmpty()) return;
    if (Kind == TKind::Page && FDocument.NavigatesTo(Url)) FPageOrigins.insert(origin);
    if (Kind == TKind::Frame) FFrameOrigins.insert(origin);
}

}  // namespace zelvanto::platform::webview
