// Type information served from a library's description: what a client reads of a dual
// interface, a dispinterface and an enumeration, the references between them, and calls
// through the type information.
#include "platform/com/TypeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelvanto::platform::com;

namespace {

// Identifiers the library declares for its three types; tests compare returned TYPEATTR guids
// against these constants, so they must match what Library() stores.
constexpr IID IID_IThing = MakeGuid("{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F}");
constexpr IID DIID_IThingEvents = MakeGuid("{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E60}");
constexpr GUID GUID_TColour = MakeGuid("{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E61}");

// Builds a built-in type reference with no user-defined name; pointers counts levels of
// indirection, so T(VT_BSTR, 1) describes a BSTR*.
TypeRef T(VARTYPE vt, int pointers = 0) {
    return TypeRef{vt, {}, pointers};
}
// Names a user-defined type that the library resolves by name: U("TColour") refers to the
// enumeration declared below, while U("IDualRepository", 1) names a type this library does not
// declare.
TypeRef U(std::string name, int pointers = 0) {
    return TypeRef{VT_USERDEFINED, std::move(name), pointers};
}
ParamDescription In(std::string name, TypeRef type) {
    return ParamDescription{std::move(name), type, PARAMFLAG_FIN};
}
// Adds one pointer level because an out return value is passed by address: Retval(T(VT_BSTR))
// describes a BSTR* parameter named "Value" with out and retval flags, which the member test sees
// as VT_PTR pointing to VT_BSTR.
ParamDescription Retval(TypeRef type) {
    ++type.pointers;
    return ParamDescription{"Value", type, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL};
}
// The result defaults to HRESULT, which every IThing member returns; the event member passes
// VT_VOID explicitly.
FuncDescription F(std::string name, DISPID id, InvokeKind kind,
                  std::vector<ParamDescription> params, TypeRef result = T(VT_HRESULT)) {
    return FuncDescription{std::move(name), id, kind, std::move(params), result};
}

// A lambda fills a function-local static on first call, so every test and RecordingThing share one
// description, and what Find returns stays valid for the rest of the process.
const TypeLibraryDescription& Library() {
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription l;
        l.name = "ThingLibrary";
        l.libId = MakeGuid("{3C1D2E4F-5A6B-4C7D-8E9F-0A1B2C3D4E62}");
        l.majorVersion = 1;
        l.lcid = 0x0409;
        l.helpFile = "thing.chm";
        // The order of the function list is the vtable order the member test checks: index 0
        // Greet, 1 the Colour getter, 2 the Colour setter, 3 the Repository setter. Both Colour
        // accessors share DISPID 2, so one id covers the property.
        TypeDescription thing{
            TypeKind::Interface,
            "IThing",
            IID_IThing,
            TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
            "Dispatch interface for Thing",
            0,
            0,
            "IDispatch",
            {
                F("Greet", 1, InvokeKind::Func, {In("Name", T(VT_BSTR)), Retval(T(VT_BSTR))}),
                F("Colour", 2, InvokeKind::PropertyGet, {Retval(U("TColour"))}),
                F("Colour", 2, InvokeKind::PropertyPut, {In("Value", U("TColour"))}),
                F("Repository", 3, InvokeKind::PropertyPut, {In("Value", U("IDualRepository", 1))}),
            },
            {},
            {}};
        // The event source has no type flags and a single function with DISPID 201 and a void
        // result; the dispinterface test reads it at index 0.
        TypeDescription events{
            TypeKind::DispInterface,
            "IThingEvents",
            DIID_IThingEvents,
            0,
            "Events interface for Thing",
            0,
            0,
            "IDispatch",
            {F("OnPing", 201, InvokeKind::Func, {In("Times", T(VT_I2))}, T(VT_VOID))},
            {},
            {}};
        // Enumeration constants are name and value pairs whose values need not be contiguous:
        // clBlue sits at index 2 with value 5, which the reference test reads back.
        TypeDescription colour{TypeKind::Enumeration,
                               "TColour",
                               GUID_TColour,
                               0,
                               "",
                               0,
                               0,
                               "",
                               {},
                               {},
                               {{"clRed", 0}, {"clGreen", 1}, {"clBlue", 5}}};
        l.types = {std::move(thing), std::move(events), std::move(colour)};
        return l;
    }();
    return library;
}

// Find's result is dereferenced without a check, so the name must be one of the three declared
// types.
ComPtr<ITypeInfo> InfoOf(std::string_view name) {
    return MakeTypeInfo(Library(), *Library().Find(name));
}

// Pairs GetTypeAttr with ReleaseTypeAttr so the attribute block is released when the scope ends,
// even after a failed expectation.
struct TAttributes {
    explicit TAttributes(ITypeInfo* info) : info(info) {
        EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    }
    ~TAttributes() { info->ReleaseTypeAttr(attr); }
    ITypeInfo* info;
    TYPEATTR* attr = nullptr;
};

