// The registration parameters of the library's five classes: the add-in object, an
// automation object that lives on the host's main thread, and the four windows, ActiveX
// controls in the apartment model.
#pragma once

#include <functional>
#include <string_view>

#include "platform/com/ClassFactory.h"

namespace zelvanto {

// OLEMISC bits of the windows.
inline constexpr std::uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1;
inline constexpr std::uint32_t OLEMISC_CANTLINKINSIDE = 0x10;
inline constexpr std::uint32_t OLEMISC_INSIDEOUT = 0x80;
inline constexpr std::uint32_t OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
inline constexpr std::uint32_t OLEMISC_ACTSLIKELABEL = 0x2000;
inline constexpr std::uint32_t OLEMISC_SIMPLEFRAME = 0x10000;
inline constexpr std::uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;
// The windows' own bits, and those every control factory adds.
inline constexpr std::uint32_t WindowMiscStatus = OLEMISC_SIMPLEFRAME | OLEMISC_ACTSLIKELABEL;
inline constexpr std::uint32_t ControlFactoryMiscStatus =
    OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
    OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;

using ObjectCreator = std::function<platform::com::ComPtr<platform::com::IUnknown>()>;

// An automation class of the library (`Addin64`): single-threaded, a new object per request.
platform::com::ClassRegistration AutomationClass(std::string_view className, ObjectCreator create);
// A window class of the library: apartment-threaded control with the given toolbox bitmap.
platform::com::ClassRegistration WindowClass(std::string_view className, int toolboxBitmapId,
                                             ObjectCreator create);

// A window class whose window is not part of this build: described and registered, but
// creating one fails with a message that says so.
platform::com::ClassRegistration UnavailableWindowClass(std::string_view className,
                                                        int toolboxBitmapId);

}  // namespace zelvanto
