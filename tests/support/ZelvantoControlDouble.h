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
#include "support/WindowDouble.h"
#include "typelib/EAZelvantoAddin_TLB.h"
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto::testing {

class TZelvantoControlDouble : public TWindowDouble<IZelvantoFrm>, public TZelvantoPanel {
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

  private:
    HRESULT Record(std::string command) {
        Commands.push_back(std::move(command));
        if (platform::com::Failed(CommandResult))
            platform::com::SetErrorInfo({"the window refused", {}});
        return CommandResult;
    }
    platform::com::DispatchTable FDispatch;
};

// A messages tab that answers its own calls with success: enough to stand for an open tab.
class TMessagesFrmDouble : public TWindowDouble<IMessagesFrm> {
  public:
    HRESULT AddMessage(BSTR, IDispatch*, BSTR, ObjectType, BSTR, BSTR, BSTR, BSTR, BSTR) override {
        return S_OK;
    }
    HRESULT ClearMessages() override { return S_OK; }
    HRESULT BeginUpdate() override { return S_OK; }
    HRESULT EndUpdate() override { return S_OK; }
    HRESULT Set_Repository(IDualRepository*) override { return S_OK; }
};

}  // namespace zelvanto::testing
