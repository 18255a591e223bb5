/*
 * Implements the server side of in-process COM creation. TComServer keeps one heap-allocated
 * TClassFactory per registered CLSID, GetClassObject hands a factory out by interface, and each
 * factory builds objects through its registration's create function. CanUnloadNow reads the
 * module-wide object and lock counts that LockServer changes. RegisterClasses and
 * UnregisterClasses write or delete the CLSID and ProgID keys of every served class through a
 * Registry.
 */
#include "platform/com/ClassFactory.h"

#include <algorithm>

#include "platform/com/ErrorInfo.h"

namespace zelvanto::platform::com {

HRESULT TClassFactory::QueryInterface(const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only IUnknown and IClassFactory are answered; any other IID yields E_NOINTERFACE and leaves
    // *object null.
    if (riid != IUnknown::iid && riid != IClassFactory::iid) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

HRESULT TClassFactory::CreateInstance(IUnknown* outer, const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before create runs.
    if (outer) return CLASS_E_NOAGGREGATION;
    return Safecall([&] {
        if (!registration_.create)
            throw OleException(CLASS_E_CLASSNOTAVAILABLE,
                               "The class " + registration_.className + " cannot be created");
        // create may raise to refuse; a null result becomes E_UNEXPECTED below.
        ComPtr<IUnknown> instance = registration_.create();
        if (!instance)
            throw OleException(E_UNEXPECTED,
                               "The class " + registration_.className + " made no object");
        // The object is returned as `riid`, and `instance` drops its own reference when the lambda
        // ends.
        OleCheck(instance->QueryInterface(riid, object));
    });
}

HRESULT TClassFactory::LockServer(BOOL lock) {
    // Adjusts the module-wide count that CanUnloadNow tests; every lock needs a matching unlock,
    // or CanUnloadNow keeps answering S_FALSE.
    if (lock)
        ++ModuleLockCount();
    else
        --ModuleLockCount();
    return S_OK;
}

void TComServer::RegisterClass(ClassRegistration registration) {
    auto same = [&](const auto& f) { return f->Registration().clsid == registration.clsid; };
    // A second registration of a CLSID replaces the first. The old factory is destroyed and the
    // new one goes to the end, so the list holds at most one factory per CLSID.
    factories_.erase(std::remove_if(factories_.begin(), factories_.end(), same), factories_.end());
    factories_.push_back(std::make_unique<TClassFactory>(std::move(registration)));
}

void TComServer::Clear() {
    // Pointers from Find and Classes point into these factories and become invalid here.
    factories_.clear();
}

const TClassFactory* TComServer::Find(const CLSID& clsid) const {
    for (const auto& factory : factories_)
        if (factory->Registration().clsid == clsid) return factory.get();
    return nullptr;
}

std::vector<const ClassRegistration*> TComServer::Classes() const {
    std::vector<const ClassRegistration*> result;
    // Registrations come back in factory order, so a replaced class appears last.
    for (const auto& factory : factories_) result.push_back(&factory->Registration());
    return result;
}

HRESULT TComServer::GetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (auto& factory : factories_)
        if (factory->Registration().clsid == clsid) return factory->QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow() {
    // Example: with no live objects but one LockServer(TRUE) outstanding, the answer is S_FALSE.
    return ModuleObjectCount() == 0 && ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

namespace {
std::string ClassKey(const ClassRegistration& c) {
    // Example: ClassesKey followed by "\CLSID\" and the class GUID in text form.
    return std::string(ClassesKey) + "\\CLSID\\" + GuidToString(c.clsid);
}
}  // namespace

void TComServer::RegisterClasses(Registry& registry, const std::string& modulePath) const {
    for (const auto& factory : factories_) {
        const ClassRegistration& c = factory->Registration();
        const std::string key = ClassKey(c);
        const std::string clsid = GuidToString(c.clsid);
        registry.SetValue(key, "", c.description);
        registry.SetValue(key + "\\InprocServer32", "", modulePath);
        // For Single, no ThreadingModel value is written at all.
        if (c.threading == ThreadingModel::Apartment)
            registry.SetValue(key + "\\InprocServer32", "ThreadingModel", std::string("Apartment"));
        registry.SetValue(key + "\\ProgID", "", c.progId);
        registry.SetValue(key + "\\TypeLib", "", GuidToString(c.typeLibId));
        registry.SetValue(key + "\\Version", "", c.typeLibVersion);
        // The ProgID key maps back to the CLSID, which CLSIDFromProgID reads as "<progId>\Clsid".
        const std::string progIdKey = std::string(ClassesKey) + "\\" + c.progId;
        registry.SetValue(progIdKey, "", c.description);
        registry.SetValue(progIdKey + "\\Clsid", "", clsid);
        if (c.control) {
            registry.CreateKey(key + "\\Control");
            registry.SetValue(key + "\\MiscStatus", "", std::string("0"));
            // The MiscStatus default is "0", and the "1" subkey holds miscStatus as decimal text.
            registry.SetValue(key + "\\MiscStatus\\1", "", std::to_string(c.control->miscStatus));
            registry.SetValue(key + "\\ToolboxBitmap32", "",
                              modulePath + "," + std::to_string(c.control->toolboxBitmapId));
            registry.SetValue(key + "\\Verb\\0", "", c.control->verb);
        }
    }
}

void TComServer::UnregisterClasses(Registry& registry) const {
    for (const auto& factory : factories_) {
        const ClassRegistration& c = factory->Registration();
        // Only the CLSID key and the ProgID key of each class are deleted.
        registry.DeleteKey(ClassKey(c));
        registry.DeleteKey(std::string(ClassesKey) + "\\" + c.progId);
    }
}

TComServer& ComServer() {
    // One server per module, built on the first call.
    static TComServer server;
    return server;
}

}  // namespace zelvanto::platform::com
