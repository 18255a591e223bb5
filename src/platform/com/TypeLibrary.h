// A type library as data: the library's attributes and its type descriptions (interfaces,
// dispinterfaces, CoClasses, enumerations) with their members, DISPIDs, member order,
// types, flags and doc strings. Late-bound calls are served from it (TypeInfoDispatch.h)
// and registration writes its entries from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace zelvanto::platform::com {

class Registry;

enum class TypeKind { Enumeration, Interface, DispInterface, CoClass };

// Type flags (TYPEFLAG_...).
enum : std::uint32_t {
    TYPEFLAG_FAPPOBJECT = 0x1,
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FCONTROL = 0x20,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FDISPATCHABLE = 0x1000,
};

// Library flags (LIBFLAG_...).
enum : std::uint16_t { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4 };

// Parameter flags (PARAMFLAG_...).
enum : std::uint16_t { PARAMFLAG_FIN = 0x1, PARAMFLAG_FOUT = 0x2, PARAMFLAG_FRETVAL = 0x8 };

// Implemented-type flags of a CoClass (IMPLTYPEFLAG_...).
enum : std::uint16_t { IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2 };

// How a member is invoked (INVOKE_...).
enum class InvokeKind : std::uint16_t {
    Func = 1,
    PropertyGet = 2,
    PropertyPut = 4,
    PropertyPutRef = 8
};

inline constexpr VARTYPE VT_VOID = 24;
inline constexpr VARTYPE VT_HRESULT = 25;
inline constexpr VARTYPE VT_PTR = 26;
inline constexpr VARTYPE VT_USERDEFINED = 29;

// A type: an Automation base type, or a named user-defined type (an interface, an
// enumeration or an alias such as OLE_COLOR), behind `pointers` levels of indirection.
struct TypeRef {
    VARTYPE vt = VT_EMPTY;
    std::string userType;  // for VT_USERDEFINED
    int pointers = 0;

    friend bool operator==(const TypeRef&, const TypeRef&) = default;
};

struct ParamDescription {
    std::string name;
    TypeRef type;
    std::uint16_t flags = PARAMFLAG_FIN;
};

struct FuncDescription {
    std::string name;
    DISPID id = 0;
    InvokeKind kind = InvokeKind::Func;
    std::vector<ParamDescription> params;  // the retval parameter, if any, is the last
    TypeRef result;  // VT_HRESULT in dual interfaces, VT_VOID in dispinterfaces

    // The parameters a late-bound caller passes (all but the retval one).
    std::size_t ArgumentCount() const;
    bool HasRetval() const;
};

struct ImplementedType {
    std::string name;
    std::uint16_t flags = 0;
};

struct EnumConstant {
    std::string name;
    std::int32_t value = 0;
};

struct TypeDescription {
    TypeKind kind = TypeKind::Interface;
    std::string name;
    GUID guid;
    std::uint32_t flags = 0;
    std::string docString;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    std::string baseInterface;  // "IDispatch" for dual interfaces and dispinterfaces
    std::vector<FuncDescription>
        functions;  // own members, in vtable order (getter, setter, by-ref setter)
    std::vector<ImplementedType> implemented;  // CoClass
    std::vector<EnumConstant> constants;       // enumeration

    // The members with this name, in order (a property's accessors share one name).
    std::vector<const FuncDescription*> FindMembers(
        std::string_view name) const;  // case-insensitive
    std::vector<const FuncDescription*> FindMembers(DISPID id) const;
};

struct ImportedLibrary {
    std::string fileName;
    GUID libId;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
};

struct TypeLibraryDescription {
    std::string name;
    GUID libId;
    std::uint16_t majorVersion = 0;
    std::uint16_t minorVersion = 0;
    LCID lcid = 0;
    std::uint16_t libFlags = 0;
    std::string helpString;
    std::string helpFile;
    std::vector<ImportedLibrary> imports;
    std::vector<TypeDescription> types;

    const TypeDescription* Find(std::string_view name) const;  // case-insensitive
    const TypeDescription* Find(const GUID& guid) const;
    std::string VersionText() const;  // "1.0"
};

// Registration of a type library (RegisterTypeLib): the library's key under "TypeLib"
// and one key under "Interface" for each dual interface and dispinterface, all below
// "Software\Classes" of `registry`. `modulePath` is the file that carries the library.
void RegisterTypeLibrary(Registry& registry, const TypeLibraryDescription& library,
                         const std::string& modulePath);
void UnregisterTypeLibrary(Registry& registry, const TypeLibraryDescription& library);

// Proxy classes of Automation: dual and oleautomation interfaces, and dispinterfaces.
inline constexpr CLSID CLSID_PSOAInterface = MakeGuid("{00020424-0000-0000-C000-000000000046}");
inline constexpr CLSID CLSID_PSDispatch = MakeGuid("{00020420-0000-0000-C000-000000000046}");

}  // namespace zelvanto::platform::com
