// A user interface for tests: records every message and dialog, answers from a script.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ui/UserInterface.h"

namespace zelvanto::platform::ui {

struct TShownMessage {
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
};

class TScriptedUserInterface : public TUserInterface {
  public:
    // Answers for the next message boxes, in order; without one a box answers its first
    // button (OK before Cancel, Yes before No).
    void AnswerNext(TModalResult answer);
    // Answers for the next file/folder dialogs; nullopt means the user cancels.
    void ChooseNext(std::optional<std::string> path);
    // Called when a closable modal message is shown (the test may close it or answer).
    std::function<TModalResult(TModalMessage&)> onModalMessage;

    std::vector<TShownMessage> Messages() const;
    std::vector<std::string> MessageTexts() const;
    std::string Clipboard() const;
    int BusyDepth() const;  // nesting of busy cursors now shown (0 when restored)

    TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                            TMsgDlgButtons buttons) override;
    std::unique_ptr<TModalMessage> CreateModalMessage(const std::string& text, TMsgDlgType type,
                                                      TMsgDlgButtons buttons) override;
    std::optional<std::string> OpenFile(const TFileDialogOptions& options) override;
    std::optional<std::string> SaveFile(const TFileDialogOptions& options) override;
    std::optional<std::string> SelectFolder(const std::string& title,
                                            const std::string& initialDir) override;
    void SetClipboardText(const std::string& text) override;
    void SetBusyCursor(bool busy) override;

    std::vector<TFileDialogOptions> FileDialogs() const;

  private:
    void Record(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
    std::optional<std::string> NextChoice(const TFileDialogOptions& options);

    mutable std::mutex lock_;
    std::deque<TModalResult> answers_;
    std::deque<std::optional<std::string>> choices_;
    std::vector<TShownMessage> messages_;
    std::vector<TFileDialogOptions> fileDialogs_;
    std::string clipboard_;
    int busy_ = 0;
};

// The first button of a set, as a silent dialog answers it.
TModalResult DefaultAnswer(TMsgDlgButtons buttons);

// A closable modal message that waits on a condition variable until closed.
class TWaitingModalMessage : public TModalMessage {
  public:
    TModalResult ShowModal() override;
    void Close() override;
    // Presses a button from another thread (as the user would).
    void Press(TModalResult result);

  private:
    std::mutex lock_;
    std::condition_variable closed_;
    bool done_ = false;
    TModalResult result_ = mrNone;
};

}  // namespace zelvanto::platform::ui
