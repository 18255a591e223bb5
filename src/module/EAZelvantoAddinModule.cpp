// The add-in module's exports.
#include "addin/EAZelvantoAddin.h"

using zelvanto::platform::com::BOOL;
using zelvanto::platform::com::CLSID;
using zelvanto::platform::com::HRESULT;
using zelvanto::platform::com::IID;
using zelvanto::platform::com::OLECHAR;
using zelvanto::platform::com::RegistrationScope;

// C linkage and default visibility keep these entry points exported under their plain names.
#define ZELVANTO_EXPORT extern "C" __attribute__((visibility("default")))

ZELVANTO_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    return zelvanto::GetClassObject(clsid, riid, object);
}

ZELVANTO_EXPORT HRESULT DllCanUnloadNow() {
    return zelvanto::CanUnloadNow();
}

ZELVANTO_EXPORT HRESULT DllRegisterServer() {
    // Registering and unregistering both use machine scope.
    return zelvanto::RegisterServer(RegistrationScope::Machine);
}

ZELVANTO_EXPORT HRESULT DllUnregisterServer() {
    return zelvanto::UnregisterServer(RegistrationScope::Machine);
}

ZELVANTO_EXPORT HRESULT DllInstall(BOOL install, const OLECHAR* commandLine) {
    // The host's BOOL becomes a bool by testing it against zero; the command line passes on
    // unchanged.
    return zelvanto::Install(install != 0, commandLine);
}
