/*
 * Drives the call wrappers against fake dual objects: FakeCollection holds items and FakeTag
 * stores a value. The wrappers call the dual methods, turn a failing HRESULT into an OleException
 * carrying the callee's description, and query an item for the interface a caller asks for. Null
 * objects and missing names are checked too.
 */
#include "platform/ea/Calls.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/ErrorInfo.h"

namespace zelvanto::platform::ea {
namespace {

using com::ComObject;
using com::DISPID;
using com::EXCEPINFO;
using com::LCID;
using com::MakeCom;
using com::OLECHAR;
using com::OleException;

// Answers the IDispatch members with "not implemented"; the tests only use the dual side.
template <class I>
class DualOnly : public ComObject<I> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        *count = 0;
        return com::S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return com::E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, const OLECHAR**, std::uint32_t, LCID, DISPID*) override {
        return com::E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, com::DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        return com::E_NOTIMPL;
    }
};

class FakeTag : public DualOnly<IDualTaggedValue> {
  public:
    explicit FakeTag(std::string name) : name_(std::move(name)) {}
    HRESULT get_Name(BSTR* name) override { return Give(name_, name); }
    HRESULT get_Value(BSTR* value) override { return Give(value_, value); }
    HRESULT put_Value(BSTR value) override {
        value_ = com::BstrToUtf8(value);
        return com::S_OK;
    }
    HRESULT get_Notes(BSTR* notes) override { return Give("", notes); }
    HRESULT put_Notes(BSTR) override { return com::S_OK; }
    HRESULT get_ObjectType(ObjectType* type) override {
        *type = otTaggedValue;
        return com::S_OK;
    }
    // Sets done and then throws, so Safecall returns E_ACCESSDENIED with the message and the
    // Update wrapper raises.
    HRESULT Update(VARIANT_BOOL* done) override {
        return com::Safecall([&] {
            *done = com::VARIANT_TRUE;
            throw com::OleException(com::E_ACCESSDENIED, "The model file is read-only");
        });
    }

  private:
    static HRESULT Give(const std::string& text, BSTR* out) {
        *out = com::Bstr(text).Detach();
        return com::S_OK;
    }
    std::string name_;
    std::string value_;
};

class FakeCollection : public DualOnly<IDualCollection> {
  public:
    std::vector<ComPtr<IDispatch>> items;
    HRESULT get_Count(SHORT* count) override {
        *count = static_cast<SHORT>(items.size());
        return com::S_OK;
    }
    HRESULT GetAt(SHORT index, IDispatch** item) override {
        return com::Safecall([&] {
            // A bad index is thrown inside Safecall, so the caller receives DISP_E_BADINDEX
            // together with "Index out of bounds", as the failing-call test reads back.
            if (index < 0 || static_cast<std::size_t>(index) >= items.size())
                throw com::OleException(com::DISP_E_BADINDEX, "Index out of bounds");
            *item = ComPtr<IDispatch>(items[index]).Detach();
        });
    }
    // Reports success with a null item; the wrapper turns this into an empty result rather than an
    // error.
    HRESULT GetByName(BSTR, IDispatch** item) override {
        *item = nullptr;
        return com::S_OK;
    }
    HRESULT AddNew(BSTR, BSTR, IDispatch**) override { return com::E_NOTIMPL; }
    HRESULT Refresh() override { return com::S_OK; }
    HRESULT get_ObjectType(ObjectType* type) override {
        *type = otCollection;
        return com::S_OK;
    }
};

TEST(EaCallsTest, ReadsTaggedValuesThroughTheCollection) {
    auto collection = MakeCom<FakeCollection>();
    // The item is held in the collection's vector, which keeps the tag alive after the temporary
    // owner from MakeCom goes away.
    collection->items.push_back(ComPtr<IDispatch>(MakeCom<FakeTag>("zelvanto").Get()));
    ASSERT_EQ(Count(collection.Get()), 1);
    auto tag = GetAtAs<IDualTaggedValue>(collection.Get(), 0);
    EXPECT_EQ(Name(tag.Get()), "zelvanto");
    SetValue(tag.Get(), "model");
    EXPECT_EQ(Value(tag.Get()), "model");
    EXPECT_EQ(ObjectTypeOf(tag.Get()), otTaggedValue);
}

TEST(EaCallsTest, AFailingCallRaisesWithTheCalleesDescription) {
    auto collection = MakeCom<FakeCollection>();
    try {
        GetAt(collection.Get(), 3);
        FAIL() << "no exception";
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), com::DISP_E_BADINDEX);
        EXPECT_EQ(e.Message(), "Index out of bounds");
    }
    auto tag = MakeCom<FakeTag>("x");
    EXPECT_THROW(Update(tag.Get()), OleException);
}

TEST(EaCallsTest, AnItemWithoutTheInterfaceRaises) {
    auto collection = MakeCom<FakeCollection>();
    // A collection has no IDualTaggedValue, so the query in GetAtAs fails and raises.
    collection->items.push_back(ComPtr<IDispatch>(MakeCom<FakeCollection>().Get()));
    EXPECT_THROW(GetAtAs<IDualTaggedValue>(collection.Get(), 0), OleException);
}

TEST(EaCallsTest, ACallOnANilObjectRaises) {
    // Each wrapper checks its object and raises instead of calling through null.
    EXPECT_THROW(Count(nullptr), OleException);
    EXPECT_THROW(Name(static_cast<IDualPackage*>(nullptr)), OleException);
    EXPECT_THROW(EAEdition(nullptr), OleException);
}

TEST(EaCallsTest, AMissingNameIsANilItemNotAFailure) {
    auto collection = MakeCom<FakeCollection>();
    EXPECT_FALSE(GetByName(collection.Get(), "absent"));
}

}  // namespace
}  // namespace zelvanto::platform::ea
