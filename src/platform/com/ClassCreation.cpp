/*
 * Implements the client side of in-process COM creation using dlopen. A CLSID's InprocServer32
 * path is read from the classes registry view. ModuleEntry then loads that shared library once and
 * caches its DllGetClassObject and DllCanUnloadNow in a process-wide table keyed by path, and
 * CoCreateInstance asks the returned factory for the object. The table is guarded by one mutex,
 * and CoFreeUnusedLibraries and LoadedClassModuleCount read it under that same lock. Entries leave
 * the table only through CoFreeUnusedLibraries.
 */
#include "platform/com/ClassCreation.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/com/ClassFactory.h"
#include "platform/com/Registry.h"

namespace zelvanto::platform::com {

namespace {

using GetClassObjectFunction = HRESULT (*)(const CLSID&, const IID&, void**);
using CanUnloadNowFunction = HRESULT (*)();

// Deleter for the module handle, so erasing a table entry or unwinding a failed load closes the
// library with dlclose.
struct ModuleCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};

struct LoadedModule {
    std::unique_ptr<void, ModuleCloser> handle;
    GetClassObjectFunction getClassObject = nullptr;
    // Stays null when the module exports no DllCanUnloadNow; CoFreeUnusedLibraries never unloads
    // such a module.
    CanUnloadNowFunction canUnloadNow = nullptr;
};

// The class modules this process has loaded, by path; a module stays loaded until
// CoFreeUnusedLibraries finds that it may go.
struct ModuleTable {
    std::mutex lock;
    std::map<std::string, LoadedModule> modules;
};

ModuleTable& Modules() {
    // Function-local static, so the table is built on first use.
    static ModuleTable table;
    return table;
}

// Loads the module (once) and answers its DllGetClassObject.
GetClassObjectFunction ModuleEntry(const std::string& path) {
    ModuleTable& table = Modules();
    // The lock is held across dlopen, so two threads asking for the same path load it once and add
    // a single entry.
    std::lock_guard guard(table.lock);
    if (auto it = table.modules.find(path); it != table.modules.end())
        return it->second.getClassObject;
    // RTLD_NOW resolves every symbol here, so a module with unresolved imports fails at this call
    // rather than at its first use.
    std::unique_ptr<void, ModuleCloser> handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        const char* reason = ::dlerror();
        throw OleException(CO_E_DLLNOTFOUND, "Cannot load the class module \"" + path +
                                                 "\": " + (reason ? reason : "unknown reason"));
    }
    auto entry =
        reinterpret_cast<GetClassObjectFunction>(::dlsym(handle.get(), "DllGetClassObject"));
    auto canUnload =
        reinterpret_cast<CanUnloadNowFunction>(::dlsym(handle.get(), "DllCanUnloadNow"));
    // Throwing before the emplace lets `handle` close the library, so a module without the entry
    // point is not kept in the table.
    if (!entry)
        throw OleException(CO_E_ERRORINDLL, "The module \"" + path + "\" has no DllGetClassObject");
    table.modules.emplace(path, LoadedModule{std::move(handle), entry, canUnload});
    return entry;
}

}  // namespace

CLSID CLSIDFromProgID(std::string_view progId) {
    // Reads the default value of "<progId>\Clsid" in the classes view; for "Lib.Class" the key is
    // "Lib.Class\Clsid".
    const auto text = ReadClassesString(std::string(progId) + "\\Clsid", "");
    // A missing value and text that is not a GUID both end in CO_E_CLASSSTRING.
    const auto clsid = text ? TryParseGuid(*text) : std::nullopt;
    if (!clsid)
        throw OleException(CO_E_CLASSSTRING,
                           "The class \"" + std::string(progId) + "\" is not registered");
    return *clsid;
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return Safecall([&] {
        const std::string clsidText = GuidToString(clsid);
        const auto path = ReadClassesString("CLSID\\" + clsidText + "\\InprocServer32", "");
        if (!path || path->empty())
            throw OleException(REGDB_E_CLASSNOTREG,
                               "The class " + clsidText + " is not registered");
        // The module's own DllGetClassObject fills `object`, and OleCheck raises its failing
        // HRESULT.
        OleCheck(ModuleEntry(*path)(clsid, riid, object));
    });
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The factory is released when `factory` leaves scope, after CreateInstance has handed out the
    // object.
    ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, IClassFactory::iid, factory.PutVoid());
        Failed(hr))
        return hr;
    return factory->CreateInstance(outer, riid, object);
}

void CoFreeUnusedLibraries() {
    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    for (auto it = table.modules.begin(); it != table.modules.end();) {
        // A module without DllCanUnloadNow, or whose answer is S_FALSE or an error, stays loaded.
        const bool mayGo = it->second.canUnloadNow && it->second.canUnloadNow() == S_OK;
        // erase returns the next iterator, so the walk neither skips nor invalidates entries;
        // destroying an entry calls dlclose.
        it = mayGo ? table.modules.erase(it) : std::next(it);
    }
}

std::size_t LoadedClassModuleCount() {
    ModuleTable& table = Modules();
    std::lock_guard guard(table.lock);
    return table.modules.size();
}

}  // namespace zelvanto::platform::com
