// The add-in module's exports and its load and unload hooks.
#include <cstdlib>

#include "core/EAZelvantoAddin.h"

using zelvanto::platform::com::BOOL;
using zelvanto::platform::com::CLSID;
using zelvanto::platform::com::HRESULT;
using zelvanto::platform::com::IID;
using zelvanto::platform::com::OLECHAR;
using zelvanto::platform::com::RegistrationScope;

namespace {

void ModuleUnloading() {
    zelvanto::LibraryShutdown();
}

// Start-up runs when the host loads the module. Shut-down is registered at the end of
// start-up with the module's own exit list, so it runs at unload (or process exit) before
// the destructors of everything start-up made, in reverse order of the units.
__attribute__((constructor)) void ModuleLoaded() {
    zelvanto::LibraryStartup();
    std::atexit(ModuleUnloading);
}

}  // namespace

#define ZELVANTO_EXPORT extern "C" __attribute__((visibility("default")))

ZELVANTO_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    return zelvanto::GetClassObject(clsid, riid, object);
}

ZELVANTO_EXPORT HRESULT DllCanUnloadNow() {
    return zelvanto::CanUnloadNow();
}

ZELVANTO_EXPORT HRESULT DllRegisterServer() {
    return zelvanto::RegisterServer(RegistrationScope::Machine);
}

ZELVANTO_EXPORT HRESULT DllUnregisterServer() {
    return zelvanto::UnregisterServer(RegistrationScope::Machine);
}

ZELVANTO_EXPORT HRESULT DllInstall(BOOL install, const OLECHAR* commandLine) {
    return zelvanto::Install(install != 0, commandLine);
}
