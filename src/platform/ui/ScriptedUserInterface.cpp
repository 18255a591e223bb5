/*
 * Implements the test double for the user interface. Every message box and file dialog is recorded
 * under one mutex and answered from the queues that AnswerNext and ChooseNext fill. When a queue
 * is empty, a box gets its first button and a dialog gets a cancel. A closable message blocks on a
 * condition variable until Press or Close sets its result, and only the first of them counts. The
 * scripted kind first hands itself to the test's callback, which may answer it at once or close it
 * later from another thread. The accessors return copies taken under the lock.
 */
#include "platform/ui/ScriptedUserInterface.h"

namespace zelvanto::platform::ui {

// The flags are tested in a fixed order, not by value: mbYes|mbNo gives mrYes, mbOK|mbCancel gives
// mrOk, mbNo|mbCancel gives mrNo, and an empty set gives mrNone.
TModalResult DefaultAnswer(TMsgDlgButtons buttons) {
    if (buttons & mbOK) return mrOk;
    if (buttons & mbYes) return mrYes;
    if (buttons & mbNo) return mrNo;
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbAbort) return mrAbort;
    if (buttons & mbRetry) return mrRetry;
    if (buttons & mbIgnore) return mrIgnore;
    if (buttons & mbClose) return mrClose;
    return mrNone;
}

void TScriptedUserInterface::AnswerNext(TModalResult answer) {
    std::lock_guard guard(lock_);
    answers_.push_back(answer);
}

void TScriptedUserInterface::ChooseNext(std::optional<std::string> path) {
    std::lock_guard guard(lock_);
    choices_.push_back(std::move(path));
}

// This takes no lock of its own, so callers must already hold lock_.
void TScriptedUserInterface::Record(const std::string& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons) {
    messages_.push_back({text, type, buttons});
}

TModalResult TScriptedUserInterface::MessageDlg(const std::string& text, TMsgDlgType type,
                                                TMsgDlgButtons buttons) {
    std::lock_guard guard(lock_);
    Record(text, type, buttons);
    if (answers_.empty()) return DefaultAnswer(buttons);
    const TModalResult answer = answers_.front();
    answers_.pop_front();
    return answer;
}

namespace {
// A closable message whose showing is handed to the test's callback.
class TScriptedModalMessage : public TWaitingModalMessage {
  public:
    explicit TScriptedModalMessage(std::function<TModalResult(TModalMessage&)> onShow)
        : onShow_(std::move(onShow)) {}
    TModalResult ShowModal() override {
        if (onShow_) {
            // The callback runs on the showing thread before the wait. Answering mrNone leaves the
            // message open for a Close or Press from elsewhere, and a Close made earlier makes
            // this Press a no-op.
            const TModalResult pressed = onShow_(*this);
            if (pressed != mrNone) Press(pressed);
        }
        return TWaitingModalMessage::ShowModal();
    }

  private:
    std::function<TModalResult(TModalMessage&)> onShow_;
};
}  // namespace

std::unique_ptr<TModalMessage> TScriptedUserInterface::CreateModalMessage(const std::string& text,
                                                                          TMsgDlgType type,
                                                                          TMsgDlgButtons buttons) {
    std::lock_guard guard(lock_);
    Record(text, type, buttons);
    // The callback is copied here, so changing onModalMessage later does not affect messages
    // already created.
    return std::make_unique<TScriptedModalMessage>(onModalMessage);
}

std::optional<std::string> TScriptedUserInterface::NextChoice(const TFileDialogOptions& options) {
    std::lock_guard guard(lock_);
    // The options are recorded even when no choice is queued, and an empty queue answers nullopt,
    // as a cancel would.
    fileDialogs_.push_back(options);
    if (choices_.empty()) return std::nullopt;
    auto choice = std::move(choices_.front());
    choices_.pop_front();
    return choice;
}

std::optional<std::string> TScriptedUserInterface::OpenFile(const TFileDialogOptions& options) {
    return NextChoice(options);
}
std::optional<std::string> TScriptedUserInterface::SaveFile(const TFileDialogOptions& options) {
    return NextChoice(options);
}
std::optional<std::string> TScriptedUserInterface::SelectFolder(const std::string& title,
                                                                const std::string& initialDir) {
    // Only the title and initial folder are filled, so a folder pick shows up in FileDialogs with
    // the filter, file name and extension empty.
    TFileDialogOptions options;
    options.title = title;
    options.initialDir = initialDir;
    return NextChoice(options);
}

void TScriptedUserInterface::SetClipboardText(const std::string& text) {
    std::lock_guard guard(lock_);
    clipboard_ = text;
}

void TScriptedUserInterface::SetBusyCursor(bool busy) {
    std::lock_guard guard(lock_);
    // There is no floor, so an unmatched idle call goes below 0, and a test can see that through
    // BusyDepth.
    busy_ += busy ? 1 : -1;
}

std::vector<TShownMessage> TScriptedUserInterface::Messages() const {
    std::lock_guard guard(lock_);
    return messages_;
}
std::vector<std::string> TScriptedUserInterface::MessageTexts() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> texts;
    for (const auto& m : messages_) texts.push_back(m.text);
    return texts;
}
std::string TScriptedUserInterface::Clipboard() const {
    std::lock_guard guard(lock_);
    return clipboard_;
}
int TScriptedUserInterface::BusyDepth() const {
    std::lock_guard guard(lock_);
    return busy_;
}
std::vector<TFileDialogOptions> TScriptedUserInterface::FileDialogs() const {
    std::lock_guard guard(lock_);
    return fileDialogs_;
}

TModalResult TWaitingModalMessage::ShowModal() {
    std::unique_lock guard(lock_);
    // The predicate covers a Press or Close made before the wait began, as well as spurious
    // wakeups.
    closed_.wait(guard, [this] { return done_; });
    return result_;
}

void TWaitingModalMessage::Close() {
    // Closing is a press of mrNone, which is what ShowModal then returns.
    Press(mrNone);
}

void TWaitingModalMessage::Press(TModalResult result) {
    {
        std::lock_guard guard(lock_);
        // Only the first Press or Close sets the result; later ones are ignored.
        if (done_) return;
        done_ = true;
        result_ = result;
    }
    // The notify comes after the lock is released, so the woken waiter does not block on it again.
    closed_.notify_all();
}

}  // namespace zelvanto::platform::ui
