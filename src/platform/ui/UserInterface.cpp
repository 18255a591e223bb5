/*
 * Keeps the process's one installed user interface behind a mutex. It starts as a silent
 * implementation that shows nothing, answers each box with DefaultAnswer, cancels every dialog and
 * ignores the clipboard and cursor.
 */
#include "platform/ui/UserInterface.h"

#include <mutex>
#include <utility>

#include "platform/ui/ScriptedUserInterface.h"

namespace zelvanto::platform::ui {

namespace {

// Answers without showing anything: what a host without windows gets.
class TSilentUserInterface : public TUserInterface {
  public:
    TModalResult MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons buttons) override {
        return DefaultAnswer(buttons);
    }
    std::unique_ptr<TModalMessage> CreateModalMessage(const std::string&, TMsgDlgType,
                                                      TMsgDlgButtons) override {
        // Nothing presses this message, so ShowModal returns mrNone only once Close is called.
        return std::make_unique<TWaitingModalMessage>();
    }
    std::optional<std::string> OpenFile(const TFileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SaveFile(const TFileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> SelectFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void SetClipboardText(const std::string&) override {}
    void SetBusyCursor(bool) override {}
};

struct Installed {
    std::mutex lock;
    std::unique_ptr<TUserInterface> ui = std::make_unique<TSilentUserInterface>();
};

Installed& Current() {
    static Installed installed;
    return installed;
}

}  // namespace

TUserInterface& UI() {
    std::lock_guard guard(Current().lock);
    // The lock covers only reading the pointer. After a later SetUserInterface, the reference
    // names the replaced object, which lives only as long as the caller keeps the returned
    // pointer.
    return *Current().ui;
}

std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> ui) {
    std::lock_guard guard(Current().lock);
    // A null argument installs a silent one, so UI() never dereferences null.
    if (!ui) ui = std::make_unique<TSilentUserInterface>();
    return std::exchange(Current().ui, std::move(ui));
}

}  // namespace zelvanto::platform::ui
