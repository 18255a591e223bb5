// Class factories and the module's COM server: the list of classes this module serves,
// DllGetClassObject and DllCanUnloadNow behind the exports, and the registry entries of
// every class.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Registry.h"
#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

using BOOL = std::int32_t;

struct IClassFactory : IUnknown {
    static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

  protected:
    ~IClassFactory() = default;
};

// How the class's objects may be called: Single is the host's main thread only (no
// threading model registered), Apartment is the registered "Apartment".
enum class ThreadingModel { Single, Apartment };

// Registry data of an ActiveX control class.
struct ControlRegistration {
    std::uint32_t miscStatus = 0;  // OLEMISC bits, registered in decimal
    int toolboxBitmapId = 0;
    std::string verb = "Properties,0,2";  // verb 0
};

// One class that the module serves.
struct ClassRegistration {
    CLSID clsid;
    std::string className;    // the CoClass's name
    std::string progId;       // library name, ".", class name
    std::string description;  // the CoClass's doc string
    GUID typeLibId;
    std::string typeLibVersion = "1.0";
    ThreadingModel threading = ThreadingModel::Single;
    std::optional<ControlRegistration> control;
    // Makes a new object; raise to refuse with a message the caller can read.
    std::function<ComPtr<IUnknown>()> create;
};

// The factory of one class. It lives as long as the COM server holds it (until the module
// unloads); its reference count does not keep the module loaded, LockServer does.
class TClassFactory final : public IClassFactory {
  public:
    explicit TClassFactory(ClassRegistration registration)
        : registration_(std::move(registration)) {}
    TClassFactory(const TClassFactory&) = delete;
    TClassFactory& operator=(const TClassFactory&) = delete;
    ~TClassFactory() = default;

    HRESULT QueryInterface(const IID& riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

    const ClassRegistration& Registration() const { return registration_; }

  private:
    ClassRegistration registration_;
    std::atomic<ULONG> refs_{0};
};

// Where registration writes: the machine's classes or the current user's.
enum class RegistrationScope { Machine, User };

// The module's COM server: the factories announced while the library loads.
class TComServer {
  public:
    void RegisterClass(ClassRegistration registration);
    // Frees every factory (at unload).
    void Clear();
    const TClassFactory* Find(const CLSID& clsid) const;
    std::vector<const ClassRegistration*> Classes() const;

    // DllGetClassObject: the factory of `clsid` as `riid`; CLASS_E_CLASSNOTAVAILABLE for a
    // class this module does not serve.
    HRESULT GetClassObject(const CLSID& clsid, const IID& riid, void** object);
    // DllCanUnloadNow: S_OK when no object of the module lives and no factory is locked.
    static HRESULT CanUnloadNow();

    // Writes (or removes) every class's entries under "Software\Classes" of `registry`.
    void RegisterClasses(Registry& registry, const std::string& modulePath) const;
    void UnregisterClasses(Registry& registry) const;

  private:
    std::vector<std::unique_ptr<TClassFactory>> factories_;
};

// The COM server of this module (one per module: each module links its own copy).
TComServer& ComServer();

// The registry hive of a scope.
inline RegistryHive HiveOf(RegistrationScope scope) {
    return scope == RegistrationScope::User ? RegistryHive::CurrentUser
                                            : RegistryHive::LocalMachine;
}

}  // namespace zelvanto::platform::com
