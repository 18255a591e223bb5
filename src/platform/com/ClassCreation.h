// Creating a registered class from outside its module, as a COM client does: the ProgID
// or CLSID is looked up in the classes view of the registry, the InprocServer32 module is
// loaded, its DllGetClassObject gives the factory, and the factory makes the object.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

// The CLSID registered for a ProgID; raises OleException(CO_E_CLASSSTRING) when none is.
CLSID CLSIDFromProgID(std::string_view progId);

// The class factory (or `riid`) of a registered class. Loads its module once per process.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& riid, void** object);
// A new object of a registered class, as `riid`.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& riid, void** object);

// Unloads the modules whose DllCanUnloadNow allows it.
void CoFreeUnusedLibraries();
// How many class modules this process has loaded.
std::size_t LoadedClassModuleCount();

// Raising forms: the failing result becomes an OleException with the callee's description.
template <class I>
ComPtr<I> CreateComObject(const CLSID& clsid) {
    ComPtr<I> object;
    OleCheck(CoCreateInstance(clsid, nullptr, I::iid, object.PutVoid()));
    return object;
}

template <class I>
ComPtr<I> CreateOleObject(std::string_view progId) {
    return CreateComObject<I>(CLSIDFromProgID(progId));
}

}  // namespace zelvanto::platform::com
