// A stand-in for the main panel's control and the panel object behind it: records the
// commands it receives and answers FormPointer with the address of its panel view.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "addin/ZelvantoPanel.h"
#include "jobs/Job.h"
#include "platform/com/Dispatch.h"
#include "typelib/EAZelvantoAddin_TLB.h"
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto::testing {

using platform::com::E_NOTIMPL;
using platform::com::S_OK;

class TZelvantoControlDouble : public platform::com::ComObject<IZelvantoFrm>,
                               public TZelvantoPanel {
  public:
    TZelvantoControlDouble() : FDispatch(MakeZelvantoFrmDispatchTable(this)) {}

    std::vector<std::string> Commands;  // the commands received, in order
    std::string PackageName = "(never set)";
    bool PublishEnabled = false;
    platform::com::HRESULT CommandResult = S_OK;  // what every command answers

    void SetSelectedPackageName(const std::string& Name) override { PackageName = Name; }
    void SetPublishedEnabled(bool Value) override { PublishEnabled = Value; }

    // The jobs handed over, in order, and the refreshes asked for (nullptr: every row).
    std::vector<std::unique_ptr<TJob>> Jobs;
    std::vector<TJob*> Refreshed;
    // The publish dialog: what it answers, and the projects it was shown for.
    bool PublishDialogAnswer = true;
    std::vector<std::string> PublishDialogProjects;

    void AddJob(std::unique_ptr<TJob> Job) override { Jobs.push_back(std::move(Job)); }
    void RefreshJobInfo(TJob* Job) override { Refreshed.push_back(Job); }
    TJob* SelectedJob() const override { return Jobs.empty() ? nullptr : Jobs.back().get(); }
    bool ExecutePublishDialog(TJobSettings&, const std::string& TaggedValueProject) override {
        PublishDialogProjects.push_back(TaggedValueProject);
        return PublishDialogAnswer;
    }

    HRESULT ShowSettingsForm() override { return Record("ShowSettingsForm"); }
    HRESULT ShowAboutForm() override { return Record("ShowAboutForm"); }
    HRESULT ShowMetadataForm(IDualRepository*) override { return Record("ShowMetadataForm"); }
    HRESULT ShowAddUserForm() override { return Record("ShowAddUserForm"); }
    HRESULT ShowDeleteUserForm() override { return Record("ShowDeleteUserForm"); }
    HRESULT ShowChangePasswordForm() override { return Record("ShowChangePasswordForm"); }
    HRESULT ShowResetPasswordForm() override { return Record("ShowResetPasswordForm"); }
    HRESULT ShowJobListTab(IDualRepository*) override { return Record("ShowJobListTab"); }
    HRESULT Get_FormPointer(BSTR* Value) override {
        *Value =
            platform::com::Bstr(
                std::to_string(reinterpret_cast<std::intptr_t>(static_cast<TZelvantoPanel*>(this))))
                .Detach();
        return S_OK;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, platform::com::LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const platform::com::IID&, const platform::com::OLECHAR** names,
                          std::uint32_t count, platform::com::LCID,
                          platform::com::DISPID* ids) override {
        return FDispatch.GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(platform::com::DISPID id, const platform::com::IID&, platform::com::LCID,
                   std::uint16_t flags, platform::com::DISPPARAMS* params, VARIANT* result,
                   platform::com::EXCEPINFO* info, std::uint32_t* argErr) override {
        return FDispatch.Invoke(id, flags, params, result, info, argErr);
    }

    // The standard window properties are not used by the add-in object.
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
    HRESULT Get_ScaleFactor(float*) override { return E_NOTIMPL; }
    HRESULT Get_AlignWithMargins(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_AlignWithMargins(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Get_ParentCustomHint(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Set_ParentCustomHint(VARIANT_BOOL) override { return E_NOTIMPL; }

  private:
    HRESULT Record(std::string command) {
        Commands.push_back(std::move(command));
        if (platform::com::Failed(CommandResult))
            platform::com::SetErrorInfo({"the window refused", {}});
        return CommandResult;
    }
    platform::com::DispatchTable FDispatch;
};

// A messages tab that answers every call with success: enough to stand for an open tab.
class TMessagesFrmDouble : public platform::com::ComObject<IMessagesFrm> {
  public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, platform::com::LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const platform::com::IID&, const platform::com::OLECHAR**, std::uint32_t,
                          platform::com::LCID, platform::com::DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(platform::com::DISPID, const platform::com::IID&, platform::com::LCID,
                   std::uint16_t, platform::com::DISPPARAMS*, VARIANT*, platform::com::EXCEPINFO*,
                   std::uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT Get_Visible(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_Visible(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_AutoScroll(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_AutoScroll(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_AutoSize(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_AutoSize(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_AxBorderStyle(TxActiveFormBorderStyle*) override { return S_OK; }
    HRESULT Set_AxBorderStyle(TxActiveFormBorderStyle) override { return S_OK; }
    HRESULT Get_BorderWidth(std::int32_t*) override { return S_OK; }
    HRESULT Set_BorderWidth(std::int32_t) override { return S_OK; }
    HRESULT Get_Caption(BSTR*) override { return S_OK; }
    HRESULT Set_Caption(BSTR) override { return S_OK; }
    HRESULT Get_Color(OLE_COLOR*) override { return S_OK; }
    HRESULT Set_Color(OLE_COLOR) override { return S_OK; }
    HRESULT Get_Font(IFontDisp**) override { return S_OK; }
    HRESULT Set_Font(IFontDisp*) override { return S_OK; }
    HRESULT _Set_Font(IFontDisp**) override { return S_OK; }
    HRESULT Get_KeyPreview(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_KeyPreview(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_PixelsPerInch(std::int32_t*) override { return S_OK; }
    HRESULT Set_PixelsPerInch(std::int32_t) override { return S_OK; }
    HRESULT Get_PrintScale(TxPrintScale*) override { return S_OK; }
    HRESULT Set_PrintScale(TxPrintScale) override { return S_OK; }
    HRESULT Get_Scaled(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_Scaled(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_Active(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Get_DropTarget(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_DropTarget(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_HelpFile(BSTR*) override { return S_OK; }
    HRESULT Set_HelpFile(BSTR) override { return S_OK; }
    HRESULT Get_PopupMode(TxPopupMode*) override { return S_OK; }
    HRESULT Set_PopupMode(TxPopupMode) override { return S_OK; }
    HRESULT Get_ScreenSnap(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_ScreenSnap(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_SnapBuffer(std::int32_t*) override { return S_OK; }
    HRESULT Set_SnapBuffer(std::int32_t) override { return S_OK; }
    HRESULT Get_DockSite(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_DockSite(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_DoubleBuffered(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_DoubleBuffered(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_AlignDisabled(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Get_MouseInClient(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Get_VisibleDockClientCount(std::int32_t*) override { return S_OK; }
    HRESULT Get_ParentDoubleBuffered(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_ParentDoubleBuffered(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_UseDockManager(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_UseDockManager(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_Enabled(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_Enabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_CurrentPPI(std::int32_t*) override { return S_OK; }
    HRESULT Get_ExplicitLeft(std::int32_t*) override { return S_OK; }
    HRESULT Get_ExplicitTop(std::int32_t*) override { return S_OK; }
    HRESULT Get_ExplicitWidth(std::int32_t*) override { return S_OK; }
    HRESULT Get_ExplicitHeight(std::int32_t*) override { return S_OK; }
    HRESULT Get_ScaleFactor(float*) override { return S_OK; }
    HRESULT Get_AlignWithMargins(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_AlignWithMargins(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_ParentCustomHint(VARIANT_BOOL*) override { return S_OK; }
    HRESULT Set_ParentCustomHint(VARIANT_BOOL) override { return S_OK; }
    HRESULT Get_FormPointer(BSTR*) override { return S_OK; }
    HRESULT AddMessage(BSTR, IDispatch*, BSTR, ObjectType, BSTR, BSTR, BSTR, BSTR, BSTR) override {
        return S_OK;
    }
    HRESULT ClearMessages() override { return S_OK; }
    HRESULT BeginUpdate() override { return S_OK; }
    HRESULT EndUpdate() override { return S_OK; }
    HRESULT Set_Repository(IDualRepository*) override { return S_OK; }
};

}  // namespace zelvanto::testing
