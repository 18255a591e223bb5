/*
 * Implements the automation root that add-ins receive: it holds the open ModelStore, the context
 * item and selection, the add-in windows and tabs the host shows, and a few flags. Each operation
 * is one Do method, reached both from the dual-interface HRESULT wrappers and from the late-bound
 * dispatch table, so both paths behave alike. Changes to windows, tabs, selection and the model
 * view are reported afterwards to listener_ when one is set, and controls come from factory_ by
 * ProgID. Pointers to windows and tabs point into vectors and hold only until the next add or
 * close.
 */
#include "Repository.h"

#include <algorithm>
#include <charconv>

#include "Collection.h"
#include "ModelObjects.h"
#include "Project.h"
#include "platform/Text.h"

namespace modelhost {

using com::BstrToUtf8;
using com::ComPtr;
using zelvanto::platform::SameText;

namespace {

template <class I>
bool ReadType(com::IDispatch* item, ea::ObjectType& type) {
    ComPtr<I> typed = ComPtr<com::IDispatch>(item).As<I>();
    if (!typed) return false;
    return com::Succeeded(typed->get_ObjectType(&type));
}

// Splits a comma-separated id list and trims spaces at both ends of each part; empty parts are
// skipped, so " 12, 7,,3," gives 12, 7, 3. A part that is not wholly a decimal int, such as "1a"
// or a number beyond the int range, raises E_INVALIDARG.
std::vector<int> ParseIdList(const std::string& idList) {
    std::vector<int> ids;
    std::size_t pos = 0;
    // Running up to pos == size() lets the last part be read, whether or not a comma comes before
    // it; a comma at the very end leaves pos one past the size and ends the loop.
    while (pos <= idList.size()) {
        // find answers npos for the last part; min clamps it to the end of the text.
        const std::size_t comma = std::min(idList.find(',', pos), idList.size());
        std::string_view part(idList.data() + pos, comma - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) {
            int id = 0;
            const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
            if (ec != std::errc() || end != part.data() + part.size())
                throw com::OleException(com::E_INVALIDARG,
                                        "\"" + std::string(part) + "\" is not an element id");
            ids.push_back(id);
        }
        pos = comma + 1;
    }
    return ids;
}

}  // namespace

ea::ObjectType ObjectTypeOfItem(com::IDispatch* item) {
    ea::ObjectType type = ea::otNone;
    if (!item) return type;
    // The interfaces are tried in this order and the first that answers a type wins.
    const bool known =
        ReadType<ea::IDualElement>(item, type) || ReadType<ea::IDualPackage>(item, type) ||
        ReadType<ea::IDualAttribute>(item, type) || ReadType<ea::IDualMethod>(item, type) ||
        ReadType<ea::IDualConnector>(item, type) || ReadType<ea::IDualDiagram>(item, type) ||
        ReadType<ea::IDualTaggedValue>(item, type) || ReadType<ea::IDualCollection>(item, type);
    // type may have been written by a call that failed, so it is kept only when one call
    // succeeded.
    return known ? type : ea::otNone;
}

ComPtr<Repository> Repository::Open(const std::filesystem::path& file) {
    return com::MakeCom<Repository>(ModelStore::Open(file));
}

Repository::Repository(std::shared_ptr<ModelStore> store) : store_(std::move(store)) {}

ModelStore& Repository::Store() const {
    if (!store_) throw com::OleException(com::E_FAIL, "No model is open");
    return *store_;
}

// Context item and selection are cleared, so no object of the previous model stays reachable
// through them.
void Repository::OpenModel(std::shared_ptr<ModelStore> store) {
    store_ = std::move(store);
    SetContextItem(nullptr, ea::otNone);
    selection_.Reset();
}

void Repository::CloseModel() {
    // Afterwards Store() raises, while the GUID lookups answer nil.
    OpenModel(nullptr);
}

ComPtr<ea::IDualProject> Repository::NewProject() const {
    Store();  // raises without a model
    // The Project shares the store, so it keeps the model alive for as long as it is held.
    return ComPtr<ea::IDualProject>(com::MakeCom<Project>(store_));
}

// The row found, nil when the GUID matches nothing, goes to make unchanged; without a model the
// answer is nil rather than an error.
template <class Row, class I>
ComPtr<I> Repository::Lookup(const Row* (ModelStore::*find)(std::string_view) const,
                             ComPtr<I> (*make)(const std::shared_ptr<ModelStore>&, const Row*),
                             const std::string& guid) const {
    if (!store_) return nullptr;
    return make(store_, ((*store_).*find)(guid));
}

void Repository::SetContextItem(ComPtr<com::IDispatch> item, ea::ObjectType type) {
    contextItem_ = std::move(item);
    // A type is kept only with an item; a nil item always leaves otNone.
    contextType_ = contextItem_ ? type : ea::otNone;
}

bool Repository::SelectPackage(const std::string& guid) {
    auto package = Lookup(&ModelStore::PackageByGuid, &MakePackage, guid);
    // False when no model is open or make answered nil for the GUID.
    if (!package) return false;
    SetContextItem(ComPtr<com::IDispatch>(package), ea::otPackage);
    return true;
}

HostTab* Repository::FindTab(const std::string& name) {
    auto it = std::find_if(tabs_.begin(), tabs_.end(),
                           [&](const HostTab& t) { return SameText(t.name, name); });
    // The pointer is into tabs_ and holds only until tabs_ next grows or shrinks.
    return it == tabs_.end() ? nullptr : &*it;
}

HostWindow* Repository::FindWindow(const std::string& name) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const HostWindow& w) { return SameText(w.name, name); });
    return it == windows_.end() ? nullptr : &*it;
}

