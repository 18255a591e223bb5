/*
 * Builds ITypeInfo objects from a type library's description. TTypeInfo turns one TypeDescription
 * into TYPEATTR, FUNCDESC, VARDESC and TYPEDESC structures once, in its constructor, and later
 * hands out pointers into its own storage, so its Release calls have nothing to free. Each
 * user-defined type met while describing gets an HREFTYPE, which is its index in FReferences.
 * GetRefTypeInfo turns such a number back into new type information for the type of that name in
 * the same library. Names, member ids and documentation are looked up in the description on each
 * call. MakeTypeInfo and the two Answer functions are the entry points; AnswerTypeInfo builds a
 * fresh object per call.
 */
#include "platform/com/TypeInfo.h"

#include <deque>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace zelvanto::platform::com {

namespace {

// Slots of the base interfaces' members at the start of a vtable.
std::uint16_t BaseSlots(const std::string& baseInterface) {
    // IUnknown's three methods plus IDispatch's four give 7 slots. Any other base name counts 0,
    // so offsets then start at the beginning of the vtable.
    if (SameText(baseInterface, "IDispatch")) return 7;
    if (SameText(baseInterface, "IUnknown")) return 3;
    return 0;
}

TYPEKIND TypeKindOf(TypeKind kind) {
    switch (kind) {
        case TypeKind::Enumeration:
            return TKIND_ENUM;
        case TypeKind::Interface:
            return TKIND_INTERFACE;
        case TypeKind::DispInterface:
            return TKIND_DISPATCH;
        case TypeKind::CoClass:
            break;
    }
    // Reached by CoClass and by any value the switch does not list.
    return TKIND_COCLASS;
}

bool HasMembers(const TypeDescription& type) {
    return type.kind == TypeKind::Interface || type.kind == TypeKind::DispInterface;
}

// Enumeration constants carry the member ids that a type library gives members without
// one of their own.
MEMBERID ConstantId(std::size_t index) {
    // Example: the constant at index 2 gets 0x40000002. Constant below reverses this by searching
    // the indices.
    return static_cast<MEMBERID>(0x40000000 + index);
}

BSTR NewBstr(const std::string& text) {
    // An empty text gives a null BSTR rather than an allocated empty one.
    return text.empty() ? nullptr : Bstr(text).Detach();
}

// The type information of one type of a library description. Everything it hands out is
// made once, here, and lives as long as it does.
class TTypeInfo final : public ComObject<ITypeInfo> {
  public:
    // The order of steps matters. FImplemented is filled first, so a base interface takes HREFTYPE
    // 0. Functions and constants come next and add references for user-defined parameter and
    // result types. DescribeType runs last because it counts FFunctions, FVariables and
    // FImplemented.
    TTypeInfo(const TypeLibraryDescription& library, const TypeDescription& type)
        : FLibrary(library), FType(type) {
        if (!type.baseInterface.empty()) FImplemented.push_back(Reference(type.baseInterface));
        for (const ImplementedType& implemented : type.implemented)
            FImplemented.push_back(Reference(implemented.name));
        if (HasMembers(type)) DescribeFunctions();
        if (type.kind == TypeKind::Enumeration) DescribeConstants();
        DescribeType();
    }

