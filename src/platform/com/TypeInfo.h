// Type information (ITypeInfo) served from a type library's description: the attributes of a
// type, its members with their DISPIDs, kinds, parameters and types, names and documentation,
// the types it refers to inside the same library, and late-bound calls through it. A dual
// interface is described as the library declares it (TKIND_INTERFACE, flagged dual, its
// retval as the last parameter); its base IDispatch, and every type of an imported library,
// is named by reference but not served (TYPE_E_CANTLOADLIBRARY).
#pragma once

#include <cstdint>

#include "platform/com/TypeLibrary.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace zelvanto::platform::com {

using MEMBERID = DISPID;
using HREFTYPE = std::uint32_t;

inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

inline constexpr HRESULT TYPE_E_WRONGTYPEKIND = MakeHResult(0x8002802A);
inline constexpr HRESULT TYPE_E_BADMODULEKIND = MakeHResult(0x800288BD);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4A);

enum TYPEKIND : std::int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum FUNCKIND : std::int32_t {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

enum VARKIND : std::int32_t {
    VAR_PERINSTANCE = 0,
    VAR_STATIC = 1,
    VAR_CONST = 2,
    VAR_DISPATCH = 3
};

enum CALLCONV : std::int32_t { CC_CDECL = 1, CC_STDCALL = 4 };

// A type: a base type, a pointer to the TYPEDESC in lptdesc (VT_PTR), or a user-defined type
// named by hreftype (VT_USERDEFINED).
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        void* lpadesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt = VT_EMPTY;
    TYPEDESC() : lptdesc(nullptr) {}
};

struct IDLDESC {
    std::uintptr_t dwReserved = 0;
    std::uint16_t wIDLFlags = 0;
};

struct PARAMDESC {
    void* pparamdescex = nullptr;
    std::uint16_t wParamFlags = 0;
};

struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
    ELEMDESC() : paramdesc() {}
};

struct TYPEATTR {
    GUID guid;
    LCID lcid = 0;
    std::uint32_t dwReserved = 0;
    MEMBERID memidConstructor = MEMBERID_NIL;
    MEMBERID memidDestructor = MEMBERID_NIL;
    OLECHAR* lpstrSchema = nullptr;
    std::uint32_t cbSizeInstance = 0;
    TYPEKIND typekind = TKIND_INTERFACE;
    std::uint16_t cFuncs = 0;
    std::uint16_t cVars = 0;
    std::uint16_t cImplTypes = 0;
    std::uint16_t cbSizeVft = 0;
    std::uint16_t cbAlignment = 0;
    std::uint16_t wTypeFlags = 0;
    std::uint16_t wMajorVerNum = 0;
    std::uint16_t wMinorVerNum = 0;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct FUNCDESC {
    MEMBERID memid = MEMBERID_NIL;
    HRESULT* lprgscode = nullptr;
    ELEMDESC* lprgelemdescParam = nullptr;
    FUNCKIND funckind = FUNC_PUREVIRTUAL;
    std::int32_t invkind = 1;  // an InvokeKind
    CALLCONV callconv = CC_STDCALL;
    std::int16_t cParams = 0;
    std::int16_t cParamsOpt = 0;
    std::int16_t oVft = 0;
    std::int16_t cScodes = 0;
    ELEMDESC elemdescFunc;
    std::uint16_t wFuncFlags = 0;
};

struct VARDESC {
    MEMBERID memid = MEMBERID_NIL;
    OLECHAR* lpstrSchema = nullptr;
    union {
        std::uint32_t oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    std::uint16_t wVarFlags = 0;
    VARKIND varkind = VAR_CONST;
    VARDESC() : lpvarValue(nullptr) {}
};

struct ITypeInfo : IUnknown {
    static constexpr IID iid = MakeGuid("{00020401-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    // The attributes, the descriptions and the names handed out stay valid while the type
    // information lives; the Release calls give them back.
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT GetTypeComp(void** comp) = 0;
    virtual HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC** desc) = 0;
    virtual HRESULT GetVarDesc(std::uint32_t index, VARDESC** desc) = 0;
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, std::uint32_t maxNames,
                             std::uint32_t* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(std::uint32_t index, HREFTYPE* ref) = 0;
    virtual HRESULT GetImplTypeFlags(std::uint32_t index, std::int32_t* flags) = 0;
    virtual HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, MEMBERID* ids) = 0;
    virtual HRESULT Invoke(void* instance, MEMBERID id, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* docString,
                                     std::uint32_t* helpContext, BSTR* helpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID id, std::int32_t invKind, BSTR* dllName, BSTR* name,
                                std::uint16_t* ordinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    virtual HRESULT AddressOfMember(MEMBERID id, std::int32_t invKind, void** address) = 0;
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** object) = 0;
    virtual HRESULT GetMops(MEMBERID id, BSTR* mops) = 0;
    virtual HRESULT GetContainingTypeLib(void** library, std::uint32_t* index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    virtual void ReleaseVarDesc(VARDESC* desc) = 0;

  protected:
    ~ITypeInfo() = default;
};

// The type information of `type`, one of `library`'s types; both must outlive it (library
// descriptions are static data).
ComPtr<ITypeInfo> MakeTypeInfo(const TypeLibraryDescription& library, const TypeDescription& type);

// IDispatch::GetTypeInfoCount and GetTypeInfo of an object whose dispatch interface is `type`:
// one type information, at index 0.
HRESULT AnswerTypeInfoCount(std::uint32_t* count);
HRESULT AnswerTypeInfo(const TypeLibraryDescription& library, const TypeDescription& type,
                       std::uint32_t index, void** typeInfo);

}  // namespace zelvanto::platform::com