void Repository::CloseTab(const std::string& name) {
    // Every tab of that name goes; when it was active, the last remaining tab becomes active, or
    // none: with tabs A, B, C and B active, closing B makes C active. No TabActivated is sent for
    // it.
    std::erase_if(tabs_, [&](const HostTab& t) { return SameText(t.name, name); });
    if (SameText(activeTab_, name)) activeTab_ = tabs_.empty() ? std::string() : tabs_.back().name;
}

bool Repository::HideWindow(const std::string& name) {
    HostWindow* window = FindWindow(name);
    if (!window) return false;
    // Only the flag changes; the listener is not told and the control stays.
    window->shown = false;
    return true;
}

void Repository::ReleaseWindowsAndTabs() {
    // The listener hears first, while the windows and tabs are still in place.
    if (listener_) listener_->ReleasingControls();
    // Moved out first: a control's release may call back into the repository.
    std::vector<HostWindow> windows = std::move(windows_);
    std::vector<HostTab> tabs = std::move(tabs_);
    // Emptying the moved-from vectors makes their state certain; the local copies release the
    // controls on return, when the members are already empty.
    windows_.clear();
    tabs_.clear();
    activeTab_.clear();
}

ComPtr<com::IDispatch> Repository::CreateControl(const std::string& progId) {
    // A missing factory and a factory that answers nil both raise REGDB_E_CLASSNOTREG.
    if (!factory_)
        throw com::OleException(com::REGDB_E_CLASSNOTREG,
                                "No control can be created for \"" + progId + "\"");
    ComPtr<com::IDispatch> control = factory_(progId);
    if (!control)
        throw com::OleException(com::REGDB_E_CLASSNOTREG,
                                "The control \"" + progId + "\" could not be created");
    return control;
}

ComPtr<com::IDispatch> Repository::DoAddWindow(const std::string& name, const std::string& progId) {
    // The control is made before windows_ is touched, so a failed creation leaves the windows as
    // they were.
    ComPtr<com::IDispatch> control = CreateControl(progId);
    HostWindow* window = FindWindow(name);
    // A known name keeps its place and is overwritten, taking the spelling of the name as now
    // given; a new or replaced window starts hidden.
    if (!window) window = &windows_.emplace_back();
    // A replaced control goes only after the host has taken its widget out.
    const ComPtr<com::IDispatch> replaced = std::exchange(window->control, control);
    *window = HostWindow{name, progId, control, false};
    // replaced still holds the old control here, so that control is released only after
    // WindowAdded returns.
    if (listener_) listener_->WindowAdded(*window);
    return control;
}

bool Repository::DoShowAddinWindow(const std::string& name) {
    HostWindow* window = FindWindow(name);
    // False when no window has that name.
    if (!window) return false;
    window->shown = true;
    if (listener_) listener_->WindowShown(*window);
    return true;
}

ea::LONG Repository::DoIsTabOpen(const std::string& name) const {
    // 0: not open; 1: open; 2: open and the active tab.
    const bool open = std::any_of(tabs_.begin(), tabs_.end(),
                                  [&](const HostTab& t) { return SameText(t.name, name); });
    if (!open) return 0;
    return SameText(activeTab_, name) ? 2 : 1;
}

