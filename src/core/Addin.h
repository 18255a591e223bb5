// The add-in object that EA creates (class Addin64) and drives through IAddin.
#pragma once

#include "platform/com/TypeInfoDispatch.h"
#include "platform/ea/Interfaces.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

class TZelvantoFrm;

class TAddin : public platform::com::ComObject<IAddin> {
  public:
    TAddin();
    TAddin(const TAddin&) = delete;
    TAddin& operator=(const TAddin&) = delete;

    // Run by the class factory right after the object is made.
    void Initialize();

    // IDispatch, served from the type library.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, platform::com::LCID lcid, void** typeInfo) override;
    HRESULT GetIDsOfNames(const platform::com::IID& riid, const platform::com::OLECHAR** names,
                          std::uint32_t count, platform::com::LCID lcid,
                          platform::com::DISPID* ids) override;
    HRESULT Invoke(platform::com::DISPID id, const platform::com::IID& riid,
                   platform::com::LCID lcid, std::uint16_t flags, platform::com::DISPPARAMS* params,
                   platform::com::VARIANT* result, platform::com::EXCEPINFO* excepInfo,
                   std::uint32_t* argErr) override;

    // IAddin.
    HRESULT EA_Connect(IDualRepository* Repository, BSTR* Result) override;
    HRESULT EA_Disconnect() override;
    HRESULT EA_GetMenuItems(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                            VARIANT* Result) override;
    HRESULT EA_GetMenuState(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                            BSTR ItemName, VARIANT_BOOL* IsEnabled,
                            VARIANT_BOOL* IsChecked) override;
    HRESULT EA_MenuClick(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                         BSTR ItemName) override;
    HRESULT EA_ShowHelp(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                        BSTR ItemName) override;
    HRESULT EA_FileOpen(IDualRepository* Repository) override;
    HRESULT EA_FileClose(IDualRepository* Repository) override;
    HRESULT EA_OnContextItemChanged(IDualRepository* Repository, BSTR Guid,
                                    ObjectType ObjType) override;

  protected:
    // Destroy: empties the messages and job-list tabs, releases the three tab references
    // and removes this object's exception notifier.
    ~TAddin() override;

  private:
    void RegisterExceptionNotifier();
    void RemoveExceptionNotifier();

    platform::com::ComPtr<IZelvantoFrm> FZelvantoControl;
    TZelvantoFrm* FZelvantoForm = nullptr;  // not owned
    platform::com::ComPtr<IDualRepository> FRepository;
    platform::com::ComPtr<platform::ea::IDualPackage> FSelectedPackage;
    bool FZelvantoCalled = false;
    bool FCanJobStart = false;
    bool FFullyLoaded = false;
    bool FNotifierRegistered = false;

    platform::com::DispatchTable FDispatch;
};

// The unit's initialization and finalization, run by the library's start-up and shut-down.
void InitializeAddinUnit();
void FinalizeAddinUnit();

// Empties the messages and job-list tabs (BeginUpdate, ClearMessages, EndUpdate) and
// clears all three tab references; the report tab is released without being emptied.
// A tab that fails to empty is released all the same.
void ReleaseTabs();

}  // namespace zelvanto