// Attach takes ownership, so the BSTR is freed once converted; each BSTR handed out by GetNames or
// GetDocumentation must pass through here exactly once.
std::string Text(BSTR text) {
    Bstr owned = Bstr::Attach(text);
    return owned.ToUtf8();
}

// Asks for at most eight names; GetNames returns the member name first and then its parameter
// names, so Greet yields "Greet", "Name", "Value".
std::vector<std::string> NamesOf(ITypeInfo* info, MEMBERID id) {
    BSTR names[8] = {};
    std::uint32_t count = 0;
    EXPECT_EQ(info->GetNames(id, names, 8, &count), S_OK);
    std::vector<std::string> found;
    for (std::uint32_t k = 0; k < count; ++k) found.push_back(Text(names[k]));
    return found;
}

// An instance of the interface that records the late-bound call it receives.
class RecordingThing : public ComObject<IDispatch> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return AnswerTypeInfoCount(count); }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, void** info) override {
        // Serves the IThing description; the last test shows it answers index 0 only and counts
        // toward the module's objects.
        return AnswerTypeInfo(Library(), *Library().Find("IThing"), index, info);
    }
    // The tests reach Invoke through ITypeInfo::Invoke with a DISPID given directly, so name
    // lookup on the object is not needed.
    HRESULT GetIDsOfNames(const IID&, const OLECHAR**, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO*, std::uint32_t*) override {
        // Records what arrived so the Invoke test can check that the type information forwarded
        // the member's DISPID, flags and argument count; the count is 0 when no DISPPARAMS are
        // passed.
        calledId = id;
        calledFlags = flags;
        arguments = params ? params->cArgs : 0;
        // Detach hands the string to the caller's VARIANT, which then owns it.
        if (result) *result = Variant::FromString("Hello").Detach();
        return S_OK;
    }
    DISPID calledId = 0;
    std::uint16_t calledFlags = 0;
    std::uint32_t arguments = 0;
};

TEST(TypeInfoTest, ADualInterfaceIsDescribedAsTheLibraryDeclaresIt) {
    auto info = InfoOf("IThing");
    TAttributes a(info.Get());
    EXPECT_EQ(a.attr->guid, IID_IThing);
    EXPECT_EQ(a.attr->lcid, 0x0409u);
    EXPECT_EQ(a.attr->typekind, TKIND_INTERFACE);
    EXPECT_EQ(a.attr->cFuncs, 4);
    EXPECT_EQ(a.attr->cVars, 0);
    EXPECT_EQ(a.attr->cImplTypes, 1);
    EXPECT_EQ(a.attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
    // IUnknown's and IDispatch's seven slots, then the four own members.
    EXPECT_EQ(a.attr->cbSizeVft, 11 * sizeof(void*));

    BSTR name = nullptr, doc = nullptr, help = nullptr;
    // Starts at 7 so the check below shows GetDocumentation actually writes a help context of 0.
    std::uint32_t context = 7;
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &doc, &context, &help), S_OK);
    EXPECT_EQ(Text(name), "IThing");
    EXPECT_EQ(Text(doc), "Dispatch interface for Thing");
    EXPECT_EQ(Text(help), "thing.chm");
    EXPECT_EQ(context, 0u);
}

// Expected FUNCDESC contents for one function index of IThing.
struct TMemberCase {
    std::uint32_t index;
    MEMBERID id;
    InvokeKind kind;
    std::int16_t params;
    std::vector<VARTYPE> paramTypes;  // the outer VARTYPE of each parameter
    std::vector<std::uint16_t> paramFlags;
};