    // Hands out the member FAttr itself, not a copy, so ReleaseTypeAttr has nothing to free and
    // the pointer lives exactly as long as this object.
    HRESULT GetTypeAttr(TYPEATTR** attr) override {
        if (!attr) return E_INVALIDARG;
        *attr = &FAttr;
        return S_OK;
    }
    HRESULT GetTypeComp(void** comp) override {
        if (comp) *comp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC** desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = nullptr;
        if (index >= FFunctions.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &FFunctions[index];
        return S_OK;
    }
    HRESULT GetVarDesc(std::uint32_t index, VARDESC** desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = nullptr;
        if (index >= FVariables.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &FVariables[index];
        return S_OK;
    }
    HRESULT GetNames(MEMBERID id, BSTR* names, std::uint32_t maxNames,
                     std::uint32_t* count) override {
        if (!names || !count) return E_INVALIDARG;
        *count = 0;
        std::vector<std::string> found;
        // The member's name comes first, then the names of its first accessor's parameters in
        // order. A constant yields only its own name.
        if (const FuncDescription* f = FirstMember(id)) {
            found.push_back(f->name);
            for (const ParamDescription& p : f->params) found.push_back(p.name);
        } else if (const EnumConstant* constant = Constant(id)) {
            found.push_back(constant->name);
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        // Stops at maxNames: a member with two parameters and maxNames 2 yields its own name and
        // its first parameter's name, with *count 2. Each BSTR is a new allocation that the caller
        // frees.
        for (std::size_t k = 0; k < found.size() && *count < maxNames; ++k)
            names[(*count)++] = Bstr(found[k]).Detach();
        return S_OK;
    }
    HRESULT GetRefTypeOfImplType(std::uint32_t index, HREFTYPE* ref) override {
        if (!ref) return E_INVALIDARG;
        if (index >= FImplemented.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ref = FImplemented[index];
        return S_OK;
    }
    HRESULT GetImplTypeFlags(std::uint32_t index, std::int32_t* flags) override {
        if (!flags) return E_INVALIDARG;
        if (index >= FImplemented.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = FType.kind == TypeKind::CoClass ? FType.implemented[index].flags : 0;
        return S_OK;
    }
    HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, MEMBERID* ids) override {
        if (!names || !ids) return E_INVALIDARG;
        if (count == 0) return S_OK;
        // Every id starts as MEMBERID_NIL, so a name that is not found stays NIL even when the
        // call fails part way.
        for (std::uint32_t k = 0; k < count; ++k) ids[k] = MEMBERID_NIL;
        const std::string name = Utf16ToUtf8(names[0] ? names[0] : u"");
        // The first name is the member: a function's id if one matches, otherwise an enumeration
        // constant matched with SameText. The loop does not break, so among equal names the last
        // constant wins.
        const std::vector<const FuncDescription*> members = FType.FindMembers(name);
        if (!members.empty()) {
            ids[0] = members.front()->id;
        } else {
            for (std::size_t c = 0; c < FType.constants.size(); ++c)
                if (SameText(FType.constants[c].name, name)) ids[0] = ConstantId(c);
        }
        if (ids[0] == MEMBERID_NIL) return DISP_E_UNKNOWNNAME;
        bool allFound = true;
        // The remaining names are parameters of that member, each id being its zero-based
        // position. For Move(x, y), the names {Move, y} give {Move's DISPID, 1}. After a constant,
        // members is empty, so any further name fails.
        for (std::uint32_t k = 1; k < count; ++k) {
            ids[k] = ParameterIndex(members, Utf16ToUtf8(names[k] ? names[k] : u""));
            allFound = allFound && ids[k] != MEMBERID_NIL;
        }
        return allFound ? S_OK : DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(void* instance, MEMBERID id, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) override {
        // Only interfaces and dispinterfaces have members to call.
        if (!HasMembers(FType)) return TYPE_E_WRONGTYPEKIND;
        if (!instance) return E_INVALIDARG;
        // An instance of a dual interface or a dispinterface is an IDispatch, whose Invoke
        // serves the members by the same DISPIDs.
        return static_cast<IDispatch*>(instance)->Invoke(id, IID_NULL, FLibrary.lcid, flags, params,
                                                         result, excepInfo, argErr);
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString, std::uint32_t* helpContext,
                             BSTR* helpFile) override {
        std::string memberName;
        std::string doc;
        // MEMBERID_NIL asks about the type itself, the only case with a doc string. Members get
        // their name and a null doc string, because NewBstr turns the empty text into null.
        if (id == MEMBERID_NIL) {
            memberName = FType.name;
            doc = FType.docString;
        } else if (const FuncDescription* f = FirstMember(id)) {
            memberName = f->name;
        } else if (const EnumConstant* constant = Constant(id)) {
            memberName = constant->name;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name) *name = NewBstr(memberName);
        if (docString) *docString = NewBstr(doc);
        // No help contexts are kept. The library's help file is given for every id, and it is null
        // when the library has none.
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = NewBstr(FLibrary.helpFile);
        return S_OK;
    }
    HRESULT GetDllEntry(MEMBERID, std::int32_t, BSTR* dllName, BSTR* name,
                        std::uint16_t* ordinal) override {
        if (dllName) *dllName = nullptr;
        if (name) *name = nullptr;
        if (ordinal) *ordinal = 0;
        // No module types are described here, so there are no DLL entries; AddressOfMember answers
        // the same way.
        return TYPE_E_BADMODULEKIND;
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override {
        if (!info) return E_INVALIDARG;
        *info = nullptr;
        // ref is an index into FReferences, as handed out by Reference.
        if (ref >= FReferences.size()) return TYPE_E_ELEMENTNOTFOUND;
        // The type is looked up by name in this library. A name it does not hold, such as a base
        // IDispatch, yields TYPE_E_CANTLOADLIBRARY.
        const TypeDescription* type = FLibrary.Find(FReferences[ref]);
        if (!type) return TYPE_E_CANTLOADLIBRARY;  // a type of an imported library
        // Each call builds new type information. An exception while building it is answered as
        // E_OUTOFMEMORY instead of crossing the COM boundary.
        try {
            *info = MakeTypeInfo(FLibrary, *type).Detach();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT AddressOfMember(MEMBERID, std::int32_t, void** address) override {
        if (address) *address = nullptr;
        return TYPE_E_BADMODULEKIND;
    }
    HRESULT CreateInstance(IUnknown*, const IID&, void** object) override {
        if (object) *object = nullptr;
        // Classes are created through their factories, not through their type information.
        return FType.kind == TypeKind::CoClass ? E_NOTIMPL : TYPE_E_WRONGTYPEKIND;
    }
    HRESULT GetMops(MEMBERID, BSTR* mops) override {
        if (!mops) return E_INVALIDARG;
        *mops = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(void** library, std::uint32_t* index) override {
        if (library) *library = nullptr;
        if (index) *index = 0;
        return E_NOTIMPL;
    }
    // Nothing to give back: every description handed out is owned by this object.
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

  private:
    // The reference under which a user-defined type is named to the caller.
    HREFTYPE Reference(const std::string& name) {
        // Names are compared exactly, and each distinct name is numbered in order of first use. A
        // base IFoo takes 0, a parameter of type IBar takes 1, and a later IFoo gets 0 again.
        for (std::size_t k = 0; k < FReferences.size(); ++k)
            if (FReferences[k] == name) return static_cast<HREFTYPE>(k);
        FReferences.push_back(name);
        return static_cast<HREFTYPE>(FReferences.size() - 1);
    }

    TYPEDESC Describe(const TypeRef& type) {
        TYPEDESC described;
        described.vt = type.vt;
        // hreftype shares its union with lptdesc. It is set only for a user-defined type, before
        // any pointer levels wrap it.
        if (type.vt == VT_USERDEFINED) described.hreftype = Reference(type.userType);
        // Each pointer level stores the current description in FPointedTo and wraps it, so VT_I4
        // with two pointers becomes VT_PTR to VT_PTR to VT_I4. FPointedTo is a deque, so later
        // push_backs keep earlier elements, and the lptdesc values pointing at them, in place.
        for (int level = 0; level < type.pointers; ++level) {
            FPointedTo.push_back(described);
            described = TYPEDESC();
            described.vt = VT_PTR;
            described.lptdesc = &FPointedTo.back();
        }
        return described;
    }

    void DescribeFunctions() {
        const bool vtable = FType.kind == TypeKind::Interface;
        const std::uint16_t baseSlots = BaseSlots(FType.baseInterface);
        // Reserving room for every function keeps FParameters from reallocating while the lists
        // are built.
        FParameters.reserve(FType.functions.size());
        for (std::size_t k = 0; k < FType.functions.size(); ++k) {
            const FuncDescription& f = FType.functions[k];
            std::vector<ELEMDESC>& params = FParameters.emplace_back();
            for (const ParamDescription& p : f.params) {
                ELEMDESC& param = params.emplace_back();
                param.tdesc = Describe(p.type);
                param.paramdesc.wParamFlags = p.flags;
            }
            FUNCDESC& desc = FFunctions.emplace_back();
            desc.memid = f.id;
            // The pointer is taken after the last parameter is added, so growing the list cannot
            // move its storage away from it.
            desc.lprgelemdescParam = params.empty() ? nullptr : params.data();
            desc.funckind = vtable ? FUNC_PUREVIRTUAL : FUNC_DISPATCH;
            desc.invkind = static_cast<std::int32_t>(f.kind);
            desc.cParams = static_cast<std::int16_t>(params.size());
            // Function k of a vtable interface sits after the base's slots. With base IDispatch on
            // a 64-bit build, k = 0 is at 7 * 8 = 56 bytes and k = 2 is at 72. Dispinterface
            // members have no vtable offset.
            desc.oVft = vtable ? static_cast<std::int16_t>((baseSlots + k) * sizeof(void*)) : 0;
            desc.elemdescFunc.tdesc = Describe(f.result);
        }
    }

    void DescribeConstants() {
        // FValues is sized once before any address is taken, so each lpvarValue keeps pointing at
        // its VARIANT.
        FValues.resize(FType.constants.size());
        for (std::size_t k = 0; k < FType.constants.size(); ++k) {
            // Every constant is given as a VT_I4 value.
            FValues[k].vt = VT_I4;
            FValues[k].lVal = FType.constants[k].value;
            VARDESC& desc = FVariables.emplace_back();
            desc.memid = ConstantId(k);
            desc.lpvarValue = &FValues[k];
            desc.elemdescVar.tdesc.vt = VT_I4;
            desc.varkind = VAR_CONST;
        }
    }

    void DescribeType() {
        FAttr.guid = FType.guid;
        FAttr.lcid = FLibrary.lcid;
        FAttr.typekind = TypeKindOf(FType.kind);
        FAttr.cFuncs = static_cast<std::uint16_t>(FFunctions.size());
        FAttr.cVars = static_cast<std::uint16_t>(FVariables.size());
        FAttr.cImplTypes = static_cast<std::uint16_t>(FImplemented.size());
        const bool enumeration = FType.kind == TypeKind::Enumeration;
        // An enumeration's instance is a 32-bit integer; every other kind is sized as one pointer.
        FAttr.cbSizeInstance = enumeration ? sizeof(std::int32_t) : sizeof(void*);
        FAttr.cbAlignment = enumeration ? alignof(std::int32_t) : alignof(void*);
        // An interface's vtable holds its base's slots plus one per function, while a
        // dispinterface has only IDispatch's 7. A dual interface on IDispatch with 3 functions on
        // a 64-bit build gives (7 + 3) * 8 = 80 bytes. Other kinds get 0.
        const std::uint16_t slots = FType.kind == TypeKind::Interface
                                        ? BaseSlots(FType.baseInterface) + FAttr.cFuncs
                                    : FType.kind == TypeKind::DispInterface ? BaseSlots("IDispatch")
                                                                            : 0;
        FAttr.cbSizeVft = static_cast<std::uint16_t>(slots * sizeof(void*));
        FAttr.wTypeFlags = static_cast<std::uint16_t>(FType.flags);
        FAttr.wMajorVerNum = FType.majorVersion;
        FAttr.wMinorVerNum = FType.minorVersion;
    }

    // The first accessor (in vtable order) of the member with that id.
    const FuncDescription* FirstMember(MEMBERID id) const {
        // Enumerations have no functions, so their constant ids go on to Constant.
        if (!HasMembers(FType)) return nullptr;
        const std::vector<const FuncDescription*> members = FType.FindMembers(id);
        return members.empty() ? nullptr : members.front();
    }

    const EnumConstant* Constant(MEMBERID id) const {
        // A linear search that undoes ConstantId: id 0x40000001 returns constant 1.
        for (std::size_t k = 0; k < FType.constants.size(); ++k)
            if (ConstantId(k) == id) return &FType.constants[k];
        return nullptr;
    }

    // A parameter's place in the member's parameter list.
    static MEMBERID ParameterIndex(const std::vector<const FuncDescription*>& members,
                                   const std::string& name) {
        // Each accessor's list is searched in turn and the first matching parameter name decides.
        // The result is zero-based.
        for (const FuncDescription* f : members)
            for (std::size_t k = 0; k < f->params.size(); ++k)
                if (SameText(f->params[k].name, name)) return static_cast<MEMBERID>(k);
        return MEMBERID_NIL;
    }

    // The library and the type are held by reference, not copied, so they must outlive this
    // object.
    const TypeLibraryDescription& FLibrary;
    const TypeDescription& FType;
    std::vector<std::string> FReferences;  // user-defined types by HREFTYPE
    std::vector<HREFTYPE> FImplemented;    // the base interface, or a CoClass's interfaces
    std::deque<TYPEDESC> FPointedTo;       // what the VT_PTR descriptions point at
    std::vector<std::vector<ELEMDESC>> FParameters;  // per function
    std::vector<FUNCDESC> FFunctions;
    std::vector<VARIANT> FValues;  // the constants' values
    std::vector<VARDESC> FVariables;
    // Filled last, by DescribeType. GetTypeAttr hands out its address.
    TYPEATTR FAttr;
};

}  // namespace

ComPtr<ITypeInfo> MakeTypeInfo(const TypeLibraryDescription& library, const TypeDescription& type) {
    return ComPtr<ITypeInfo>(MakeCom<TTypeInfo>(library, type));
}

// There is always exactly one type information: the object's dispatch interface.
HRESULT AnswerTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT AnswerTypeInfo(const TypeLibraryDescription& library, const TypeDescription& type,
                       std::uint32_t index, void** typeInfo) {
    if (!typeInfo) return E_POINTER;
    *typeInfo = nullptr;
    // Only index 0 exists. Each successful call builds a fresh object, and exceptions are mapped
    // to E_OUTOFMEMORY.
    if (index != 0) return DISP_E_BADINDEX;
    try {
        *typeInfo = MakeTypeInfo(library, type).Detach();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace zelvanto::platform::com
