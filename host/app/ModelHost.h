// The host's core, in EA's place: the repository, the model file open in it, and the
// add-ins with the calls EA makes at its moments: EA_Connect once the add-ins are loaded,
// EA_FileOpen after a model opened, EA_FileClose before it closes, EA_OnContextItemChanged
// for each new selection, the menu calls, and EA_Disconnect when the host ends. Failures
// are told through HostMessages; the host goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AddinMenu.h"
#include "HostMessages.h"
#include "LoadedAddin.h"
#include "model/Repository.h"

namespace modelhost {

class ModelHost {
  public:
    explicit ModelHost(HostMessages& messages);
    ~ModelHost();
    ModelHost(const ModelHost&) = delete;
    ModelHost& operator=(const ModelHost&) = delete;

    Repository& Repo() const { return *repository_; }
    HostMessages& Messages() const { return messages_; }

    // Loads every listed add-in and connects it; one that cannot be loaded is told as a
    // warning naming it and left out.
    void LoadAddins();
    std::vector<LoadedAddin*> Addins() const;

    // Opens the model file, closing the open one once the new one has opened; false, with
    // the reason told, when it cannot be opened (the open model then stays).
    bool OpenModel(const std::filesystem::path& file);
    void CloseModel();
    bool ModelOpen() const { return repository_->HasModel(); }
    const std::filesystem::path& ModelFile() const { return modelFile_; }

    // The selection is the context item; every add-in hears of it.
    void ContextItemChanged(com::ComPtr<com::IDispatch> item, ea::ObjectType type,
                            const std::string& guid);

    AddinMenu Menu(std::string_view location) const;
    // Clicks a menu item; false when the add-in failed (told as an error).
    bool Click(AddinMenu& menu, const MenuEntry& item);
    // Runs `call` on the add-in; a failure is told as an error. False when it failed.
    bool Guarded(LoadedAddin& addin, const std::function<void()>& call);

    // Ends the run: the model closes, the add-ins are disconnected, every window and tab
    // releases its control, the add-in objects are released and their libraries unloaded.
    void Shutdown();

  private:
    HostMessages& messages_;
    com::ComPtr<Repository> repository_;
    std::vector<std::unique_ptr<LoadedAddin>> addins_;
    std::filesystem::path modelFile_;
    bool shutDown_ = false;
};

}  // namespace modelhost
