// Connection points: how a client hands an object its event sink (Advise) and takes it
// back (Unadvise).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

struct IConnectionPointContainer;
// Enumerators are not offered: the Enum... members answer E_NOTIMPL.
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

  protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    using Base = IUnknown;
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** point) = 0;

  protected:
    ~IConnectionPointContainer() = default;
};

// Whether a connection point takes one sink or any number.
enum class ConnectionKind { Single, Multiple };

// One connection point, a part of its container: its references are the container's,
// so a client that holds the point keeps the container alive.
class TConnectionPoint final : public IConnectionPoint {
  public:
    // Told of every change: the new sink on Advise, nullptr on Unadvise.
    using SinkChanged = std::function<void(IUnknown* sink)>;

    TConnectionPoint(IConnectionPointContainer& container, const IID& eventIid, ConnectionKind kind,
                     SinkChanged onChange = {});
    TConnectionPoint(const TConnectionPoint&) = delete;
    TConnectionPoint& operator=(const TConnectionPoint&) = delete;
    ~TConnectionPoint() = default;

    HRESULT QueryInterface(const IID& riid, void** object) override;
    ULONG AddRef() override { return container_.AddRef(); }
    ULONG Release() override { return container_.Release(); }
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    const IID& EventIid() const { return eventIid_; }
    // The connected sinks, each as the event interface.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    // Drops every sink (when the object ends before its clients unadvise).
    void DisconnectAll();

  private:
    struct Connection {
        std::uint32_t cookie;
        ComPtr<IUnknown> sink;
    };
    IConnectionPointContainer& container_;
    IID eventIid_;
    ConnectionKind kind_;
    SinkChanged onChange_;
    std::vector<Connection> connections_;
    std::uint32_t nextCookie_ = 1;
};

// The connection points of one container object; the object forwards
// FindConnectionPoint and EnumConnectionPoints to it.
class TConnectionPoints {
  public:
    explicit TConnectionPoints(IConnectionPointContainer& owner) : owner_(owner) {}
    TConnectionPoint& Add(const IID& eventIid, ConnectionKind kind,
                          TConnectionPoint::SinkChanged onChange = {});
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** point);
    TConnectionPoint* Find(const IID& riid);

  private:
    IConnectionPointContainer& owner_;
    std::vector<std::unique_ptr<TConnectionPoint>> points_;
};

}  // namespace zelvanto::platform::com
