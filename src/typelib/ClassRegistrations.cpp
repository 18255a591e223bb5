/*
 * Builds COM class registrations from the CoClass entries of the add-in's type library. A shared
 * helper copies the class GUID, name, ProgID, doc string and the library's id and version from the
 * description. The public builders then add a threading model and, for windows, the control's
 * misc-status bits and toolbox bitmap.
 */
#include "typelib/ClassRegistrations.h"

#include "platform/com/ErrorInfo.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

using namespace platform::com;

namespace {

// Throws if the lookup knows no such name, or if the name is not a CoClass, as with "IAddin".
ClassRegistration Described(std::string_view className, ObjectCreator create) {
    const TypeDescription& type = EAZelvantoAddinType(className);
    if (type.kind != TypeKind::CoClass)
        throw platform::Exception("\"" + std::string(className) +
                                  "\" is no class of the type library");
    const TypeLibraryDescription& library = EAZelvantoAddinTypeLibrary();
    ClassRegistration registration;
    registration.clsid = type.guid;
    registration.className = type.name;
    registration.progId = ProgIdOf(type.name);
    registration.description = type.docString;
    registration.typeLibId = library.libId;
    registration.typeLibVersion = library.VersionText();
    registration.create = std::move(create);
    return registration;
}

}  // namespace

ClassRegistration AutomationClass(std::string_view className, ObjectCreator create) {
    ClassRegistration registration = Described(className, std::move(create));
    registration.threading = ThreadingModel::Single;
    return registration;
}

ClassRegistration WindowClass(std::string_view className, int toolboxBitmapId,
                              ObjectCreator create) {
    ClassRegistration registration = Described(className, std::move(create));
    registration.threading = ThreadingModel::Apartment;
    registration.control =
        ControlRegistration{WindowMiscStatus | ControlFactoryMiscStatus, toolboxBitmapId};
    return registration;
}

ClassRegistration UnavailableWindowClass(std::string_view className, int toolboxBitmapId) {
    // Copied into a std::string because the creator runs later, when the caller's string_view may
    // already be gone.
    const std::string name(className);
    return WindowClass(className, toolboxBitmapId, [name]() -> ComPtr<IUnknown> {
        throw OleException(E_NOTIMPL,
                           "The window " + ProgIdOf(name) +
                               " cannot be created: this build of the add-in has no windows yet");
    });
}

}  // namespace zelvanto
