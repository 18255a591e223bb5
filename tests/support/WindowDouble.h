// The wide part that the test doubles of the four window interfaces share: IDispatch and the
// standard window properties (both groups), none of which the add-in object calls. A double derives
// from TWindowDouble<its interface> and overrides only the members its test uses.
#pragma once

#include <cstdint>

#include "platform/com/Dispatch.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto::testing {

using platform::com::E_NOTIMPL;
using platform::com::S_OK;

// The four properties that only IJobListFrm and IReportFrm have.
template <class I, bool = requires {
    &I::Get_StyleName;
}
> class TWindowDoubleBase : public platform::com::ComObject<I> {};

template <class I>
class TWindowDoubleBase<I, true> : public platform::com::ComObject<I> {
  public:
    // IsDrawingLocked and RedrawDisabled have getters only, as the type library test expects them
    // to be read-only. StyleName and RaiseOnNonMainThreadUsage have both accessors.
    HRESULT Get_IsDrawingLocked(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Get_RedrawDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Get_StyleName(BSTR*) override { return E_NOTIMPL; }
    HRESULT Set_StyleName(BSTR) override { return E_NOTIMPL; }
    HRESULT Get_RaiseOnNonMainThreadUsage(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_RaiseOnNonMainThreadUsage(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// Every stub below returns E_NOTIMPL without touching its out-parameter, so a call a test did not
// expect shows up as a failed HRESULT. A derived double replaces only what its test needs, as
// TReportFrmDouble does with Set_Repository and Navigate.
template <class I>
class TWindowDouble : public TWindowDoubleBase<I> {
  public:
    // Reports zero type infos and succeeds, so a caller has no type info to ask GetTypeInfo for.
    // count must point to writable storage.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, platform::com::LCID, void**) override { return E_NOTIMPL; }
    // Name lookup and late-bound calls are refused here. TZelvantoControlDouble overrides both to
    // serve them from a dispatch table when a test drives it by name.
    HRESULT GetIDsOfNames(const platform::com::IID&, const platform::com::OLECHAR**, std::uint32_t,
                          platform::com::LCID, platform::com::DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(platform::com::DISPID, const platform::com::IID&, platform::com::LCID,
                   std::uint16_t, platform::com::DISPPARAMS*, VARIANT*, platform::com::EXCEPINFO*,
                   std::uint32_t*) override {
        return E_NOTIMPL;
    }

    // These are the standard properties common to both groups. C++ overrides match by name and
    // signature, so their order here need not follow the library's vtable order that the type
    // library test checks.
    HRESULT Get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_AutoScroll(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_AutoScroll(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_AutoSize(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_AutoSize(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle*) override { return E_NOTIMPL; }
    HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle) override { return E_NOTIMPL; }
    HRESULT Get_BorderWidth(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Set_BorderWidth(std::int32_t) override { return E_NOTIMPL; }
    HRESULT Get_Caption(BSTR*) override { return E_NOTIMPL; }
    HRESULT Set_Caption(BSTR) override { return E_NOTIMPL; }
    HRESULT Get_Color(OLE_COLOR*) override { return E_NOTIMPL; }
    HRESULT Set_Color(OLE_COLOR) override { return E_NOTIMPL; }
    // Font has three accessors: the getter, the put, and _Set_Font as the put-by-reference taking
    // IFontDisp**, which is the PutRef entry the type library test finds third.
    HRESULT Get_Font(IFontDisp**) override { return E_NOTIMPL; }
    HRESULT Set_Font(IFontDisp*) override { return E_NOTIMPL; }
    HRESULT _Set_Font(IFontDisp**) override { return E_NOTIMPL; }
    HRESULT Get_KeyPreview(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_KeyPreview(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_PixelsPerInch(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Set_PixelsPerInch(std::int32_t) override { return E_NOTIMPL; }
    HRESULT Get_PrintScale(TxPrintScale*) override { return E_NOTIMPL; }
    HRESULT Set_PrintScale(TxPrintScale) override { return E_NOTIMPL; }
    HRESULT Get_Scaled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_Scaled(VARIANT_BOOL) override { return E_NOTIMPL; }
    // Active, AlignDisabled, MouseInClient, VisibleDockClientCount, CurrentPPI, the Explicit sizes
    // and ScaleFactor have no setter to override.
    HRESULT Get_Active(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Get_DropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_DropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_HelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT Set_HelpFile(BSTR) override { return E_NOTIMPL; }
    HRESULT Get_PopupMode(TxPopupMode*) override { return E_NOTIMPL; }
    HRESULT Set_PopupMode(TxPopupMode) override { return E_NOTIMPL; }
    HRESULT Get_ScreenSnap(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_ScreenSnap(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_SnapBuffer(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Set_SnapBuffer(std::int32_t) override { return E_NOTIMPL; }
    HRESULT Get_DockSite(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_DockSite(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_DoubleBuffered(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_DoubleBuffered(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_AlignDisabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Get_MouseInClient(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Get_VisibleDockClientCount(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_UseDockManager(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_UseDockManager(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_CurrentPPI(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Get_ExplicitLeft(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Get_ExplicitTop(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Get_ExplicitWidth(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Get_ExplicitHeight(std::int32_t*) override { return E_NOTIMPL; }
    // The float result matches the VT_R4 type the library gives ScaleFactor.
    HRESULT Get_ScaleFactor(float*) override { return E_NOTIMPL; }
    HRESULT Get_AlignWithMargins(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_AlignWithMargins(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_ParentCustomHint(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_ParentCustomHint(VARIANT_BOOL) override { return E_NOTIMPL; }
    // Getter only. TZelvantoControlDouble overrides it to answer with its panel's address as
    // decimal text.
    HRESULT Get_FormPointer(BSTR*) override { return E_NOTIMPL; }
};

}  // namespace zelvanto::testing
