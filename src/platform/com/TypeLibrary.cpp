/*
 * Implements lookups over an in-memory type library description, and writes or removes its
 * registry entries. The member and type searches scan their vectors in order and return pointers
 * into them, so a result stays valid only while the owning description is unchanged.
 * RegisterTypeLibrary and UnregisterTypeLibrary build their key names through the same LibraryKey,
 * InterfaceKey and IsRegisteredInterface helpers, so removal touches exactly the interface keys
 * that registration wrote.
 */
#include "platform/com/TypeLibrary.h"

#include <cstdio>
#include <filesystem>

#include "platform/Text.h"
#include "platform/com/Registry.h"

namespace zelvanto::platform::com {

// Leaves out the trailing retval parameter, because a late-bound caller receives it as the call's
// result. Example: three params with the last flagged PARAMFLAG_FRETVAL gives 2.
std::size_t FuncDescription::ArgumentCount() const {
    return params.size() - (HasRetval() ? 1 : 0);
}

// Only the last parameter is examined, because the description keeps any retval parameter in that
// position.
bool FuncDescription::HasRetval() const {
    return !params.empty() && (params.back().flags & PARAMFLAG_FRETVAL);
}

// Collects every match in declaration order rather than stopping at the first, because a
// property's getter and setters share one name. An empty vector means no member has that name.
std::vector<const FuncDescription*> TypeDescription::FindMembers(std::string_view wanted) const {
    std::vector<const FuncDescription*> found;
    for (const auto& f : functions)
        if (SameText(f.name, wanted)) found.push_back(&f);
    return found;
}

// A property's accessors can share one DISPID, so this can also return several entries.
std::vector<const FuncDescription*> TypeDescription::FindMembers(DISPID id) const {
    std::vector<const FuncDescription*> found;
    for (const auto& f : functions)
        if (f.id == id) found.push_back(&f);
    return found;
}

// Returns the first type whose name matches, or nullptr when none does.
const TypeDescription* TypeLibraryDescription::Find(std::string_view wanted) const {
    for (const auto& t : types)
        if (SameText(t.name, wanted)) return &t;
    return nullptr;
}

const TypeDescription* TypeLibraryDescription::Find(const GUID& guid) const {
    for (const auto& t : types)
        if (t.guid == guid) return &t;
    return nullptr;
}

// Each part is printed in plain decimal: major 2 and minor 10 give "2.10".
std::string TypeLibraryDescription::VersionText() const {
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
}

namespace {

std::string LibraryKey(const TypeLibraryDescription& library) {
    return std::string(ClassesKey) + "\\TypeLib\\" + GuidToString(library.libId);
}

std::string InterfaceKey(const TypeDescription& type) {
    return std::string(ClassesKey) + "\\Interface\\" + GuidToString(type.guid);
}

// Dispinterfaces always qualify. Plain interfaces qualify only with the dual or oleautomation
// flag, and enumerations and CoClasses never do.
bool IsRegisteredInterface(const TypeDescription& type) {
    if (type.kind == TypeKind::DispInterface) return true;
    return type.kind == TypeKind::Interface &&
           (type.flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
}

}  // namespace

// Writes the version key under TypeLib, whose default value is the help string or, if that is
// empty, the library name. Beneath it go FLAGS, the module path under the hexadecimal LCID and
// win64, and HELPDIR set to the module's directory.
void RegisterTypeLibrary(Registry& registry, const TypeLibraryDescription& library,
                         const std::string& modulePath) {
    const std::string versionKey = LibraryKey(library) + "\\" + library.VersionText();
    registry.SetValue(versionKey, "",
                      library.helpString.empty() ? library.name : library.helpString);
    registry.SetValue(versionKey + "\\FLAGS", "", std::to_string(library.libFlags));
    // Sixteen bytes hold the at most eight hex digits of a 32-bit LCID plus the terminator. LCID
    // 0x409 becomes "409".
    char lcid[16];
    std::snprintf(lcid, sizeof lcid, "%x", static_cast<unsigned>(library.lcid));
    registry.SetValue(versionKey + "\\" + lcid + "\\win64", "", modulePath);
    registry.SetValue(versionKey + "\\HELPDIR", "",
                      std::filesystem::path(modulePath).parent_path().string());
    for (const auto& type : library.types) {
        if (!IsRegisteredInterface(type)) continue;
        const std::string key = InterfaceKey(type);
        // Dispinterfaces use the dispatch proxy class; dual and oleautomation interfaces use the
        // oleautomation one.
        const std::string proxy = GuidToString(
            type.kind == TypeKind::DispInterface ? CLSID_PSDispatch : CLSID_PSOAInterface);
        registry.SetValue(key, "", type.name);
        registry.SetValue(key + "\\ProxyStubClsid", "", proxy);
        registry.SetValue(key + "\\ProxyStubClsid32", "", proxy);
        registry.SetValue(key + "\\TypeLib", "", GuidToString(library.libId));
        registry.SetValue(key + "\\TypeLib", "Version", library.VersionText());
    }
}

// Removes this version's key first. The library key itself goes only once it has no subkeys or
// values left, so other registered versions of the same library survive. Interface keys are
// deleted without checking them.
void UnregisterTypeLibrary(Registry& registry, const TypeLibraryDescription& library) {
    const std::string libraryKey = LibraryKey(library);
    registry.DeleteKey(libraryKey + "\\" + library.VersionText());
    if (registry.KeyExists(libraryKey) && registry.SubKeyNames(libraryKey).empty() &&
        registry.ValueNames(libraryKey).empty())
        registry.DeleteKey(libraryKey);
    for (const auto& type : library.types)
        if (IsRegisteredInterface(type)) registry.DeleteKey(InterfaceKey(type));
}

}  // namespace zelvanto::platform::com
