// IDispatch of the add-in's dual interfaces, served from the type library: each
// late-bound call reaches the member of the dual interface with the library's DISPID.
#pragma once

#include <vector>

#include "platform/com/TypeInfoDispatch.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

// The standard properties of a window interface (the four extra ones of IJobListFrm and
// IReportFrm only where the interface has them).
template <class I>
std::vector<platform::com::MemberBinding> StandardPropertyBindings(I* self) {
    using platform::com::Bind;
    std::vector<platform::com::MemberBinding> bindings = {
        {"Visible", std::nullopt, Bind(self, &I::Get_Visible), Bind(self, &I::Set_Visible),
         std::nullopt},
        {"AutoScroll", std::nullopt, Bind(self, &I::Get_AutoScroll), Bind(self, &I::Set_AutoScroll),
         std::nullopt},
        {"AutoSize", std::nullopt, Bind(self, &I::Get_AutoSize), Bind(self, &I::Set_AutoSize),
         std::nullopt},
        {"AxBorderStyle", std::nullopt, Bind(self, &I::Get_AxBorderStyle),
         Bind(self, &I::Set_AxBorderStyle), std::nullopt},
        {"BorderWidth", std::nullopt, Bind(self, &I::Get_BorderWidth),
         Bind(self, &I::Set_BorderWidth), std::nullopt},
        {"Caption", std::nullopt, Bind(self, &I::Get_Caption), Bind(self, &I::Set_Caption),
         std::nullopt},
        {"Color", std::nullopt, Bind(self, &I::Get_Color), Bind(self, &I::Set_Color), std::nullopt},
        {"Font", std::nullopt, Bind(self, &I::Get_Font), Bind(self, &I::Set_Font),
         Bind(self, &I::_Set_Font)},
        {"KeyPreview", std::nullopt, Bind(self, &I::Get_KeyPreview), Bind(self, &I::Set_KeyPreview),
         std::nullopt},
        {"PixelsPerInch", std::nullopt, Bind(self, &I::Get_PixelsPerInch),
         Bind(self, &I::Set_PixelsPerInch), std::nullopt},
        {"PrintScale", std::nullopt, Bind(self, &I::Get_PrintScale), Bind(self, &I::Set_PrintScale),
         std::nullopt},
        {"Scaled", std::nullopt, Bind(self, &I::Get_Scaled), Bind(self, &I::Set_Scaled),
         std::nullopt},
        {"Active", std::nullopt, Bind(self, &I::Get_Active), std::nullopt, std::nullopt},
        {"DropTarget", std::nullopt, Bind(self, &I::Get_DropTarget), Bind(self, &I::Set_DropTarget),
         std::nullopt},
        {"HelpFile", std::nullopt, Bind(self, &I::Get_HelpFile), Bind(self, &I::Set_HelpFile),
         std::nullopt},
        {"PopupMode", std::nullopt, Bind(self, &I::Get_PopupMode), Bind(self, &I::Set_PopupMode),
         std::nullopt},
        {"ScreenSnap", std::nullopt, Bind(self, &I::Get_ScreenSnap), Bind(self, &I::Set_ScreenSnap),
         std::nullopt},
        {"SnapBuffer", std::nullopt, Bind(self, &I::Get_SnapBuffer), Bind(self, &I::Set_SnapBuffer),
         std::nullopt},
        {"DockSite", std::nullopt, Bind(self, &I::Get_DockSite), Bind(self, &I::Set_DockSite),
         std::nullopt},
        {"DoubleBuffered", std::nullopt, Bind(self, &I::Get_DoubleBuffered),
         Bind(self, &I::Set_DoubleBuffered), std::nullopt},
        {"AlignDisabled", std::nullopt, Bind(self, &I::Get_AlignDisabled), std::nullopt,
         std::nullopt},
        {"MouseInClient", std::nullopt, Bind(self, &I::Get_MouseInClient), std::nullopt,
         std::nullopt},
        {"VisibleDockClientCount", std::nullopt, Bind(self, &I::Get_VisibleDockClientCount),
         std::nullopt, std::nullopt},
        {"ParentDoubleBuffered", std::nullopt, Bind(self, &I::Get_ParentDoubleBuffered),
         Bind(self, &I::Set_ParentDoubleBuffered), std::nullopt},
        {"UseDockManager", std::nullopt, Bind(self, &I::Get_UseDockManager),
         Bind(self, &I::Set_UseDockManager), std::nullopt},
        {"Enabled", std::nullopt, Bind(self, &I::Get_Enabled), Bind(self, &I::Set_Enabled),
         std::nullopt},
        {"CurrentPPI", std::nullopt, Bind(self, &I::Get_CurrentPPI), std::nullopt, std::nullopt},
        {"ExplicitLeft", std::nullopt, Bind(self, &I::Get_ExplicitLeft), std::nullopt,
         std::nullopt},
        {"ExplicitTop", std::nullopt, Bind(self, &I::Get_ExplicitTop), std::nullopt, std::nullopt},
        {"ExplicitWidth", std::nullopt, Bind(self, &I::Get_ExplicitWidth), std::nullopt,
         std::nullopt},
        {"ExplicitHeight", std::nullopt, Bind(self, &I::Get_ExplicitHeight), std::nullopt,
         std::nullopt},
        {"ScaleFactor", std::nullopt, Bind(self, &I::Get_ScaleFactor), std::nullopt, std::nullopt},
        {"AlignWithMargins", std::nullopt, Bind(self, &I::Get_AlignWithMargins),
         Bind(self, &I::Set_AlignWithMargins), std::nullopt},
        {"ParentCustomHint", std::nullopt, Bind(self, &I::Get_ParentCustomHint),
         Bind(self, &I::Set_ParentCustomHint), std::nullopt},
    };
    // Only the presence of Get_StyleName is tested. The branch is discarded at compile time when
    // it is absent, so other interfaces never need the four members below. Any interface that has
    // Get_StyleName must also declare Get_IsDrawingLocked, Get_RedrawDisabled, Set_StyleName and
    // both RaiseOnNonMainThreadUsage accessors. With them the list grows from 34 to 38 entries.
    if constexpr (requires { &I::Get_StyleName; }) {
        // IsDrawingLocked and RedrawDisabled are read-only, while StyleName and
        // RaiseOnNonMainThreadUsage get both a get and a put slot.
        bindings.push_back({"IsDrawingLocked", std::nullopt, Bind(self, &I::Get_IsDrawingLocked),
                            std::nullopt, std::nullopt});
        bindings.push_back({"RedrawDisabled", std::nullopt, Bind(self, &I::Get_RedrawDisabled),
                            std::nullopt, std::nullopt});
        bindings.push_back({"StyleName", std::nullopt, Bind(self, &I::Get_StyleName),
                            Bind(self, &I::Set_StyleName), std::nullopt});
        bindings.push_back({"RaiseOnNonMainThreadUsage", std::nullopt,
                            Bind(self, &I::Get_RaiseOnNonMainThreadUsage),
                            Bind(self, &I::Set_RaiseOnNonMainThreadUsage), std::nullopt});
    }
    // Returned by value; WindowTable then appends the interface's own members to this same vector.
    return bindings;
}

// Each builder passes self to every Bind call it makes, so all members in the returned table act
// on that one object. The window builders include the standard properties above; IAddin's does
// not.
platform::com::DispatchTable MakeAddinDispatchTable(IAddin* self);
platform::com::DispatchTable MakeZelvantoFrmDispatchTable(IZelvantoFrm* self);
platform::com::DispatchTable MakeMessagesFrmDispatchTable(IMessagesFrm* self);
platform::com::DispatchTable MakeJobListFrmDispatchTable(IJobListFrm* self);
platform::com::DispatchTable MakeReportFrmDispatchTable(IReportFrm* self);

}  // namespace zelvanto
