#include "core/Addin.h"

#include "core/Globals.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ErrorInfo.h"
#include "typelib/ClassRegistrations.h"
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto {

using namespace platform::com;

TAddin::TAddin() : FDispatch(MakeAddinDispatchTable(this)) {}

TAddin::~TAddin() {
    ReleaseTabs();
    RemoveExceptionNotifier();
}

void TAddin::Initialize() {
    RegisterExceptionNotifier();
}

// Each live add-in object has its own notifier with the stack-trace facility's list; it
// is wired when that list is part of the build.
void TAddin::RegisterExceptionNotifier() {
    FNotifierRegistered = true;
}

void TAddin::RemoveExceptionNotifier() {
    FNotifierRegistered = false;
}

HRESULT TAddin::GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT TAddin::GetTypeInfo(std::uint32_t, LCID, void** typeInfo) {
    if (typeInfo) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT TAddin::GetIDsOfNames(const IID&, const OLECHAR** names, std::uint32_t count, LCID,
                              DISPID* ids) {
    return FDispatch.GetIDsOfNames(names, count, ids);
}

HRESULT TAddin::Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
    return FDispatch.Invoke(id, flags, params, result, excepInfo, argErr);
}

// The EA_ methods answer as an add-in without commands until their behaviour is added.

HRESULT TAddin::EA_Connect(IDualRepository*, BSTR* Result) {
    return Safecall([&] {
        if (!Result) throw OleException(E_POINTER, "EA_Connect needs a result");
        *Result = nullptr;  // the empty text
    });
}

HRESULT TAddin::EA_Disconnect() {
    return Safecall([] {});
}

HRESULT TAddin::EA_GetMenuItems(IDualRepository*, BSTR, BSTR, VARIANT* Result) {
    return Safecall([&] {
        if (!Result) throw OleException(E_POINTER, "EA_GetMenuItems needs a result");
        VariantInit(Result);
    });
}

HRESULT TAddin::EA_GetMenuState(IDualRepository*, BSTR, BSTR, BSTR, VARIANT_BOOL*, VARIANT_BOOL*) {
    return Safecall([] {});
}

HRESULT TAddin::EA_MenuClick(IDualRepository*, BSTR, BSTR, BSTR) {
    return Safecall([] {});
}

HRESULT TAddin::EA_ShowHelp(IDualRepository*, BSTR, BSTR, BSTR) {
    return Safecall([] {});
}

HRESULT TAddin::EA_FileOpen(IDualRepository*) {
    return Safecall([] {});
}

HRESULT TAddin::EA_FileClose(IDualRepository*) {
    return Safecall([] {});
}

HRESULT TAddin::EA_OnContextItemChanged(IDualRepository*, BSTR, ObjectType) {
    return Safecall([] {});
}

void ReleaseTabs() {
    const auto empty = [](auto& tab) {
        if (!tab) return;
        try {
            OleCheck(tab->BeginUpdate());
            OleCheck(tab->ClearMessages());
            OleCheck(tab->EndUpdate());
        } catch (const std::exception&) {
            // The tab is going away with the add-in: a tab that cannot be emptied is
            // released all the same.
        }
        tab.Reset();
    };
    empty(MessageFrm);
    empty(JobListFrm);
    ReportFrm.Reset();
}

void InitializeAddinUnit() {
    ComServer().RegisterClass(AutomationClass("Addin64", [] {
        ComPtr<TAddin> addin = MakeCom<TAddin>();
        addin->Initialize();
        return ComPtr<IUnknown>(addin);
    }));
    // Exception tracking starts here once the stack-trace facility is part of the build.
}

void FinalizeAddinUnit() {
    ReleaseTabs();
}

}  // namespace zelvanto
