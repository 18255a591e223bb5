/*
 * Implements connection points whose reference counting is delegated to the container they belong
 * to. Advise queries the sink for the point's event interface, stores it under a new cookie and
 * tells the owner through the SinkChanged callback. Unadvise removes a sink by cookie and tells
 * the owner with nullptr. TConnectionPoints owns the points of one container and finds them by
 * event IID.
 */
#include "platform/com/ConnectionPoint.h"

#include <algorithm>

namespace zelvanto::platform::com {

TConnectionPoint::TConnectionPoint(IConnectionPointContainer& container, const IID& eventIid,
                                   ConnectionKind kind, SinkChanged onChange)
    : container_(container), eventIid_(eventIid), kind_(kind), onChange_(std::move(onChange)) {}

HRESULT TConnectionPoint::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IUnknown::iid && riid != IConnectionPoint::iid) return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT TConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = eventIid_;
    return S_OK;
}

HRESULT TConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    // The count taken is the container's own, and the caller releases it.
    container_.AddRef();
    *container = &container_;
    return S_OK;
}

HRESULT TConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    // A Single point refuses a second sink until the first is unadvised.
    if (kind_ == ConnectionKind::Single && !connections_.empty()) return CONNECT_E_ADVISELIMIT;
    ComPtr<IUnknown> events;
    // The stored sink is the event interface, not the IUnknown passed in; a sink that lacks that
    // interface gets CONNECT_E_CANNOTCONNECT.
    if (Failed(sink->QueryInterface(eventIid_, events.PutVoid())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    const std::uint32_t issued = nextCookie_++;
    connections_.push_back({issued, events});
    *cookie = issued;
    // The owner is told only after the connection is stored.
    if (onChange_) onChange_(events.Get());
    return S_OK;
}

HRESULT TConnectionPoint::Unadvise(std::uint32_t cookie) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const Connection& c) { return c.cookie == cookie; });
    if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
    // Keep the sink alive until the owner has been told, then let it go.
    const ComPtr<IUnknown> leaving = std::move(it->sink);
    connections_.erase(it);
    if (onChange_) onChange_(nullptr);
    return S_OK;
}

HRESULT TConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
}

std::vector<ComPtr<IUnknown>> TConnectionPoint::Sinks() const {
    std::vector<ComPtr<IUnknown>> sinks;
    // Returns a copy, so callers can fire events while a handler advises or unadvises without the
    // list changing under them.
    for (const auto& c : connections_) sinks.push_back(c.sink);
    return sinks;
}

void TConnectionPoint::DisconnectAll() {
    // Sinks are released when `leaving` is destroyed on return, after connections_ is already
    // empty; onChange is not called.
    auto leaving = std::move(connections_);
    connections_.clear();
}

TConnectionPoint& TConnectionPoints::Add(const IID& eventIid, ConnectionKind kind,
                                         TConnectionPoint::SinkChanged onChange) {
    // Heap-allocated so the returned reference stays valid as more points are added.
    points_.push_back(
        std::make_unique<TConnectionPoint>(owner_, eventIid, kind, std::move(onChange)));
    return *points_.back();
}

TConnectionPoint* TConnectionPoints::Find(const IID& riid) {
    // Linear search; the first point with that IID wins.
    for (auto& point : points_)
        if (point->EventIid() == riid) return point.get();
    return nullptr;
}

HRESULT TConnectionPoints::FindConnectionPoint(const IID& riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    TConnectionPoint* found = Find(riid);
    if (!found) return CONNECT_E_NOCONNECTION;
    // This AddRef raises the container's count.
    found->AddRef();
    *point = found;
    return S_OK;
}

}  // namespace zelvanto::platform::com
