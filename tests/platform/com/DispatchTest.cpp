/*
 * Tests late-bound calls by name through the GetProperty, SetProperty and CallMethod helpers
 * against Counter. Counter's GetIDsOfNames and Invoke both pass straight to a DispatchTable of
 * named members with fixed dispatch ids. The helpers look each name up, invoke by id and, on
 * failure, raise an OleException that carries the callee's code and text. The last test checks
 * ComObject's QueryInterface and the module-wide count of live objects.
 */
#include <gtest/gtest.h>

#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"

using namespace zelvanto::platform::com;

namespace {

// A small automation object served from a member table, called late-bound.
class Counter : public ComObject<IDispatch> {
  public:
    // Each member's lambda captures this and reads or writes value_. Value is a property with a
    // getter and a setter; the rest are methods.
    Counter()
        : table_{DispMember::Property(
                     u"Value", 1, [this](const DispArgs&) { return Variant::FromI4(value_); },
                     [this](const DispArgs&, const Variant& v) { value_ = v.ToInt(); }),
                 DispMember::Method(u"Add", 2,
                                    [this](const DispArgs& a) {
                                        // Adds the first argument and returns the new total: from
                                        // 3, Add with "4" gives 7, the string converted by ToInt.
                                        return Variant::FromI4(value_ += a.Value(0).ToInt());
                                    }),
                 DispMember::Method(u"Swap", 3,
                                    [this](const DispArgs& a) {
                                        const int old = value_;
                                        value_ = a.Value(0).ToInt();
                                        // Writes the old value back through the by-reference
                                        // argument: with value_ 7 and slot 100, slot becomes 7 and
                                        // value_ becomes 100.
                                        a.SetRef(0, Variant::FromI4(old));
                                        return Variant();
                                    }),
                 DispMember::Method(u"Fail", 4, [](const DispArgs&) -> Variant {
                     // CallMethod raises this exception's code and text again at the caller, as
                     // the second test checks.
                     throw OleException(E_INVALIDARG, "refused");
                 })} {}
    HRESULT GetTypeInfoCount(std::uint32_t* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR** names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        return table_.GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* p, VARIANT* r,
                   EXCEPINFO* e, std::uint32_t* a) override {
        return table_.Invoke(id, flags, p, r, e, a);
    }

  private:
    int value_ = 0;
    DispatchTable table_;
};

}  // namespace

TEST(Dispatch, PropertiesAndMethodsByNameIgnoringCase) {
    auto counter = MakeCom<Counter>();
    // Names are matched ignoring case, so "value" and "ADD" find Value and Add.
    SetProperty(counter.Get(), "value", Variant::FromI4(3));
    EXPECT_EQ(CallMethod(counter.Get(), "ADD", {Variant::FromString("4")}).ToInt(), 7);
    EXPECT_EQ(GetProperty(counter.Get(), "Value").ToInt(), 7);
    std::int32_t slot = 100;
    CallMethod(counter.Get(), "Swap", {Variant::RefI4(&slot)});
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(GetProperty(counter.Get(), "Value").ToInt(), 100);
}

TEST(Dispatch, UnknownNamesAndFailuresRaiseWithTheCalleesText) {
    auto counter = MakeCom<Counter>();
    try {
        GetProperty(counter.Get(), "Missing");
        FAIL();
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), DISP_E_UNKNOWNNAME);
    }
    try {
        CallMethod(counter.Get(), "Fail");
        FAIL();
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), E_INVALIDARG);
        EXPECT_EQ(std::string(e.what()), "refused");
    }
    // Calling Invoke directly with an id not in the table returns the failure code instead of
    // throwing.
    EXPECT_EQ(counter->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST(ComObject, QueryInterfaceAndObjectCount) {
    const long before = ModuleObjectCount();
    {
        auto counter = MakeCom<Counter>();
        EXPECT_EQ(ModuleObjectCount(), before + 1);
        EXPECT_TRUE(counter.As<IDispatch>());
        EXPECT_TRUE(counter.As<IUnknown>());
        // Preset to a non-null value so the test can see that a failed query clears the out
        // pointer.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(
            counter->QueryInterface(MakeGuid("{11111111-2222-3333-4444-555555555555}"), &none),
            E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    // Destroying the object at the end of the block takes the count back down.
    EXPECT_EQ(ModuleObjectCount(), before);
}
