/*
 * Builds the late-bound dispatch tables for the add-in's interfaces by pairing each member name
 * with a call bound to the given object. The add-in interface gets only its own event methods.
 * Each window interface goes through WindowTable, which puts the shared window properties from
 * StandardPropertyBindings first and the interface's own methods and properties after them. Each
 * Make...DispatchTable takes the object whose members are called and returns what
 * MakeDispatchTable builds against the type named in the library.
 */
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto {

using platform::com::Bind;
using platform::com::DispatchTable;
using platform::com::MakeDispatchTable;
using platform::com::MemberBinding;

namespace {

// The three helpers each fill exactly one of the call, get and put slots of a MemberBinding and
// leave the rest empty, including the fifth slot that only Font uses; the brace order is name,
// call, get, put, fifth.
MemberBinding Method(std::string name, platform::com::BoundCall call) {
    return {std::move(name), std::move(call), std::nullopt, std::nullopt, std::nullopt};
}
MemberBinding Getter(std::string name, platform::com::BoundCall get) {
    return {std::move(name), std::nullopt, std::move(get), std::nullopt, std::nullopt};
}
MemberBinding Setter(std::string name, platform::com::BoundCall put) {
    return {std::move(name), std::nullopt, std::nullopt, std::move(put), std::nullopt};
}

// own is taken by value and appended after the standard list, so a member such as FormPointer
// comes after the 34 or 38 standard properties; the type name is resolved with EAZelvantoAddinType
// before the table is built.
template <class I>
DispatchTable WindowTable(I* self, const char* typeName, std::vector<MemberBinding> own) {
    std::vector<MemberBinding> bindings = StandardPropertyBindings(self);
    bindings.insert(bindings.end(), own.begin(), own.end());
    return MakeDispatchTable(EAZelvantoAddinType(typeName), bindings);
}

}  // namespace

DispatchTable MakeAddinDispatchTable(IAddin* self) {
    using I = IAddin;
    // Unlike the window interfaces, IAddin gets no standard properties: its table holds only the
    // nine EA_ methods, each a plain call with no getter or setter.
    return MakeDispatchTable(
        EAZelvantoAddinType("IAddin"),
        {
            Method("EA_Connect", Bind(self, &I::EA_Connect)),
            Method("EA_Disconnect", Bind(self, &I::EA_Disconnect)),
            Method("EA_GetMenuItems", Bind(self, &I::EA_GetMenuItems)),
            Method("EA_GetMenuState", Bind(self, &I::EA_GetMenuState)),
            Method("EA_MenuClick", Bind(self, &I::EA_MenuClick)),
            Method("EA_ShowHelp", Bind(self, &I::EA_ShowHelp)),
            Method("EA_FileOpen", Bind(self, &I::EA_FileOpen)),
            Method("EA_FileClose", Bind(self, &I::EA_FileClose)),
            Method("EA_OnContextItemChanged", Bind(self, &I::EA_OnContextItemChanged)),
        });
}

DispatchTable MakeZelvantoFrmDispatchTable(IZelvantoFrm* self) {
    using I = IZelvantoFrm;
    return WindowTable(self, "IZelvantoFrm",
                       {
                           Method("ShowSettingsForm", Bind(self, &I::ShowSettingsForm)),
                           Method("ShowAboutForm", Bind(self, &I::ShowAboutForm)),
                           Getter("FormPointer", Bind(self, &I::Get_FormPointer)),
                           Method("ShowMetadataForm", Bind(self, &I::ShowMetadataForm)),
                           Method("ShowAddUserForm", Bind(self, &I::ShowAddUserForm)),
                           Method("ShowDeleteUserForm", Bind(self, &I::ShowDeleteUserForm)),
                           Method("ShowChangePasswordForm", Bind(self, &I::ShowChangePasswordForm)),
                           Method("ShowResetPasswordForm", Bind(self, &I::ShowResetPasswordForm)),
                           Method("ShowJobListTab", Bind(self, &I::ShowJobListTab)),
                       });
}

// Set_Repository is bound as put only, so Repository can be assigned through this table but not
// read back.
DispatchTable MakeMessagesFrmDispatchTable(IMessagesFrm* self) {
    using I = IMessagesFrm;
    return WindowTable(self, "IMessagesFrm",
                       {
                           Getter("FormPointer", Bind(self, &I::Get_FormPointer)),
                           Method("AddMessage", Bind(self, &I::AddMessage)),
                           Method("ClearMessages", Bind(self, &I::ClearMessages)),
                           Method("BeginUpdate", Bind(self, &I::BeginUpdate)),
                           Method("EndUpdate", Bind(self, &I::EndUpdate)),
                           Setter("Repository", Bind(self, &I::Set_Repository)),
                       });
}

DispatchTable MakeJobListFrmDispatchTable(IJobListFrm* self) {
    using I = IJobListFrm;
    return WindowTable(self, "IJobListFrm",
                       {
                           Getter("FormPointer", Bind(self, &I::Get_FormPointer)),
                           Method("RefreshList", Bind(self, &I::RefreshList)),
                           Method("ClearMessages", Bind(self, &I::ClearMessages)),
                           Method("BeginUpdate", Bind(self, &I::BeginUpdate)),
                           Method("EndUpdate", Bind(self, &I::EndUpdate)),
                           Setter("Repository", Bind(self, &I::Set_Repository)),
                       });
}

// IReportFrm has the fewest own members: the read-only FormPointer, the write-only Repository and
// the Navigate method.
DispatchTable MakeReportFrmDispatchTable(IReportFrm* self) {
    using I = IReportFrm;
    return WindowTable(self, "IReportFrm",
                       {
                           Getter("FormPointer", Bind(self, &I::Get_FormPointer)),
                           Setter("Repository", Bind(self, &I::Set_Repository)),
                           Method("Navigate", Bind(self, &I::Navigate)),
                       });
}

}  // namespace zelvanto
