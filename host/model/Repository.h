// EA's Repository: the model lookups over the open project file, the selection the host
// sets, and the add-in windows and tabs, kept as state and answered as EA answers. Like
// EA's, it outlives the model files opened and closed in it; without an open model the
// lookups find nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AutomationObject.h"
#include "ModelStore.h"

namespace modelhost {

struct HostWindow {
    std::string name;
    std::string progId;
    com::ComPtr<com::IDispatch> control;
    bool shown = false;  // by ShowAddinWindow, until the user closes it
};

struct HostTab {
    std::string name;
    std::string progId;
    com::ComPtr<com::IDispatch> control;
};

// Creates the control of a ProgID for an add-in window or tab; nil or a raise fails the call.
using ControlFactory = std::function<com::ComPtr<com::IDispatch>(const std::string& progId)>;

// What the host shows in answer to the add-in's calls; every member may be left as is.
class RepositoryListener {
  public:
    virtual ~RepositoryListener() = default;
    virtual void WindowAdded(const HostWindow&) {}
    virtual void WindowShown(const HostWindow&) {}
    virtual void TabAdded(const HostTab&) {}
    virtual void TabActivated(const HostTab&) {}
    // The add-in removed the tab; its control is released right after.
    virtual void TabRemoved(const std::string& /*name*/) {}
    // Every window and tab is about to be released (the host ends).
    virtual void ReleasingControls() {}
    virtual void ShownInProjectView(com::IDispatch* /*object*/, ea::ObjectType) {}
    virtual void ModelViewRefreshed(ea::LONG /*packageId*/) {}
};

// The object type a model object reports (otNone for nil or a foreign object).
ea::ObjectType ObjectTypeOfItem(com::IDispatch* item);

class Repository : public AutomationObject<ea::IDualRepository> {
  public:
    static com::ComPtr<Repository> Open(const std::filesystem::path& file);
    Repository() = default;  // no model open
    explicit Repository(std::shared_ptr<ModelStore> store);

    // ---- the host's side ----
    // The open model; raises when none is open.
    ModelStore& Store() const;
    // The open model, or nil.
    const std::shared_ptr<ModelStore>& StorePtr() const { return store_; }
    bool HasModel() const { return store_ != nullptr; }
    // The model the repository answers for from now on; the context item is cleared.
    void OpenModel(std::shared_ptr<ModelStore> store);
    // No model from now on. Model objects handed out keep their own model alive.
    void CloseModel();
    void SetControlFactory(ControlFactory factory) { factory_ = std::move(factory); }
    void SetListener(RepositoryListener* listener) { listener_ = listener; }  // borrowed
    void SetEAEdition(ea::EAEditionTypes edition) { edition_ = edition; }
    void SetContextItem(com::ComPtr<com::IDispatch> item, ea::ObjectType type);
    // Selects the package with that GUID as the context item; false when there is none.
    bool SelectPackage(const std::string& guid);
    bool DialogsSuppressed() const { return suppressDialogs_; }
    const std::vector<HostWindow>& Windows() const { return windows_; }
    const std::vector<HostTab>& Tabs() const { return tabs_; }
    const std::string& ActiveTab() const { return activeTab_; }
    // The user closed a tab in the host: its control is released.
    void CloseTab(const std::string& name);
    // The user closed an add-in window in the host: as in EA it is only hidden and keeps its
    // control, until ShowAddinWindow shows it again. False when there is no such window.
    bool HideWindow(const std::string& name);
    // Releases every window's and tab's control (the host ends), after telling the listener.
    void ReleaseWindowsAndTabs();
    const com::ComPtr<com::IDispatch>& ProjectViewSelection() const { return selection_; }
    int ModelViewRefreshCount() const { return modelViewRefreshes_; }