void Repository::DoActivateTab(const std::string& name) {
    HostTab* tab = FindTab(name);
    if (!tab) return;  // activating a tab that is not open changes nothing
    // The stored spelling of the name becomes active, not the spelling asked for.
    activeTab_ = tab->name;
    if (listener_) listener_->TabActivated(*tab);
}

ComPtr<com::IDispatch> Repository::DoAddTab(const std::string& name, const std::string& progId) {
    // As in DoAddWindow, creation comes first and the replaced control is held until TabAdded
    // returns.
    ComPtr<com::IDispatch> control = CreateControl(progId);
    HostTab* tab = FindTab(name);
    if (!tab) tab = &tabs_.emplace_back();
    const ComPtr<com::IDispatch> replaced = std::exchange(tab->control, control);
    *tab = HostTab{name, progId, control};
    // The added or replaced tab always becomes the active one.
    activeTab_ = name;
    if (listener_) listener_->TabAdded(*tab);
    return control;
}

void Repository::DoRemoveTab(const std::string& name) {
    HostTab* tab = FindTab(name);
    if (!tab) return;
    // The control lives until the host has taken the tab's widget out.
    const ComPtr<com::IDispatch> control = tab->control;
    // CloseTab may make another tab active without a TabActivated being sent.
    CloseTab(name);
    if (listener_) listener_->TabRemoved(name);
}

void Repository::DoShowInProjectView(com::IDispatch* object) {
    if (!object) throw com::OleException(com::E_INVALIDARG, "No model object to show");
    // An object that offers none of the known interfaces is still kept, with otNone as its type.
    const ea::ObjectType type = ObjectTypeOfItem(object);
    // The same object becomes both the selection and the context item.
    selection_ = ComPtr<com::IDispatch>(object);
    SetContextItem(selection_, type);
    if (listener_) listener_->ShownInProjectView(object, type);
}

ComPtr<ea::IDualCollection> Repository::DoGetElementSet(const std::string& idList,
                                                        ea::LONG options) {
    // Other options read IDList as an SQL query, which the host does not run.
    if (options != 0)
        throw com::OleException(com::E_INVALIDARG,
                                "GetElementSet supports only a list of element ids");
    Store();  // raises without a model
    // An empty list answers MakeElementSet for the store, not an empty collection.
    if (idList.empty()) return MakeElementSet(store_);
    std::vector<CollectionItem> items;
    // Ids with no element are skipped without error; a repeated id gives a repeated item, so "3,3"
    // answers element 3 twice.
    for (int id : ParseIdList(idList))
        if (const ObjectRow* row = store_->ObjectById(id))
            items.push_back({row->name, ComPtr<com::IDispatch>(MakeElement(store_, row))});
    // The items are copied into the collection's lambda, which answers the same list on every call
    // and ignores its flag.
    return ComPtr<ea::IDualCollection>(com::MakeCom<Collection>([items](bool) { return items; }));
}

void Repository::DoRefreshModelView(ea::LONG packageId) {
    // The count rises on every call, whatever the package id.
    ++modelViewRefreshes_;
    if (listener_) listener_->ModelViewRefreshed(packageId);
}

// ---- dual interface --------------------------------------------------------------------

