// The seam through which the add-in shows message boxes and common dialogs, sets the
// hourglass cursor and uses the clipboard. The windows install the Qt implementation;
// tests install a scripted one that answers and records.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zelvanto::platform::ui {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box, combined as flags.
enum TMsgDlgBtn : unsigned {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbClose = 1 << 7,
};
using TMsgDlgButtons = unsigned;

// The button that closed a dialog.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

// A modal message that the program may also close itself (the login wait): ShowModal
// returns when the user presses a button or when Close is called, from any thread,
// also before ShowModal has started.
class TModalMessage {
  public:
    virtual ~TModalMessage() = default;
    virtual TModalResult ShowModal() = 0;
    virtual void Close() = 0;
};

struct TFileDialogOptions {
    std::string title;
    std::string filter;  // "Description|*.ext|..." as the dialogs' filter text
    std::string initialDir;
    std::string fileName;
    std::string defaultExt;
};

class TUserInterface {
  public:
    virtual ~TUserInterface() = default;

    // A modal message box; answers the button pressed.
    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons) = 0;
    virtual std::unique_ptr<TModalMessage> CreateModalMessage(const std::string& text,
                                                              TMsgDlgType type,
                                                              TMsgDlgButtons buttons) = 0;
    // The chosen path, or nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(const TFileDialogOptions& options) = 0;
    virtual std::optional<std::string> SaveFile(const TFileDialogOptions& options) = 0;
    virtual std::optional<std::string> SelectFolder(const std::string& title,
                                                    const std::string& initialDir) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};

// The process's user interface (the class library's application object plays this part).
// Until one is installed, a silent one answers every box with its first button.
TUserInterface& UI();
// Installs `ui` and returns the one it replaces.
std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> ui);

// ShowMessage: an information box with OK.
inline void ShowMessage(const std::string& text) {
    UI().MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}
inline TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return UI().MessageDlg(text, type, buttons);
}

// Shows the hourglass cursor for its lifetime and restores the default cursor, also when
// the guarded work raises.
class THourglass {
  public:
    THourglass() { UI().SetBusyCursor(true); }
    ~THourglass() { UI().SetBusyCursor(false); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;
};

}  // namespace zelvanto::platform::ui