    // ---- the automation side ----
    com::HRESULT GetContextItem(com::IDispatch** Item, ea::ObjectType* type) override;
    com::HRESULT get_EAEdition(ea::EAEditionTypes* edition) override;
    com::HRESULT AddWindow(com::BSTR WindowName, com::BSTR ControlID,
                           com::IDispatch** control) override;
    com::HRESULT ShowAddinWindow(com::VARIANT WindowName, com::VARIANT_BOOL* shown) override;
    com::HRESULT IsTabOpen(com::BSTR TabName, ea::LONG* state) override;
    com::HRESULT ActivateTab(com::BSTR TabName) override;
    com::HRESULT AddTab(com::BSTR TabName, com::BSTR ControlID, com::IDispatch** control) override;
    com::HRESULT RemoveTab(com::BSTR TabName) override;
    com::HRESULT GetElementByGuid(com::BSTR Guid, ea::IDualElement** element) override;
    com::HRESULT GetPackageByGuid(com::BSTR Guid, ea::IDualPackage** package) override;
    com::HRESULT GetAttributeByGuid(com::BSTR Guid, ea::IDualAttribute** attribute) override;
    com::HRESULT GetMethodByGuid(com::BSTR Guid, ea::IDualMethod** method) override;
    com::HRESULT GetConnectorByGuid(com::BSTR Guid, ea::IDualConnector** connector) override;
    com::HRESULT GetDiagramByGuid(com::BSTR Guid, ea::IDualDiagram** diagram) override;
    com::HRESULT put_SuppressEADialogs(com::VARIANT_BOOL suppress) override;
    com::HRESULT GetProjectInterface(ea::IDualProject** project) override;
    com::HRESULT ShowInProjectView(com::IDispatch* Object) override;
    com::HRESULT GetElementSet(com::BSTR IDList, ea::LONG Options,
                               ea::IDualCollection** elements) override;
    com::HRESULT RefreshModelView(ea::LONG PackageID) override;

    // The same members in C++ terms, shared by both sides.
    com::ComPtr<com::IDispatch> DoAddWindow(const std::string& name, const std::string& progId);
    bool DoShowAddinWindow(const std::string& name);
    ea::LONG DoIsTabOpen(const std::string& name) const;
    void DoActivateTab(const std::string& name);
    com::ComPtr<com::IDispatch> DoAddTab(const std::string& name, const std::string& progId);
    void DoRemoveTab(const std::string& name);
    void DoShowInProjectView(com::IDispatch* object);
    com::ComPtr<ea::IDualCollection> DoGetElementSet(const std::string& idList, ea::LONG options);
    void DoRefreshModelView(ea::LONG packageId);

  protected:
    void AddMembers(com::DispatchTable& table) override;

  private:
    com::ComPtr<com::IDispatch> CreateControl(const std::string& progId);
    // The project interface of the open model; raises without one.
    com::ComPtr<ea::IDualProject> NewProject() const;
    // The model object of that GUID: nil without a model or without such an object.
    template <class Row, class I>
    com::ComPtr<I> Lookup(const Row* (ModelStore::*find)(std::string_view) const,
                          com::ComPtr<I> (*make)(const std::shared_ptr<ModelStore>&, const Row*),
                          const std::string& guid) const;
    HostTab* FindTab(const std::string& name);
    HostWindow* FindWindow(const std::string& name);
    void AddLookupMembers(com::DispatchTable& table);

    std::shared_ptr<ModelStore> store_;
    ControlFactory factory_;
    RepositoryListener* listener_ = nullptr;
    ea::EAEditionTypes edition_ = ea::piUltimate;
    com::ComPtr<com::IDispatch> contextItem_;
    ea::ObjectType contextType_ = ea::otNone;
    bool suppressDialogs_ = false;
    std::vector<HostWindow> windows_;
    std::vector<HostTab> tabs_;
    std::string activeTab_;
    com::ComPtr<com::IDispatch> selection_;
    int modelViewRefreshes_ = 0;
};

}  // namespace modelhost