TEST(TypeInfoTest, EachMemberIsDescribedInVtableOrderWithItsParameters) {
    auto info = InfoOf("IThing");
    const std::vector<TMemberCase> cases = {
        {0,
         1,
         InvokeKind::Func,
         2,
         {VT_BSTR, VT_PTR},
         {PARAMFLAG_FIN, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {1, 2, InvokeKind::PropertyGet, 1, {VT_PTR}, {PARAMFLAG_FOUT | PARAMFLAG_FRETVAL}},
        {2, 2, InvokeKind::PropertyPut, 1, {VT_USERDEFINED}, {PARAMFLAG_FIN}},
        {3, 3, InvokeKind::PropertyPut, 1, {VT_PTR}, {PARAMFLAG_FIN}},
    };
    for (const TMemberCase& c : cases) {
        SCOPED_TRACE(c.index);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(c.index, &f), S_OK);
        EXPECT_EQ(f->memid, c.id);
        EXPECT_EQ(f->invkind, static_cast<std::int32_t>(c.kind));
        EXPECT_EQ(f->funckind, FUNC_PUREVIRTUAL);
        EXPECT_EQ(f->callconv, CC_STDCALL);
        // oVft is a byte offset past the seven inherited slots: index 3 lands at (7 + 3) *
        // sizeof(void*), 80 bytes with 8-byte pointers.
        EXPECT_EQ(f->oVft, static_cast<std::int16_t>((7 + c.index) * sizeof(void*)));
        // Every IThing member returns HRESULT because F supplies it by default.
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
        ASSERT_EQ(f->cParams, c.params);
        for (std::int16_t p = 0; p < f->cParams; ++p) {
            EXPECT_EQ(f->lprgelemdescParam[p].tdesc.vt, c.paramTypes[p]) << "parameter " << p;
            EXPECT_EQ(f->lprgelemdescParam[p].paramdesc.wParamFlags, c.paramFlags[p]);
        }
        info->ReleaseFuncDesc(f);
    }
    FUNCDESC* greet = nullptr;
    info->GetFuncDesc(0, &greet);
    EXPECT_EQ(greet->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_BSTR);  // BSTR*
    FUNCDESC* none = nullptr;
    // Index 4 is one past the last of the four functions; the failure also leaves the out pointer
    // null.
    EXPECT_EQ(info->GetFuncDesc(4, &none), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(none, nullptr);
}

TEST(TypeInfoTest, NamesAndIdsAnswerAsTheLibraryNamesThem) {
    auto info = InfoOf("IThing");
    EXPECT_EQ(NamesOf(info.Get(), 1), (std::vector<std::string>{"Greet", "Name", "Value"}));
    // Both Colour accessors answer to DISPID 2 with a single name list.
    EXPECT_EQ(NamesOf(info.Get(), 2), (std::vector<std::string>{"Colour", "Value"}));
    BSTR one[1] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(info->GetNames(1, one, 1, &count), S_OK);  // no more than asked for
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Text(one[0]), "Greet");
    // No member has id 99, so lookup fails rather than returning an empty list.
    EXPECT_EQ(info->GetNames(99, one, 1, &count), TYPE_E_ELEMENTNOTFOUND);

    // Name matching ignores case, so "greet" and "NAME" match Greet and its first parameter.
    std::u16string member = u"greet", param = u"NAME", other = u"Nothing";
    OLECHAR* names[] = {member.data(), param.data()};
    MEMBERID ids[2] = {};
    ASSERT_EQ(info->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 0);  // the parameter's place
    names[1] = other.data();
    // With one unknown name the call fails as a whole, yet still fills the known ids and puts
    // MEMBERID_NIL where the unknown name was.
    EXPECT_EQ(info->GetIDsOfNames(names, 2, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], MEMBERID_NIL);
    names[0] = other.data();
    EXPECT_EQ(info->GetIDsOfNames(names, 1, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], MEMBERID_NIL);
}

TEST(TypeInfoTest, ATypeOfTheLibraryIsServedByReferenceAndOthersAreNot) {
    auto info = InfoOf("IThing");
    FUNCDESC* colour = nullptr;
    ASSERT_EQ(info->GetFuncDesc(1, &colour), S_OK);
    // The Colour getter's parameter is VT_PTR because Retval added a level; its pointee is the
    // user-defined TColour, whose handle resolves within this library.
    const TYPEDESC* pointed = colour->lprgelemdescParam[0].tdesc.lptdesc;
    ASSERT_EQ(pointed->vt, VT_USERDEFINED);
    ComPtr<ITypeInfo> enumeration;
    ASSERT_EQ(info->GetRefTypeInfo(pointed->hreftype, enumeration.Put()), S_OK);
    TAttributes a(enumeration.Get());
    EXPECT_EQ(a.attr->typekind, TKIND_ENUM);
    EXPECT_EQ(a.attr->guid, GUID_TColour);
    ASSERT_EQ(a.attr->cVars, 3);
    VARDESC* blue = nullptr;
    // Index 2 is clBlue; its constant value reads back as VT_I4 5.
    ASSERT_EQ(enumeration->GetVarDesc(2, &blue), S_OK);
    EXPECT_EQ(blue->varkind, VAR_CONST);
    EXPECT_EQ(blue->lpvarValue->vt, VT_I4);
    EXPECT_EQ(blue->lpvarValue->lVal, 5);
    EXPECT_EQ(NamesOf(enumeration.Get(), blue->memid), std::vector<std::string>{"clBlue"});
    // Constant names also match regardless of case.
    std::u16string name = u"CLBLUE";
    OLECHAR* names[] = {name.data()};
    MEMBERID id = 0;
    ASSERT_EQ(enumeration->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, blue->memid);
    enumeration->ReleaseVarDesc(blue);

    // The base IDispatch and EA's repository come from libraries this one only imports.
    HREFTYPE base = 0;
    // Index 0 is the only implemented type, as cImplTypes is 1.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &base), S_OK);
    ComPtr<ITypeInfo> missing;
    EXPECT_EQ(info->GetRefTypeInfo(base, missing.Put()), TYPE_E_CANTLOADLIBRARY);
    FUNCDESC* repository = nullptr;
    ASSERT_EQ(info->GetFuncDesc(3, &repository), S_OK);
    EXPECT_EQ(info->GetRefTypeInfo(repository->lprgelemdescParam[0].tdesc.lptdesc->hreftype,
                                   missing.Put()),
              TYPE_E_CANTLOADLIBRARY);
    // An unknown handle gives a different error than a declared type that cannot be loaded.
    EXPECT_EQ(info->GetRefTypeInfo(999, missing.Put()), TYPE_E_ELEMENTNOTFOUND);
    // Index 1 is past the single implemented type.
    EXPECT_EQ(info->GetRefTypeOfImplType(1, &base), TYPE_E_ELEMENTNOTFOUND);
}

TEST(TypeInfoTest, ADispinterfaceIsDescribedByDispIdsWithoutVtable) {
    auto info = InfoOf("IThingEvents");
    TAttributes a(info.Get());
    EXPECT_EQ(a.attr->typekind, TKIND_DISPATCH);
    // Only the seven IUnknown and IDispatch slots count; the dispinterface's own members are
    // reached by DISPID, hence oVft 0.
    EXPECT_EQ(a.attr->cbSizeVft, 7 * sizeof(void*));
    FUNCDESC* ping = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &ping), S_OK);
    EXPECT_EQ(ping->memid, 201);
    EXPECT_EQ(ping->funckind, FUNC_DISPATCH);
    EXPECT_EQ(ping->oVft, 0);
    EXPECT_EQ(ping->elemdescFunc.tdesc.vt, VT_VOID);
}