com::HRESULT Repository::GetContextItem(com::IDispatch** Item, ea::ObjectType* type) {
    return com::Safecall([&] {
        RequireOut(Item);
        // Both out pointers are checked before either is written.
        RequireOut(type);
        *Item = ComPtr<com::IDispatch>(contextItem_).Detach();
        *type = contextType_;
    });
}
com::HRESULT Repository::get_EAEdition(ea::EAEditionTypes* edition) {
    return ReturnValue(edition, [&] { return edition_; });
}
com::HRESULT Repository::AddWindow(com::BSTR WindowName, com::BSTR ControlID,
                                   com::IDispatch** control) {
    return ReturnObject(control,
                        [&] { return DoAddWindow(BstrToUtf8(WindowName), BstrToUtf8(ControlID)); });
}
com::HRESULT Repository::ShowAddinWindow(com::VARIANT WindowName, com::VARIANT_BOOL* shown) {
    return ReturnValue(shown, [&] {
        return DoShowAddinWindow(com::Variant(WindowName).ToString()) ? com::VARIANT_TRUE
                                                                      : com::VARIANT_FALSE;
    });
}
com::HRESULT Repository::IsTabOpen(com::BSTR TabName, ea::LONG* state) {
    return ReturnValue(state, [&] { return DoIsTabOpen(BstrToUtf8(TabName)); });
}
com::HRESULT Repository::ActivateTab(com::BSTR TabName) {
    return com::Safecall([&] { DoActivateTab(BstrToUtf8(TabName)); });
}
com::HRESULT Repository::AddTab(com::BSTR TabName, com::BSTR ControlID, com::IDispatch** control) {
    return ReturnObject(control,
                        [&] { return DoAddTab(BstrToUtf8(TabName), BstrToUtf8(ControlID)); });
}
com::HRESULT Repository::RemoveTab(com::BSTR TabName) {
    return com::Safecall([&] { DoRemoveTab(BstrToUtf8(TabName)); });
}
com::HRESULT Repository::GetElementByGuid(com::BSTR Guid, ea::IDualElement** element) {
    return ReturnObject(
        element, [&] { return Lookup(&ModelStore::ObjectByGuid, &MakeElement, BstrToUtf8(Guid)); });
}
com::HRESULT Repository::GetPackageByGuid(com::BSTR Guid, ea::IDualPackage** package) {
    return ReturnObject(package, [&] {
        return Lookup(&ModelStore::PackageByGuid, &MakePackage, BstrToUtf8(Guid));
    });
}
com::HRESULT Repository::GetAttributeByGuid(com::BSTR Guid, ea::IDualAttribute** attribute) {
    return ReturnObject(attribute, [&] {
        return Lookup(&ModelStore::AttributeByGuid, &MakeAttribute, BstrToUtf8(Guid));
    });
}
com::HRESULT Repository::GetMethodByGuid(com::BSTR Guid, ea::IDualMethod** method) {
    return ReturnObject(method, [&] {
        return Lookup(&ModelStore::OperationByGuid, &MakeMethod, BstrToUtf8(Guid));
    });
}
com::HRESULT Repository::GetConnectorByGuid(com::BSTR Guid, ea::IDualConnector** connector) {
    return ReturnObject(connector, [&] {
        return Lookup(&ModelStore::ConnectorByGuid, &MakeConnector, BstrToUtf8(Guid));
    });
}
com::HRESULT Repository::GetDiagramByGuid(com::BSTR Guid, ea::IDualDiagram** diagram) {
    return ReturnObject(diagram, [&] {
        return Lookup(&ModelStore::DiagramByGuid, &MakeDiagram, BstrToUtf8(Guid));
    });
}
com::HRESULT Repository::put_SuppressEADialogs(com::VARIANT_BOOL suppress) {
    // Any value but VARIANT_FALSE turns suppression on.
    return com::Safecall([&] { suppressDialogs_ = suppress != com::VARIANT_FALSE; });
}
com::HRESULT Repository::GetProjectInterface(ea::IDualProject** project) {
    return ReturnObject(project, [&] { return NewProject(); });
}
com::HRESULT Repository::ShowInProjectView(com::IDispatch* Object) {
    return com::Safecall([&] { DoShowInProjectView(Object); });
}
com::HRESULT Repository::GetElementSet(com::BSTR IDList, ea::LONG Options,
                                       ea::IDualCollection** elements) {
    return ReturnObject(elements, [&] { return DoGetElementSet(BstrToUtf8(IDList), Options); });
}
com::HRESULT Repository::RefreshModelView(ea::LONG PackageID) {
    return com::Safecall([&] { DoRefreshModelView(PackageID); });
}

// ---- late-bound ------------------------------------------------------------------------

