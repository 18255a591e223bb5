/*
 * Wraps one add-in object, created by ProgID and reached only through IDispatch by member name.
 * Every EA_ call goes through Call, which asks Has first and skips a member the add-in lacks. Has
 * caches its answer per name. Call also rethrows a failure with the add-in's title and the member.
 * Results come back in the returned Variant, or for menu state in by-reference booleans. After
 * Release, every call returns an empty Variant.
 */
#include "LoadedAddin.h"

#include "platform/com/ClassCreation.h"

namespace modelhost {

namespace {

// Each EA_ call that takes the repository passes it as a dispatch Variant built here.
com::Variant RepositoryArgument(ea::IDualRepository* repository) {
    return com::Variant::FromDispatch(repository);
}

}  // namespace

LoadedAddin::LoadedAddin(AddinEntry entry) : entry_(std::move(entry)) {
    try {
        object_ = com::CreateOleObject<com::IDispatch>(entry_.progId);
    } catch (const com::OleException& e) {
        // Keeps the error code but names the add-in, so the host's warning says which one failed
        // to load.
        throw com::OleException(e.Code(), Title() + " could not be loaded: " + e.Message());
    }
}

LoadedAddin::~LoadedAddin() = default;

std::string LoadedAddin::Title() const {
    return "the add-in " + entry_.name + " (" + entry_.progId + ")";
}

bool LoadedAddin::Has(const char* member) {
    // A cached answer, true or false, saves asking the object again; only the first lookup of a
    // name goes through GetDispId.
    auto known = members_.find(member);
    if (known != members_.end()) return known->second;
    bool has = false;
    try {
        com::GetDispId(object_.Get(), member);
        has = true;
    } catch (const com::OleException&) {
    }
    members_.emplace(member, has);
    return has;
}

com::Variant LoadedAddin::Call(const char* member, std::vector<com::Variant> args) {
    // For a released object or a missing member nothing is called, and the empty Variant tells
    // callers there is no result.
    if (!object_ || !Has(member)) return {};
    try {
        return com::CallMethod(object_.Get(), member, std::move(args));
    } catch (const com::OleException& e) {
        throw com::OleException(e.Code(), Title() + " failed in " + member + ": " + e.Message());
    }
}

void LoadedAddin::Connect(ea::IDualRepository* repository) {
    Call("EA_Connect", {RepositoryArgument(repository)});
}

void LoadedAddin::Disconnect() {
    Call("EA_Disconnect", {});
}

void LoadedAddin::FileOpen(ea::IDualRepository* repository) {
    Call("EA_FileOpen", {RepositoryArgument(repository)});
}

void LoadedAddin::FileClose(ea::IDualRepository* repository) {
    Call("EA_FileClose", {RepositoryArgument(repository)});
}

void LoadedAddin::ContextItemChanged(ea::IDualRepository* repository, const std::string& guid,
                                     ea::ObjectType type) {
    Call("EA_OnContextItemChanged", {RepositoryArgument(repository), com::Variant::FromString(guid),
                                     com::Variant::FromI4(type)});
}

std::vector<std::string> LoadedAddin::MenuItems(ea::IDualRepository* repository,
                                                const std::string& location,
                                                const std::string& menuName) {
    const com::Variant items =
        Call("EA_GetMenuItems", {RepositoryArgument(repository), com::Variant::FromString(location),
                                 com::Variant::FromString(menuName)});
    // One text, an array of texts, or nothing.
    if (items.Type() == com::VT_EMPTY || items.Type() == com::VT_NULL) return {};
    if (items.Type() == com::VT_BSTR) {
        std::string text = items.ToString();
        if (text.empty()) return {};
        return {std::move(text)};
    }
    return items.ToStrings();
}

MenuState LoadedAddin::GetMenuState(ea::IDualRepository* repository, const std::string& location,
                                    const std::string& menuName, const std::string& itemName) {
    // These defaults (enabled, unchecked) remain when the add-in lacks EA_GetMenuState or leaves
    // the two by-reference flags alone.
    com::VARIANT_BOOL enabled = com::VARIANT_TRUE, checked = com::VARIANT_FALSE;
    Call("EA_GetMenuState", {RepositoryArgument(repository), com::Variant::FromString(location),
                             com::Variant::FromString(menuName), com::Variant::FromString(itemName),
                             com::Variant::RefBool(&enabled), com::Variant::RefBool(&checked)});
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    return {enabled != com::VARIANT_FALSE, checked != com::VARIANT_FALSE};
}

void LoadedAddin::MenuClick(ea::IDualRepository* repository, const std::string& location,
                            const std::string& menuName, const std::string& itemName) {
    Call("EA_MenuClick", {RepositoryArgument(repository), com::Variant::FromString(location),
                          com::Variant::FromString(menuName), com::Variant::FromString(itemName)});
}

void LoadedAddin::Release() {
    object_.Reset();
}

}  // namespace modelhost