TEST(TypeInfoTest, InvokeCallsTheInstanceByTheMembersDispId) {
    auto thing = MakeCom<RecordingThing>();
    auto info = InfoOf("IThing");
    Variant argument = Variant::FromString("World");
    VARIANT arguments[1] = {argument.Get()};
    DISPPARAMS params{arguments, nullptr, 1, 0};
    VARIANT result;
    // Invoke forwards to the instance's IDispatch::Invoke with the given DISPID, which the
    // recorded fields confirm.
    ASSERT_EQ(info->Invoke(static_cast<IDispatch*>(thing.Get()), 1, DISPATCH_METHOD, &params,
                           &result, nullptr, nullptr),
              S_OK);
    // Putting the raw result into a Variant gives the returned string an owner that frees it.
    Variant answer;
    *answer.Put() = result;
    EXPECT_EQ(answer.ToString(), "Hello");
    EXPECT_EQ(thing->calledId, 1);
    EXPECT_EQ(thing->calledFlags, DISPATCH_METHOD);
    EXPECT_EQ(thing->arguments, 1u);

    // A null instance is rejected before any call is made.
    EXPECT_EQ(info->Invoke(nullptr, 1, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // Type information of an enumeration has no members to call, so it refuses by type kind.
    EXPECT_EQ(InfoOf("TColour")->Invoke(static_cast<IDispatch*>(thing.Get()), 1, DISPATCH_METHOD,
                                        &params, nullptr, nullptr, nullptr),
              TYPE_E_WRONGTYPEKIND);
}

TEST(TypeInfoTest, AnObjectAnswersOneTypeInfoAtIndexZeroThatKeepsTheModuleInUse) {
    auto thing = MakeCom<RecordingThing>();
    std::uint32_t count = 0;
    ASSERT_EQ(thing->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(thing->GetTypeInfoCount(nullptr), E_POINTER);

    // Taken before the request so the check below shows that serving the type information adds
    // exactly one to the module count.
    const long objectsBefore = ModuleObjectCount();
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(thing->GetTypeInfo(0, 0x0409, info.PutVoid()), S_OK);
    ASSERT_TRUE(info);
    EXPECT_EQ(ModuleObjectCount(), objectsBefore + 1);  // the module cannot unload under it
    TAttributes a(info.Get());
    EXPECT_EQ(a.attr->guid, IID_IThing);
    EXPECT_TRUE(info.As<ITypeInfo>());
    EXPECT_TRUE(info.As<IUnknown>());

    // Points at a live value so the test shows a failed request clears the out pointer.
    void* other = &count;
    EXPECT_EQ(thing->GetTypeInfo(1, 0, &other), DISP_E_BADINDEX);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(thing->GetTypeInfo(0, 0, nullptr), E_POINTER);
}

}  // namespace
