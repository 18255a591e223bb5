// Types of the OLE Automation library (stdole) that automation interfaces use.
#pragma once

#include <cstdint>

#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

// A colour as a 32-bit value, passed unchanged.
using OLE_COLOR = std::uint32_t;

// The font object of OLE Automation; its properties are reached late-bound.
struct IFontDisp : IDispatch {
    static constexpr IID iid = MakeGuid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");
    using Base = IDispatch;

  protected:
    ~IFontDisp() = default;
};

// The stock DISPIDs of OLE Automation.
inline constexpr DISPID DISPID_BACKCOLOR = -501;
inline constexpr DISPID DISPID_FONT = -512;
inline constexpr DISPID DISPID_ENABLED = -514;
inline constexpr DISPID DISPID_CAPTION = -518;

inline constexpr GUID LIBID_stdole = MakeGuid("{00020430-0000-0000-C000-000000000046}");

}  // namespace zelvanto::platform::com
