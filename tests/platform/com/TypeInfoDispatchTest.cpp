/*
 * Tests DispatchTable, which MakeDispatchTable builds from a hand-written TypeDescription and a
 * list of bindings that tie the description's names to methods of ITestDual. TestObject passes
 * GetIDsOfNames and Invoke on to its table. The table turns dispatch arguments into each bound
 * method's types and routes each kind of call to its own binding. The tests call through the
 * shared helpers (GetDispId, GetProperty, SetProperty, InvokeByName, CallMethod) and through
 * InvokeRaw when they need the bare HRESULT. They cover name lookup, type conversion, in-out
 * arguments, error codes, exceptions from setters, and bindings the description does not allow.
 */
#include <gtest/gtest.h>

#include "platform/com/TypeInfoDispatch.h"

using namespace zelvanto::platform::com;

namespace {

// Named "TxMode" in the description as a user-defined type, and read through dispatch as a plain
// integer.
enum TxMode : std::int32_t { mdOff = 0, mdOn = 1 };

// The dual interface under test. Each property has a getter and a setter, and Target also has a
// separate put-by-reference setter. The protected destructor keeps callers from deleting the
// object through the interface.
struct ITestDual : IDispatch {
    static constexpr IID iid = MakeGuid("{6F0C1A2B-3D4E-4F50-8172-93A4B5C6D7E8}");
    using Base = IDispatch;
    virtual HRESULT Get_Flag(VARIANT_BOOL* value) = 0;
    virtual HRESULT Set_Flag(VARIANT_BOOL value) = 0;
    virtual HRESULT Get_Color(std::uint32_t* value) = 0;
    virtual HRESULT Set_Color(std::uint32_t value) = 0;
    virtual HRESULT Get_Name(BSTR* value) = 0;
    virtual HRESULT Set_Name(BSTR value) = 0;
    virtual HRESULT Get_Target(IDispatch** value) = 0;
    virtual HRESULT Set_Target(IDispatch* value) = 0;
    virtual HRESULT _Set_Target(IDispatch** value) = 0;
    virtual HRESULT Get_Mode(TxMode* value) = 0;
    virtual HRESULT Get_Scale(float* value) = 0;
    virtual HRESULT Exchange(VARIANT_BOOL* flag, BSTR text, BSTR* answer) = 0;
    virtual HRESULT Items(VARIANT* answer) = 0;
    virtual HRESULT Unbound() = 0;

