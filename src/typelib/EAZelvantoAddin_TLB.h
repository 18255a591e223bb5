// The add-in's own type library "EAZelvantoAddin": its GUIDs, the CoClass constants, the
// enumerations and the interfaces the add-in's code compiles against, and the library as
// data (names, GUIDs, DISPIDs, flags, doc strings, member order and types), from which the
// dual interfaces are served late-bound and the library is registered.
#pragma once

#include <cstdint>

#include "platform/com/StdOle.h"
#include "platform/com/TypeInfoDispatch.h"
#include "platform/com/TypeLibrary.h"
#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"

namespace zelvanto {

using platform::com::BSTR;
using platform::com::HRESULT;
using platform::com::IDispatch;
using platform::com::IFontDisp;
using platform::com::OLE_COLOR;
using platform::com::VARIANT;
using platform::com::VARIANT_BOOL;
using platform::ea::IDualRepository;
using platform::ea::ObjectType;

// ---- GUIDs ---------------------------------------------------------------------------

using platform::com::MakeGuid;

// The library's own GUID: BuildLibrary uses it as the description's libId, and each class
// registration copies it as its type library id.
inline constexpr platform::com::GUID LIBID_EAZelvantoAddin =
    MakeGuid("{CFEDE737-2DA2-4BB5-80DB-4ADFBA797653}");
// This version goes into the description, and each class registration takes it from there as its
// type library version text.
inline constexpr std::uint16_t EAZelvantoAddinMajorVersion = 1;
inline constexpr std::uint16_t EAZelvantoAddinMinorVersion = 0;

// BuildLibrary pairs each IID_ constant with the interface of the same name and each CLASS_
// constant with the CoClass of the same name. That CoClass GUID becomes the CLSID of the class
// registration.
inline constexpr platform::com::IID IID_IAddin = MakeGuid("{0AB482B3-5ADA-4ACD-A57D-12A6015A3792}");
inline constexpr platform::com::CLSID CLASS_Addin64 =
    MakeGuid("{78D9FFEC-B272-42E3-A4D2-1572B73446C3}");
// Each window has three GUIDs: IID_ for its dual interface, DIID_ for its events dispinterface and
// CLASS_ for its CoClass.
inline constexpr platform::com::IID IID_IZelvantoFrm =
    MakeGuid("{3B307B0B-93EF-4A1B-BCD4-DCE0FCEE7B27}");
inline constexpr platform::com::IID DIID_IZelvantoFrmEvents =
    MakeGuid("{8368CF48-2BAA-4FBC-904C-7EFCD5A144BF}");
inline constexpr platform::com::CLSID CLASS_ZelvantoFrm64 =
    MakeGuid("{952C68CE-170B-4737-92AF-3DB437E08B84}");
inline constexpr platform::com::IID IID_IMessagesFrm =
    MakeGuid("{1A7A3E77-0083-4530-9A0F-7EB2EEC4434E}");
inline constexpr platform::com::IID DIID_IMessagesFrmEvents =
    MakeGuid("{18AB9E95-F456-421C-9CCD-C10437DB7AF6}");
inline constexpr platform::com::CLSID CLASS_MessagesFrm64 =
    MakeGuid("{010825FA-C90F-401E-9ADD-9D08827D8959}");
inline constexpr platform::com::IID IID_IJobListFrm =
    MakeGuid("{73D22E53-0FDA-423C-9C43-22636FD1D9CC}");
inline constexpr platform::com::IID DIID_IJobListFrmEvents =
    MakeGuid("{A8B74623-DD70-446C-84C8-F1001A669427}");
inline constexpr platform::com::CLSID CLASS_JobListFrm64 =
    MakeGuid("{EA71849D-809A-4E4E-AD7C-256BF0D431A5}");
inline constexpr platform::com::IID IID_IReportFrm =
    MakeGuid("{CD02575D-32F2-487C-81E5-92A8B14B20CF}");
inline constexpr platform::com::IID DIID_IReportFrmEvents =
    MakeGuid("{DFD6F3B7-401C-48CF-94DA-8642AEC5E293}");
inline constexpr platform::com::CLSID CLASS_ReportFrm64 =
    MakeGuid("{9B07C125-F96F-4542-9807-B42D0177F297}");

// Imported from EA's type library "EA.TLB".
inline constexpr platform::com::GUID LIBID_EA = MakeGuid("{64FB2BF4-9EFA-11D2-8307-C45586000000}");
// GUIDs of the types in EA.TLB that the add-in's parameters name, IDualRepository and ObjectType;
// the library imports EA.TLB at version 2.10.
inline constexpr platform::com::IID IID_IDualRepository =
    MakeGuid("{4CD2CE1E-C301-4C16-9CA2-5A7EC4478C55}");
inline constexpr platform::com::GUID GUID_ObjectType =
    MakeGuid("{5E1E504C-95C7-4B14-A0F6-70329F70084A}");

// ---- enumerations --------------------------------------------------------------------

enum TxActiveFormBorderStyle : std::int32_t {
    // BuildLibrary registers these enumerators by their C++ values, so a value changed here
    // changes the library too. The constant names in the library are written out separately.
    afbNone = 0,
    afbSingle = 1,
    afbSunken = 2,
    afbRaised = 3
};
// TxPrintScale types the PrintScale property and TxPopupMode types PopupMode, just as
// TxActiveFormBorderStyle types AxBorderStyle.
enum TxPrintScale : std::int32_t { poNone = 0, poProportional = 1, poPrintToFit = 2 };
// Values start at zero and follow declaration order, like the other three enumerations.
enum TxMouseButton : std::int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TxPopupMode : std::int32_t { pmNone = 0, pmAuto = 1, pmExplicit = 2 };

// ---- interfaces ----------------------------------------------------------------------

// Dispatch interface for Addin Object. Every member is a safecall method.
struct IAddin : IDispatch {
    // The same GUID that the library gives the IAddin interface, bound to the type as a
    // compile-time constant.
    static constexpr platform::com::IID iid = IID_IAddin;
    using Base = IDispatch;
    // The virtuals match the library's IAddin functions one for one and in order (DISPIDs 1 to 9).
    // A Retval parameter in the library appears here as the last pointer argument, a BSTR* the
    // callee fills.
    virtual HRESULT EA_Connect(IDualRepository* Repository, BSTR* Result) = 0;
    virtual HRESULT EA_Disconnect() = 0;
    // Result is a VARIANT* out-value, which late-bound callers receive as the call's result.
    virtual HRESULT EA_GetMenuItems(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                                    VARIANT* Result) = 0;
    // IsEnabled and IsChecked are in-out: the caller passes the current values and the callee may
    // overwrite them.
    virtual HRESULT EA_GetMenuState(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                                    BSTR ItemName, VARIANT_BOOL* IsEnabled,
                                    VARIANT_BOOL* IsChecked) = 0;
    // EA_MenuClick and EA_ShowHelp take the same four inputs, which the library builds from one
    // shared list.
    virtual HRESULT EA_MenuClick(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                                 BSTR ItemName) = 0;
    virtual HRESULT EA_ShowHelp(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                                BSTR ItemName) = 0;
    virtual HRESULT EA_FileOpen(IDualRepository* Repository) = 0;
    virtual HRESULT EA_FileClose(IDualRepository* Repository) = 0;
    // The library names these parameters GUID and ObjType, and late-bound callers see the
    // library's names, not the C++ ones.
    virtual HRESULT EA_OnContextItemChanged(IDualRepository* Repository, BSTR Guid,
                                            ObjectType ObjType) = 0;

