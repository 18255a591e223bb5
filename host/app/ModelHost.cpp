/*
 * Owns the repository and the loaded add-ins, and calls the add-ins at each step of a model's
 * life. Every add-in call goes through Guarded, so a throwing add-in is reported through
 * HostMessages while the others are still called. LoadAddins creates and connects each listed
 * add-in. OpenModel closes any open model before it opens the new one and sends FileOpen. Shutdown
 * closes the model and disconnects the add-ins, then releases windows and tabs, then the add-in
 * objects.
 */
#include "ModelHost.h"

#include <unistd.h>

#include "platform/com/ClassCreation.h"

namespace modelhost {

namespace fs = std::filesystem;

namespace {

// The project file as the host needs it: there, an EA project, and writable (the add-in
// writes tagged values into it). Raises ModelError with what to do otherwise.
std::shared_ptr<ModelStore> OpenStore(const fs::path& file) {
    std::error_code ec;
    // With ec the checks do not throw; an existing path that is no regular file, such as a folder,
    // is refused, while a missing path goes on to ModelStore::Open.
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec))
        throw ModelError("\"" + file.string() + "\" is no file: choose an EA project file (.qea)");
    // access with W_OK checks write permission for this process.
    if (fs::is_regular_file(file, ec) && ::access(file.c_str(), W_OK) != 0)
        throw ModelError("The model file \"" + file.string() +
                         "\" cannot be written: make it writable or open a copy of it");
    return ModelStore::Open(file);
}

}  // namespace

ModelHost::ModelHost(HostMessages& messages)
    : messages_(messages), repository_(com::MakeCom<Repository>()) {
    // Controls the add-ins ask for are created by ProgID as IDispatch objects.
    repository_->SetControlFactory(
        [](const std::string& progId) { return com::CreateOleObject<com::IDispatch>(progId); });
}

ModelHost::~ModelHost() {
    Shutdown();
}

void ModelHost::LoadAddins() {
    std::vector<AddinEntry> listed;
    try {
        listed = ListedAddins();
    } catch (const std::exception& e) {
        // When the list cannot be read, no add-in loads; below, one that cannot be created is
        // skipped with a warning and the rest still load.
        messages_.Tell(Severity::Error, std::string(e.what()) + "; no add-in is loaded");
        return;
    }
    for (const AddinEntry& entry : listed) {
        std::unique_ptr<LoadedAddin> addin;
        try {
            addin = std::make_unique<LoadedAddin>(entry);
        } catch (const std::exception& e) {
            messages_.Tell(Severity::Warning,
                           std::string(e.what()) + "; the host goes on without it");
            continue;
        }
        // Kept even when Connect fails; Guarded only tells the error.
        LoadedAddin& loaded = *addins_.emplace_back(std::move(addin));
        Guarded(loaded, [&] { loaded.Connect(repository_.Get()); });
    }
}

std::vector<LoadedAddin*> ModelHost::Addins() const {
    std::vector<LoadedAddin*> addins;
    for (const auto& addin : addins_) addins.push_back(addin.get());
    return addins;
}

bool ModelHost::Guarded(LoadedAddin& addin, const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        messages_.Tell(Severity::Error, e.what());
    } catch (...) {
        messages_.Tell(Severity::Error, addin.Title() + " failed");
    }
    return false;
}

bool ModelHost::OpenModel(const fs::path& file) {
    std::shared_ptr<ModelStore> store;
    try {
        // The new file is opened before the old model is closed, so a file that cannot be opened
        // leaves the current model open.
        store = OpenStore(file);
    } catch (const std::exception& e) {
        messages_.Tell(Severity::Error, e.what());
        return false;
    }
    CloseModel();
    repository_->OpenModel(std::move(store));
    modelFile_ = file;
    for (LoadedAddin* addin : Addins())
        Guarded(*addin, [&] { addin->FileOpen(repository_.Get()); });
    return true;
}

void ModelHost::CloseModel() {
    if (!ModelOpen()) return;
    for (LoadedAddin* addin : Addins())
        Guarded(*addin, [&] { addin->FileClose(repository_.Get()); });
    repository_->CloseModel();
    modelFile_.clear();
}

void ModelHost::ContextItemChanged(com::ComPtr<com::IDispatch> item, ea::ObjectType type,
                                   const std::string& guid) {
    repository_->SetContextItem(std::move(item), type);
    for (LoadedAddin* addin : Addins())
        Guarded(*addin, [&] { addin->ContextItemChanged(repository_.Get(), guid, type); });
}

AddinMenu ModelHost::Menu(std::string_view location) const {
    return AddinMenu(Addins(), repository_.Get(), std::string(location));
}

bool ModelHost::Click(AddinMenu& menu, const MenuEntry& item) {
    return Guarded(*item.addin, [&] { menu.Click(item); });
}

void ModelHost::Shutdown() {
    // The flag makes a second call, such as the destructor's after an explicit Shutdown, do
    // nothing.
    if (shutDown_) return;
    shutDown_ = true;
    CloseModel();
    for (LoadedAddin* addin : Addins()) Guarded(*addin, [&] { addin->Disconnect(); });
    // Windows and tabs are released while the add-in objects are still held; the objects are
    // released only after this.
    repository_->ReleaseWindowsAndTabs();
    for (LoadedAddin* addin : Addins()) addin->Release();
    addins_.clear();
    // Comes last, after every add-in object was released and the list cleared.
    com::CoFreeUnusedLibraries();
}

}  // namespace modelhost