void Repository::AddLookupMembers(com::DispatchTable& table) {
    using com::DispArgs;
    using com::DispMember;
    using com::Variant;
    // Builds one dispatch handler per lookup, binding the ModelStore find member and the make
    // function; the GUID is the first argument.
    auto lookup = [this](auto find, auto make) {
        return [this, find, make](const DispArgs& args) {
            auto object = Lookup(find, make, args.Value(0).ToString());
            return Variant::FromDispatch(object.Get());
        };
    };
    // Dispatch ids 20 to 25 lie apart from the 1 to 13 used in AddMembers.
    table.Add(DispMember::Method(u"GetElementByGuid", 20,
                                 lookup(&ModelStore::ObjectByGuid, &MakeElement)));
    table.Add(DispMember::Method(u"GetPackageByGuid", 21,
                                 lookup(&ModelStore::PackageByGuid, &MakePackage)));
    table.Add(DispMember::Method(u"GetAttributeByGuid", 22,
                                 lookup(&ModelStore::AttributeByGuid, &MakeAttribute)));
    table.Add(DispMember::Method(u"GetMethodByGuid", 23,
                                 lookup(&ModelStore::OperationByGuid, &MakeMethod)));
    table.Add(DispMember::Method(u"GetConnectorByGuid", 24,
                                 lookup(&ModelStore::ConnectorByGuid, &MakeConnector)));
    table.Add(DispMember::Method(u"GetDiagramByGuid", 25,
                                 lookup(&ModelStore::DiagramByGuid, &MakeDiagram)));
}

void Repository::AddMembers(com::DispatchTable& table) {
    using com::DispArgs;
    using com::DispMember;
    using com::Variant;
    table.Add(DispMember::Method(u"GetContextItem", 1, [this](const DispArgs& args) {
        com::VARIANT& out = args.Raw(0);
        // A caller that passed a reference to a dispatch gets the object it held released and a
        // new reference stored in its place; any other first argument is set through SetRef.
        if (out.vt == (com::VT_BYREF | com::VT_DISPATCH)) {
            if (*out.ppdispVal) (*out.ppdispVal)->Release();
            *out.ppdispVal = ComPtr<com::IDispatch>(contextItem_).Detach();
        } else {
            args.SetRef(0, Variant::FromDispatch(contextItem_.Get()));
        }
        // Late-bound callers get the type as the result, where the dual method writes it to a
        // second out parameter.
        return Variant::FromI4(contextType_);
    }));
    table.Add(IntMember(u"EAEdition", 2, [this] { return edition_; }));
    table.Add(DispMember::Method(u"AddWindow", 3, [this](const DispArgs& args) {
        return Variant::FromDispatch(
            DoAddWindow(args.Value(0).ToString(), args.Value(1).ToString()).Get());
    }));
    table.Add(DispMember::Method(u"ShowAddinWindow", 4, [this](const DispArgs& args) {
        return Variant::FromBool(DoShowAddinWindow(args.Value(0).ToString()));
    }));
    table.Add(DispMember::Method(u"IsTabOpen", 5, [this](const DispArgs& args) {
        return Variant::FromI4(DoIsTabOpen(args.Value(0).ToString()));
    }));
    table.Add(DispMember::Method(u"ActivateTab", 6, [this](const DispArgs& args) {
        DoActivateTab(args.Value(0).ToString());
        return Variant();
    }));
    table.Add(DispMember::Method(u"AddTab", 7, [this](const DispArgs& args) {
        return Variant::FromDispatch(
            DoAddTab(args.Value(0).ToString(), args.Value(1).ToString()).Get());
    }));
    table.Add(DispMember::Method(u"RemoveTab", 8, [this](const DispArgs& args) {
        DoRemoveTab(args.Value(0).ToString());
        return Variant();
    }));
    table.Add(DispMember::Property(
        u"SuppressEADialogs", 9,
        [this](const DispArgs&) { return Variant::FromBool(suppressDialogs_); },
        [this](const DispArgs&, const Variant& v) { suppressDialogs_ = v.ToBool(); }));
    table.Add(DispMember::Method(u"GetProjectInterface", 10, [this](const DispArgs&) {
        return Variant::FromDispatch(NewProject().Get());
    }));
    table.Add(DispMember::Method(u"ShowInProjectView", 11, [this](const DispArgs& args) {
        DoShowInProjectView(args.Value(0).ToDispatch().Get());
        return Variant();
    }));
    table.Add(DispMember::Method(u"GetElementSet", 12, [this](const DispArgs& args) {
        // Without a second argument the options are 0, the id-list form.
        const ea::LONG options = args.Count() > 1 ? args.Value(1).ToInt() : 0;
        return Variant::FromDispatch(DoGetElementSet(args.Value(0).ToString(), options).Get());
    }));
    table.Add(DispMember::Method(u"RefreshModelView", 13, [this](const DispArgs& args) {
        // Without an argument the package id passed on is 0.
        DoRefreshModelView(args.Count() > 0 ? args.Value(0).ToInt() : 0);
        return Variant();
    }));
    AddLookupMembers(table);
}

}  // namespace modelhost
