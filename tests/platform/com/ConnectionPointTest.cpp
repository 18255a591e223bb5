/*
 * Tests TConnectionPoints and TConnectionPoint through a source with two points. One point serves
 * a private events interface, takes a single sink and reports each connect and disconnect through
 * a callback; the other serves IDispatch and takes many sinks. The tests find a point on the
 * container, Advise sinks to get cookies, fire events through the single point's sinks and
 * Unadvise by cookie. Sink records each dispatch id it is invoked with and answers QueryInterface
 * for the events interface, which lets it connect to the single-sink point.
 */
#include <gtest/gtest.h>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Dispatch.h"

using namespace zelvanto::platform::com;

namespace {

constexpr IID IID_ITestEvents = MakeGuid("{2B1E3C55-7A61-4C1F-9E0B-5D3A52C0A001}");

// An event sink that answers for the events dispinterface.
class Sink : public ComObject<IDispatch> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR**, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        calls.push_back(id);
        return S_OK;
    }
    // Dispatch ids in the order Invoke received them; the first test compares this after each
    // Fire.
    std::vector<DISPID> calls;

  protected:
    HRESULT QueryOtherInterface(const IID& riid, void** object) override {
        // A point for IID_ITestEvents needs a sink that answers that interface. The Source does
        // not, which is why it is refused as a sink.
        if (riid != IID_ITestEvents) return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();  // the base leaves the reference to this override
        return S_OK;
    }
};

// A source with one single-sink and one multi-sink point.
class Source : public ComObject<IConnectionPointContainer> {
  public:
    // points_ is declared before single_ and multiple_, so it is built first and the references
    // Add returns can be bound in the initializer list.
    Source()
        : points_(*this),
          single_(points_.Add(IID_ITestEvents, ConnectionKind::Single,
                              [this](IUnknown* sink) { changes.push_back(sink != nullptr); })),
          multiple_(points_.Add(IDispatch::iid, ConnectionKind::Multiple)) {}
    // Enumeration is not offered; the tests reach points only through FindConnectionPoint.
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** point) override {
        return points_.FindConnectionPoint(riid, point);
    }
    // Events go only to the single point's current sinks, so once the sink has unadvised, a Fire
    // reaches nobody.
    void Fire(DISPID id) {
        for (auto& sink : single_.Sinks())
            InvokeById(reinterpret_cast<IDispatch*>(sink.Get()), id, DISPATCH_METHOD);
    }
    std::size_t MultipleCount() const { return multiple_.Sinks().size(); }
    // One entry per change on the single point: true when a sink connects and false when it
    // leaves, as the first test expects.
    std::vector<bool> changes;

  private:
    TConnectionPoints points_;
    TConnectionPoint& single_;
    TConnectionPoint& multiple_;
};

}  // namespace

TEST(ConnectionPoint, AdviseDeliversEventsAndUnadviseStopsThem) {
    auto source = MakeCom<Source>();
    auto sink = MakeCom<Sink>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(IID_ITestEvents, point.Put()), S_OK);
    IID reported;
    EXPECT_EQ(point->GetConnectionInterface(&reported), S_OK);
    EXPECT_EQ(reported, IID_ITestEvents);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
    // The cookie handed out must be non-zero.
    EXPECT_NE(cookie, 0u);
    source->Fire(204);
    EXPECT_EQ(sink->calls, std::vector<DISPID>{204});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    source->Fire(205);
    EXPECT_EQ(sink->calls, std::vector<DISPID>{204});
    // Advise and Unadvise each called the source's callback once, in that order.
    EXPECT_EQ(source->changes, (std::vector<bool>{true, false}));
    // The cookie was dropped by the first Unadvise, so a second one finds no connection.
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoint, ASingleSinkPointRefusesASecondSink) {
    auto source = MakeCom<Source>();
    auto first = MakeCom<Sink>();
    auto second = MakeCom<Sink>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(IID_ITestEvents, point.Put()), S_OK);
    std::uint32_t a = 0, b = 0;
    EXPECT_EQ(point->Advise(first.Get(), &a), S_OK);
    // The single point holds one sink; a second is refused until the first unadvises.
    EXPECT_EQ(point->Advise(second.Get(), &b), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(point->Unadvise(a), S_OK);
    EXPECT_EQ(point->Advise(second.Get(), &b), S_OK);
    // The new connection gets a cookie different from the one released.
    EXPECT_NE(a, b);
    point->Unadvise(b);
}

TEST(ConnectionPoint, AMultipleSinkPointTakesManyAndRefusesWrongSinks) {
    auto source = MakeCom<Source>();
    auto first = MakeCom<Sink>();
    auto second = MakeCom<Sink>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(IDispatch::iid, point.Put()), S_OK);
    std::uint32_t a = 0, b = 0;
    EXPECT_EQ(point->Advise(first.Get(), &a), S_OK);
    EXPECT_EQ(point->Advise(second.Get(), &b), S_OK);
    EXPECT_EQ(source->MultipleCount(), 2u);
    std::uint32_t refused = 0;
    // A null sink is refused. The count reaching zero after two Unadvise calls shows that it added
    // nothing.
    EXPECT_EQ(point->Advise(nullptr, &refused), E_POINTER);
    point->Unadvise(a);
    point->Unadvise(b);
    EXPECT_EQ(source->MultipleCount(), 0u);
}

TEST(ConnectionPoint, AnUnknownEventInterfaceAndAnUnfitSinkAreRefused) {
    auto source = MakeCom<Source>();
    ComPtr<IConnectionPoint> point;
    // An interface id that no point was added for finds nothing and leaves the out pointer empty.
    EXPECT_EQ(source->FindConnectionPoint(MakeGuid("{00000000-0000-0000-0000-00000000ABCD}"),
                                          point.Put()),
              CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(point);
    ASSERT_EQ(source->FindConnectionPoint(IID_ITestEvents, point.Put()), S_OK);
    // The container itself is no sink of the events interface.
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(source.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

TEST(ConnectionPoint, APointKeepsItsContainerAlive) {
    const long before = ModuleObjectCount();
    ComPtr<IConnectionPoint> point;
    {
        auto source = MakeCom<Source>();
        ASSERT_EQ(source->FindConnectionPoint(IID_ITestEvents, point.Put()), S_OK);
    }
    // The source's own reference is gone, yet it still counts as live because the point holds a
    // reference to its container.
    EXPECT_EQ(ModuleObjectCount(), before + 1);
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(container.Put()), S_OK);
    EXPECT_TRUE(container);
    // Both the container pointer got from the point and the point itself must go before the source
    // is freed.
    container.Reset();
    point.Reset();
    EXPECT_EQ(ModuleObjectCount(), before);
}