  protected:
    ~ITestDual() = default;
};

// pointers counts levels of indirection, for example 1 for a VARIANT_BOOL* parameter.
TypeRef T(VARTYPE vt, int pointers = 0) {
    return TypeRef{vt, {}, pointers};
}
// Makes a type that is referred to by its name, such as OLE_COLOR or TxMode.
TypeRef U(std::string name, int pointers = 0) {
    return TypeRef{VT_USERDEFINED, std::move(name), pointers};
}

// Every described function returns an HRESULT.
FuncDescription F(std::string name, DISPID id, InvokeKind kind,
                  std::vector<ParamDescription> params) {
    return FuncDescription{std::move(name), id, kind, std::move(params), T(VT_HRESULT)};
}
// Adds one pointer level, because the result comes back through a pointer. Retval(T(VT_BOOL))
// gives VT_BOOL with one pointer, matching Get_Flag(VARIANT_BOOL*).
ParamDescription Retval(TypeRef type) {
    type.pointers += 1;
    return ParamDescription{"Value", type, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
}
ParamDescription In(std::string name, TypeRef type) {
    return ParamDescription{std::move(name), type, PARAMFLAG_FIN};
}

// Built once and kept for the process, so every table made from it refers to the same description.
// Unbound is described here but bound nowhere, which gives its E_NOTIMPL answer below.
const TypeDescription& Description() {
    static const TypeDescription type{
        TypeKind::Interface,
        "ITestDual",
        ITestDual::iid,
        TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
        "test",
        0,
        0,
        "IDispatch",
        {
            F("Flag", 10, InvokeKind::PropertyGet, {Retval(T(VT_BOOL))}),
            F("Flag", 10, InvokeKind::PropertyPut, {In("Value", T(VT_BOOL))}),
            F("Color", -501, InvokeKind::PropertyGet, {Retval(U("OLE_COLOR"))}),
            F("Color", -501, InvokeKind::PropertyPut, {In("Value", U("OLE_COLOR"))}),
            F("Name", 11, InvokeKind::PropertyGet, {Retval(T(VT_BSTR))}),
            F("Name", 11, InvokeKind::PropertyPut, {In("Value", T(VT_BSTR))}),
            F("Target", 12, InvokeKind::PropertyGet, {Retval(T(VT_DISPATCH))}),
            F("Target", 12, InvokeKind::PropertyPut, {In("Value", T(VT_DISPATCH))}),
            F("Target", 12, InvokeKind::PropertyPutRef, {In("Value", T(VT_DISPATCH, 1))}),
            F("Mode", 13, InvokeKind::PropertyGet, {Retval(U("TxMode"))}),
            F("Scale", 14, InvokeKind::PropertyGet, {Retval(T(VT_R4))}),
            F("Exchange", 15, InvokeKind::Func,
              {ParamDescription{"Flag", T(VT_BOOL, 1), PARAMFLAG_FIN | PARAMFLAG_FOUT},
               In("Text", T(VT_BSTR)), Retval(T(VT_BSTR))}),
            F("Items", 16, InvokeKind::Func, {Retval(T(VT_VARIANT))}),
            F("Unbound", 17, InvokeKind::Func, {}),
        },
        {},
        {}};
    return type;
}

class TestObject : public ComObject<ITestDual> {
  public:
    // Each binding gives a name, then the method, getter, setter and put-by-reference setter,
    // leaving unused slots empty. Unbound has no binding.
    TestObject()
        : table_(MakeDispatchTable(Description(),
                                   {
                                       {"Flag",
                                        {},
                                        Bind(this, &ITestDual::Get_Flag),
                                        Bind(this, &ITestDual::Set_Flag),
                                        {}},
                                       {"Color",
                                        {},
                                        Bind(this, &ITestDual::Get_Color),
                                        Bind(this, &ITestDual::Set_Color),
                                        {}},
                                       {"Name",
                                        {},
                                        Bind(this, &ITestDual::Get_Name),
                                        Bind(this, &ITestDual::Set_Name),
                                        {}},
                                       {"Target",
                                        {},
                                        Bind(this, &ITestDual::Get_Target),
                                        Bind(this, &ITestDual::Set_Target),
                                        Bind(this, &ITestDual::_Set_Target)},
                                       {"Mode", {}, Bind(this, &ITestDual::Get_Mode), {}, {}},
                                       {"Scale", {}, Bind(this, &ITestDual::Get_Scale), {}, {}},
                                       {"Exchange", Bind(this, &ITestDual::Exchange), {}, {}, {}},
                                       {"Items", Bind(this, &ITestDual::Items), {}, {}, {}},
                                   })) {}

    // No type information is offered, so callers find members only by name through the table.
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

    HRESULT Get_Flag(VARIANT_BOOL* value) override { return *value = flag_, S_OK; }
    HRESULT Set_Flag(VARIANT_BOOL value) override {
        // Safecall turns the exception into a failing HRESULT. The test below expects that as
        // E_UNEXPECTED, with the exception's text as the message.
        return Safecall([&] {
            if (refuse) throw zelvanto::platform::Exception("The flag cannot be set now");
            flag_ = value;
        });
    }
    HRESULT Get_Color(std::uint32_t* value) override { return *value = color_, S_OK; }
    HRESULT Set_Color(std::uint32_t value) override { return color_ = value, S_OK; }
    // Detach hands the new BSTR to the caller, who must free it.
    HRESULT Get_Name(BSTR* value) override { return *value = Bstr(name_).Detach(), S_OK; }
    HRESULT Set_Name(BSTR value) override { return name_ = BstrToU16(value), S_OK; }
    HRESULT Get_Target(IDispatch** value) override {
        *value = target_.Get();
        // The caller gets its own reference, so the count goes up before returning.
        if (*value) (*value)->AddRef();
        return S_OK;
    }
    HRESULT Set_Target(IDispatch* value) override {
        target_ = ComPtr<IDispatch>(value);
        // puts and putRefs show which of the two Target setters a call reached.
        ++puts;
        return S_OK;
    }
    HRESULT _Set_Target(IDispatch** value) override {
        target_ = ComPtr<IDispatch>(*value);
        ++putRefs;
        return S_OK;
    }
    HRESULT Get_Mode(TxMode* value) override { return *value = mdOn, S_OK; }
    HRESULT Get_Scale(float* value) override { return *value = 1.5f, S_OK; }
    HRESULT Exchange(VARIANT_BOOL* flag, BSTR text, BSTR* answer) override {
        *answer = Bstr(u"got " + BstrToU16(text)).Detach();
        *flag = *flag ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Items(VARIANT* answer) override {
        *answer = Variant::FromStrings({"a", "b"}).Detach();
        return S_OK;
    }
    HRESULT Unbound() override { return S_OK; }

    // Public so tests can make Set_Flag fail and can read the setter counters.
    bool refuse = false;
    int puts = 0;
    int putRefs = 0;

  private:
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    std::uint32_t color_ = 0;
    std::u16string name_;
    ComPtr<IDispatch> target_;
    DispatchTable table_;
};

// reversedArgs must hold the last argument first, as IDispatch expects.
HRESULT InvokeRaw(IDispatch* object, DISPID id, std::uint16_t flags,
                  std::vector<VARIANT> reversedArgs, VARIANT* result = nullptr) {
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversedArgs.data(), nullptr, static_cast<std::uint32_t>(reversedArgs.size()),
                      0};
    // A put must name its value argument DISPID_PROPERTYPUT, or the call is taken as having no
    // value.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info;
    // The null last argument means the caller wants no index of a bad argument back.
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, flags, &params, result, &info, nullptr);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

}  // namespace

// Names resolve without regard to case, to the dispids written in the description.
TEST(TypeInfoDispatch, NamesResolveToTheLibrarysDispids) {
    auto object = MakeCom<TestObject>();
    EXPECT_EQ(GetDispId(object.Get(), "flag"), 10);
    EXPECT_EQ(GetDispId(object.Get(), "COLOR"), -501);
    EXPECT_EQ(GetDispId(object.Get(), "Unbound"), 17);
    try {
        GetDispId(object.Get(), "Missing");
        FAIL();
    } catch (const OleException& e) {
        // An unknown name comes out as an OleException that carries DISP_E_UNKNOWNNAME.
        EXPECT_EQ(e.Code(), DISP_E_UNKNOWNNAME);
    }
}

TEST(TypeInfoDispatch, PropertiesRoundTripThroughTheDualInterface) {
    auto object = MakeCom<TestObject>();
    // The integer 2 converts to VARIANT_TRUE for a VT_BOOL property, and 0 to VARIANT_FALSE.
    SetProperty(object.Get(), "Flag", Variant::FromI4(2));
    EXPECT_EQ(GetProperty(object.Get(), "Flag").Get().boolVal, VARIANT_TRUE);
    SetProperty(object.Get(), "Flag", Variant::FromI4(0));
    EXPECT_EQ(GetProperty(object.Get(), "Flag").Get().boolVal, VARIANT_FALSE);
    // 0x80000005 travels as a negative 32-bit integer and arrives in the OLE_COLOR setter as the
    // same unsigned bits, whether read directly or through dispatch.
    SetProperty(object.Get(), "Color", Variant::FromI4(static_cast<std::int32_t>(0x80000005u)));
    std::uint32_t color = 0;
    object->Get_Color(&color);
    EXPECT_EQ(color, 0x80000005u);
    EXPECT_EQ(static_cast<std::uint32_t>(GetProperty(object.Get(), "Color").ToInt()), 0x80000005u);
    // Text outside ASCII survives the trip through a UTF-16 BSTR and back.
    SetProperty(object.Get(), "Name", Variant::FromString("Zelvanto ✓"));
    EXPECT_EQ(GetProperty(object.Get(), "Name").ToString(), "Zelvanto ✓");
    // The TxMode getter's mdOn arrives as the integer 1.
    EXPECT_EQ(GetProperty(object.Get(), "Mode").ToInt(), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(GetProperty(object.Get(), "Scale").ToDouble()), 1.5f);
}

TEST(TypeInfoDispatch, PutAndPutByReferenceReachTheirOwnSetters) {
    auto object = MakeCom<TestObject>();
    auto other = MakeCom<TestObject>();
    // A plain put and a put by reference use the same name, and each must reach its own setter
    // once.
    InvokeByName(object.Get(), "Target", DISPATCH_PROPERTYPUT,
                 {Variant::FromDispatch(other.Get())});
    InvokeByName(object.Get(), "Target", DISPATCH_PROPERTYPUTREF,
                 {Variant::FromDispatch(other.Get())});
    EXPECT_EQ(object->puts, 1);
    EXPECT_EQ(object->putRefs, 1);
    const auto target = GetProperty(object.Get(), "Target").ToDispatch();
    // The stored target is the other object itself, handed back by the getter.
    EXPECT_EQ(target.Get(), static_cast<IDispatch*>(other.Get()));
}

TEST(TypeInfoDispatch, MethodsTakeInOutArgumentsAndAnswerTheirRetval) {
    auto object = MakeCom<TestObject>();
    VARIANT_BOOL flag = VARIANT_TRUE;
    // RefBool passes the local flag by reference, so the method's flip from VARIANT_TRUE to
    // VARIANT_FALSE shows in it.
    const Variant answer =
        CallMethod(object.Get(), "Exchange", {Variant::RefBool(&flag), Variant::FromString("x")});
    EXPECT_EQ(answer.ToString(), "got x");
    EXPECT_EQ(flag, VARIANT_FALSE);
    // Items answers a VARIANT holding a list of strings, which reads back as {"a", "b"}.
    EXPECT_EQ(CallMethod(object.Get(), "Items").ToStrings(), (std::vector<std::string>{"a", "b"}));
}

TEST(TypeInfoDispatch, WrongCallsAnswerTheStandardErrors) {
    auto object = MakeCom<TestObject>();
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = 1;
    // 99 is no dispid in the description.
    EXPECT_EQ(InvokeRaw(object.Get(), 99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeRaw(object.Get(), 13, DISPATCH_PROPERTYPUT, {value}),
              DISP_E_MEMBERNOTFOUND);  // read-only
    // Exchange takes two arguments besides its result, so a single argument is the wrong count.
    EXPECT_EQ(InvokeRaw(object.Get(), 15, DISPATCH_METHOD, {value}), DISP_E_BADPARAMCOUNT);
    // Unbound is described but has no binding.
    EXPECT_EQ(InvokeRaw(object.Get(), 17, DISPATCH_METHOD, {}), E_NOTIMPL);
}

TEST(TypeInfoDispatch, AFailingSetterReportsItsMessageAndTheObjectStaysUsable) {
    auto object = MakeCom<TestObject>();
    // With refuse set, the setter throws before it changes the flag.
    object->refuse = true;
    try {
        SetProperty(object.Get(), "Flag", Variant::FromBool(true));
        FAIL();
    } catch (const OleException& e) {
        EXPECT_EQ(e.Code(), E_UNEXPECTED);
        EXPECT_EQ(std::string(e.what()), "The flag cannot be set now");
    }
    // After the failed call the same object accepts the value, so the failure did not disturb its
    // state.
    object->refuse = false;
    SetProperty(object.Get(), "Flag", Variant::FromBool(true));
    EXPECT_TRUE(GetProperty(object.Get(), "Flag").ToBool());
}

TEST(TypeInfoDispatch, BindingsThatDoNotMatchTheLibraryAreRefused) {
    auto object = MakeCom<TestObject>();
    // "Nope" is not in the description, so the table cannot be built.
    EXPECT_THROW(MakeDispatchTable(Description(),
                                   {{"Nope", Bind(object.Get(), &ITestDual::Unbound), {}, {}, {}}}),
                 zelvanto::platform::Exception);
    // A setter bound as a method, and a getter with the wrong parameter count.
    EXPECT_THROW(
        MakeDispatchTable(Description(),
                          {{"Flag", Bind(object.Get(), &ITestDual::Set_Flag), {}, {}, {}}}),
        zelvanto::platform::Exception);
    // Exchange takes three parameters, but a getter of Name may take only its result.
    EXPECT_THROW(
        MakeDispatchTable(Description(),
                          {{"Name", {}, Bind(object.Get(), &ITestDual::Exchange), {}, {}}}),
        zelvanto::platform::Exception);
}