  protected:
    // Protected and non-virtual, so no one can delete an object through an interface pointer; its
    // lifetime goes through the reference counting that IDispatch inherits from IUnknown.
    ~IAddin() = default;
};

// Dispatch interface for ZelvantoFrm Control.
struct IZelvantoFrm : IDispatch {
    static constexpr platform::com::IID iid = IID_IZelvantoFrm;
    using Base = IDispatch;
    // Group A layout: the standard properties in group A's order, each as Get_ and then Set_
    // unless read-only, followed by the interface's own members. This slot order matches the
    // library's function order for IZelvantoFrm, so keep both in step when adding a member.
    virtual HRESULT Get_Visible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Visible(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoScroll(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoScroll(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoSize(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoSize(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle* Value) = 0;
    virtual HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle Value) = 0;
    virtual HRESULT Get_BorderWidth(std::int32_t* Value) = 0;
    virtual HRESULT Set_BorderWidth(std::int32_t Value) = 0;
    virtual HRESULT Get_Caption(BSTR* Value) = 0;
    virtual HRESULT Set_Caption(BSTR Value) = 0;
    virtual HRESULT Get_Color(OLE_COLOR* Value) = 0;
    virtual HRESULT Set_Color(OLE_COLOR Value) = 0;
    // Get_Font writes through IFontDisp**, Set_Font takes IFontDisp*, and _Set_Font, the
    // put-by-reference entry, takes IFontDisp**; all three share one DISPID.
    virtual HRESULT Get_Font(IFontDisp** Value) = 0;
    virtual HRESULT Set_Font(IFontDisp* Value) = 0;
    virtual HRESULT _Set_Font(IFontDisp** Value) = 0;
    virtual HRESULT Get_KeyPreview(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_KeyPreview(VARIANT_BOOL Value) = 0;
    // In group A, PixelsPerInch follows KeyPreview with DISPID 207; in the group-B interfaces it
    // comes after DoubleBuffered.
    virtual HRESULT Get_PixelsPerInch(std::int32_t* Value) = 0;
    virtual HRESULT Set_PixelsPerInch(std::int32_t Value) = 0;
    virtual HRESULT Get_PrintScale(TxPrintScale* Value) = 0;
    virtual HRESULT Set_PrintScale(TxPrintScale Value) = 0;
    virtual HRESULT Get_Scaled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Scaled(VARIANT_BOOL Value) = 0;
    // Read-only standard properties have only a Get_ slot, like Active here and AlignDisabled
    // through VisibleDockClientCount further down.
    virtual HRESULT Get_Active(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_DropTarget(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DropTarget(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_HelpFile(BSTR* Value) = 0;
    virtual HRESULT Set_HelpFile(BSTR Value) = 0;
    virtual HRESULT Get_PopupMode(TxPopupMode* Value) = 0;
    virtual HRESULT Set_PopupMode(TxPopupMode Value) = 0;
    virtual HRESULT Get_ScreenSnap(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ScreenSnap(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_SnapBuffer(std::int32_t* Value) = 0;
    virtual HRESULT Set_SnapBuffer(std::int32_t Value) = 0;
    virtual HRESULT Get_DockSite(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DockSite(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_DoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AlignDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_MouseInClient(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_VisibleDockClientCount(std::int32_t* Value) = 0;
    virtual HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_UseDockManager(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_UseDockManager(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_CurrentPPI(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitLeft(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitTop(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitWidth(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitHeight(std::int32_t* Value) = 0;
    virtual HRESULT Get_ScaleFactor(float* Value) = 0;
    virtual HRESULT Get_AlignWithMargins(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AlignWithMargins(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_ParentCustomHint(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentCustomHint(VARIANT_BOOL Value) = 0;
    // The own members begin here, after all standard slots, with DISPIDs 231 to 239 in this order.
    virtual HRESULT ShowSettingsForm() = 0;
    virtual HRESULT ShowAboutForm() = 0;
    // FormPointer has only a getter, which returns a BSTR.
    virtual HRESULT Get_FormPointer(BSTR* Value) = 0;
    // ShowMetadataForm and ShowJobListTab are the only own members of this interface that take the
    // repository.
    virtual HRESULT ShowMetadataForm(IDualRepository* Repository) = 0;
    virtual HRESULT ShowAddUserForm() = 0;
    virtual HRESULT ShowDeleteUserForm() = 0;
    virtual HRESULT ShowChangePasswordForm() = 0;
    virtual HRESULT ShowResetPasswordForm() = 0;
    virtual HRESULT ShowJobListTab(IDualRepository* Repository) = 0;

  protected:
    ~IZelvantoFrm() = default;
};

// Dispatch interface for MessagesFrm Control.
struct IMessagesFrm : IDispatch {
    static constexpr platform::com::IID iid = IID_IMessagesFrm;
    using Base = IDispatch;
    // The same group-A standard layout as IZelvantoFrm; only the own members after
    // Set_ParentCustomHint differ.
    virtual HRESULT Get_Visible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Visible(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoScroll(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoScroll(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoSize(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoSize(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle* Value) = 0;
    virtual HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle Value) = 0;
    virtual HRESULT Get_BorderWidth(std::int32_t* Value) = 0;
    virtual HRESULT Set_BorderWidth(std::int32_t Value) = 0;
    virtual HRESULT Get_Caption(BSTR* Value) = 0;
    virtual HRESULT Set_Caption(BSTR Value) = 0;
    virtual HRESULT Get_Color(OLE_COLOR* Value) = 0;
    virtual HRESULT Set_Color(OLE_COLOR Value) = 0;
    virtual HRESULT Get_Font(IFontDisp** Value) = 0;
    virtual HRESULT Set_Font(IFontDisp* Value) = 0;
    virtual HRESULT _Set_Font(IFontDisp** Value) = 0;
    virtual HRESULT Get_KeyPreview(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_KeyPreview(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_PixelsPerInch(std::int32_t* Value) = 0;
    virtual HRESULT Set_PixelsPerInch(std::int32_t Value) = 0;
    virtual HRESULT Get_PrintScale(TxPrintScale* Value) = 0;
    virtual HRESULT Set_PrintScale(TxPrintScale Value) = 0;
    virtual HRESULT Get_Scaled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Scaled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Active(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_DropTarget(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DropTarget(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_HelpFile(BSTR* Value) = 0;
    virtual HRESULT Set_HelpFile(BSTR Value) = 0;
    virtual HRESULT Get_PopupMode(TxPopupMode* Value) = 0;
    virtual HRESULT Set_PopupMode(TxPopupMode Value) = 0;
    virtual HRESULT Get_ScreenSnap(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ScreenSnap(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_SnapBuffer(std::int32_t* Value) = 0;
    virtual HRESULT Set_SnapBuffer(std::int32_t Value) = 0;
    virtual HRESULT Get_DockSite(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DockSite(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_DoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AlignDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_MouseInClient(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_VisibleDockClientCount(std::int32_t* Value) = 0;
    virtual HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_UseDockManager(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_UseDockManager(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_CurrentPPI(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitLeft(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitTop(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitWidth(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitHeight(std::int32_t* Value) = 0;
    virtual HRESULT Get_ScaleFactor(float* Value) = 0;
    virtual HRESULT Get_AlignWithMargins(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AlignWithMargins(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_ParentCustomHint(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentCustomHint(VARIANT_BOOL Value) = 0;
    // The own members of this interface carry DISPIDs 231 to 236 in this order.
    virtual HRESULT Get_FormPointer(BSTR* Value) = 0;
    // Nine inputs in library order. Item is an IDispatch* passed in, and ObjType uses EA's
    // ObjectType enumeration; the library names these two parameters Item and ObjectType and names
    // Guid as GUID.
    virtual HRESULT AddMessage(BSTR JobId, IDispatch* Item, BSTR Guid, ObjectType ObjType,
                               BSTR Name, BSTR MessageType, BSTR Message, BSTR Path,
                               BSTR WikiId) = 0;
    virtual HRESULT ClearMessages() = 0;
    virtual HRESULT BeginUpdate() = 0;
    virtual HRESULT EndUpdate() = 0;
    // Repository is put-only: no Get_Repository slot exists, matching the library's single Setter
    // entry.
    virtual HRESULT Set_Repository(IDualRepository* Value) = 0;

  protected:
    ~IMessagesFrm() = default;
};

// Dispatch interface for JobListFrm Control.
struct IJobListFrm : IDispatch {
    static constexpr platform::com::IID iid = IID_IJobListFrm;
    using Base = IDispatch;
    // Group B layout: the same standard properties plus four more, in group B's order. Its slots
    // therefore do not line up with the group-A interfaces, even where the names match.
    virtual HRESULT Get_Visible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Visible(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoScroll(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoScroll(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoSize(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoSize(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle* Value) = 0;
    virtual HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle Value) = 0;
    virtual HRESULT Get_BorderWidth(std::int32_t* Value) = 0;
    virtual HRESULT Set_BorderWidth(std::int32_t Value) = 0;
    virtual HRESULT Get_Caption(BSTR* Value) = 0;
    virtual HRESULT Set_Caption(BSTR Value) = 0;
    virtual HRESULT Get_Color(OLE_COLOR* Value) = 0;
    virtual HRESULT Set_Color(OLE_COLOR Value) = 0;
    virtual HRESULT Get_Font(IFontDisp** Value) = 0;
    virtual HRESULT Set_Font(IFontDisp* Value) = 0;
    virtual HRESULT _Set_Font(IFontDisp** Value) = 0;
    virtual HRESULT Get_KeyPreview(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_KeyPreview(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_PrintScale(TxPrintScale* Value) = 0;
    virtual HRESULT Set_PrintScale(TxPrintScale Value) = 0;
    virtual HRESULT Get_Scaled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Scaled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Active(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_DropTarget(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DropTarget(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_HelpFile(BSTR* Value) = 0;
    virtual HRESULT Set_HelpFile(BSTR Value) = 0;
    virtual HRESULT Get_PopupMode(TxPopupMode* Value) = 0;
    virtual HRESULT Set_PopupMode(TxPopupMode Value) = 0;
    virtual HRESULT Get_ScreenSnap(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ScreenSnap(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_SnapBuffer(std::int32_t* Value) = 0;
    virtual HRESULT Set_SnapBuffer(std::int32_t Value) = 0;
    virtual HRESULT Get_DockSite(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DockSite(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_DoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DoubleBuffered(VARIANT_BOOL Value) = 0;
    // In group B, PixelsPerInch comes here with DISPID 217, which is why PrintScale through
    // DoubleBuffered carry DISPIDs one lower than in group A.
    virtual HRESULT Get_PixelsPerInch(std::int32_t* Value) = 0;
    virtual HRESULT Set_PixelsPerInch(std::int32_t Value) = 0;
    virtual HRESULT Get_AlignDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_MouseInClient(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_VisibleDockClientCount(std::int32_t* Value) = 0;
    virtual HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL Value) = 0;
    // IsDrawingLocked and RedrawDisabled exist only in group B, and both are read-only.
    virtual HRESULT Get_IsDrawingLocked(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_RedrawDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_UseDockManager(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_UseDockManager(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_CurrentPPI(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitLeft(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitTop(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitWidth(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitHeight(std::int32_t* Value) = 0;
    virtual HRESULT Get_ScaleFactor(float* Value) = 0;
    // StyleName and RaiseOnNonMainThreadUsage exist only in group B, and both can be read and
    // written.
    virtual HRESULT Get_StyleName(BSTR* Value) = 0;
    virtual HRESULT Set_StyleName(BSTR Value) = 0;
    virtual HRESULT Get_RaiseOnNonMainThreadUsage(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_RaiseOnNonMainThreadUsage(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AlignWithMargins(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AlignWithMargins(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_ParentCustomHint(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentCustomHint(VARIANT_BOOL Value) = 0;
    // The own members of this interface carry DISPIDs 235 to 240 in this order.
    virtual HRESULT Get_FormPointer(BSTR* Value) = 0;
    virtual HRESULT RefreshList() = 0;
    virtual HRESULT ClearMessages() = 0;
    virtual HRESULT BeginUpdate() = 0;
    virtual HRESULT EndUpdate() = 0;
    virtual HRESULT Set_Repository(IDualRepository* Value) = 0;

  protected:
    ~IJobListFrm() = default;
};

// Dispatch interface for ReportFrm Control.
struct IReportFrm : IDispatch {
    static constexpr platform::com::IID iid = IID_IReportFrm;
    using Base = IDispatch;
    // The same group-B standard layout as IJobListFrm; only the own members after
    // Set_ParentCustomHint differ.
    virtual HRESULT Get_Visible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Visible(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoScroll(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoScroll(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AutoSize(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AutoSize(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle* Value) = 0;
    virtual HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle Value) = 0;
    virtual HRESULT Get_BorderWidth(std::int32_t* Value) = 0;
    virtual HRESULT Set_BorderWidth(std::int32_t Value) = 0;
    virtual HRESULT Get_Caption(BSTR* Value) = 0;
    virtual HRESULT Set_Caption(BSTR Value) = 0;
    virtual HRESULT Get_Color(OLE_COLOR* Value) = 0;
    virtual HRESULT Set_Color(OLE_COLOR Value) = 0;
    virtual HRESULT Get_Font(IFontDisp** Value) = 0;
    virtual HRESULT Set_Font(IFontDisp* Value) = 0;
    virtual HRESULT _Set_Font(IFontDisp** Value) = 0;
    virtual HRESULT Get_KeyPreview(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_KeyPreview(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_PrintScale(TxPrintScale* Value) = 0;
    virtual HRESULT Set_PrintScale(TxPrintScale Value) = 0;
    virtual HRESULT Get_Scaled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Scaled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Active(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_DropTarget(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DropTarget(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_HelpFile(BSTR* Value) = 0;
    virtual HRESULT Set_HelpFile(BSTR Value) = 0;
    virtual HRESULT Get_PopupMode(TxPopupMode* Value) = 0;
    virtual HRESULT Set_PopupMode(TxPopupMode Value) = 0;
    virtual HRESULT Get_ScreenSnap(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ScreenSnap(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_SnapBuffer(std::int32_t* Value) = 0;
    virtual HRESULT Set_SnapBuffer(std::int32_t Value) = 0;
    virtual HRESULT Get_DockSite(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DockSite(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_DoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_DoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_PixelsPerInch(std::int32_t* Value) = 0;
    virtual HRESULT Set_PixelsPerInch(std::int32_t Value) = 0;
    virtual HRESULT Get_AlignDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_MouseInClient(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_VisibleDockClientCount(std::int32_t* Value) = 0;
    virtual HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_IsDrawingLocked(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_RedrawDisabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Get_UseDockManager(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_UseDockManager(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_CurrentPPI(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitLeft(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitTop(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitWidth(std::int32_t* Value) = 0;
    virtual HRESULT Get_ExplicitHeight(std::int32_t* Value) = 0;
    virtual HRESULT Get_ScaleFactor(float* Value) = 0;
    virtual HRESULT Get_StyleName(BSTR* Value) = 0;
    virtual HRESULT Set_StyleName(BSTR Value) = 0;
    virtual HRESULT Get_RaiseOnNonMainThreadUsage(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_RaiseOnNonMainThreadUsage(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_AlignWithMargins(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_AlignWithMargins(VARIANT_BOOL Value) = 0;
    virtual HRESULT Get_ParentCustomHint(VARIANT_BOOL* Value) = 0;
    virtual HRESULT Set_ParentCustomHint(VARIANT_BOOL Value) = 0;
    // The own members carry DISPIDs 235 to 237; Navigate takes its URL as a BSTR input.
    virtual HRESULT Get_FormPointer(BSTR* Value) = 0;
    virtual HRESULT Set_Repository(IDualRepository* Value) = 0;
    virtual HRESULT Navigate(BSTR Url) = 0;

  protected:
    ~IReportFrm() = default;
};

// The events dispinterfaces: only late-bound calls (Invoke by DISPID) reach them.
#define ZELVANTO_EVENTS_INTERFACE(Name, Iid)           \
    struct Name : IDispatch {                          \
        static constexpr platform::com::IID iid = Iid; \
        using Base = IDispatch;                        \
                                                       \
      protected:                                       \
        ~Name() = default;                             \
    }
// Each line expands to an IDispatch-derived struct with only its DIID and a protected destructor;
// the window CoClasses list these as their default source interfaces.
ZELVANTO_EVENTS_INTERFACE(IZelvantoFrmEvents, DIID_IZelvantoFrmEvents);
ZELVANTO_EVENTS_INTERFACE(IMessagesFrmEvents, DIID_IMessagesFrmEvents);
ZELVANTO_EVENTS_INTERFACE(IJobListFrmEvents, DIID_IJobListFrmEvents);
ZELVANTO_EVENTS_INTERFACE(IReportFrmEvents, DIID_IReportFrmEvents);
#undef ZELVANTO_EVENTS_INTERFACE

// DISPIDs of the events dispinterfaces (the same in all four).
enum : platform::com::DISPID {
    // Numbered in the order EventsInterface lists the events. They overlap the property DISPIDs of
    // the dual interfaces, which COM allows because each interface has its own DISPID space.
    DISPID_OnActivate = 201,
    // Both DPI events carry the old and the new DPI as long inputs.
    DISPID_OnAfterMonitorDpiChanged = 202,
    DISPID_OnBeforeMonitorDpiChanged = 203,
    DISPID_OnClick = 204,
    DISPID_OnCreate = 205,
    DISPID_OnDblClick = 206,
    DISPID_OnDestroy = 207,
    DISPID_OnDeactivate = 208,
    // OnKeyPress's Key is an in-out short, so a value the handler writes into it goes back to the
    // side that fired the event.
    DISPID_OnKeyPress = 209,
    DISPID_OnMouseEnter = 210,
    DISPID_OnMouseLeave = 211,
    DISPID_OnPaint = 212,
};

// ---- the library as data -------------------------------------------------------------

inline constexpr const char* EAZelvantoAddinLibraryName = "EAZelvantoAddin";

// Returns the single description built by BuildLibrary; every call returns the same object.
const platform::com::TypeLibraryDescription& EAZelvantoAddinTypeLibrary();
// One type description of the library by name; raises when it has none.
const platform::com::TypeDescription& EAZelvantoAddinType(std::string_view name);

// The ProgID of a CoClass: the library's name, a point and the class's name.
std::string ProgIdOf(std::string_view className);

}  // namespace zelvanto
