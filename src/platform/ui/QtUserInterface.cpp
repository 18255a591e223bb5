#include "platform/ui/QtUserInterface.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zelvanto::platform::ui {

namespace {

QApplication& Application() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        throw EUserInterfaceError(
            "The add-in's windows cannot be shown: the host runs no Qt widget application");
    return *application;
}

bool OnApplicationThread(const QApplication& application) {
    return QThread::currentThread() == application.thread();
}

// Calls handed to the application's thread. They wait in a queue of our own, under our own
// lock, and the event that Qt posts carries nothing but the request to run the queue: so the
// hand-over of each call's data is one that the thread checkers see.
struct TPendingCalls {
    std::mutex lock;
    std::deque<std::function<void()>> calls;
};

TPendingCalls& PendingCalls() {
    static TPendingCalls pending;
    return pending;
}

void RunPendingCalls() {
    TPendingCalls& pending = PendingCalls();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(pending.lock);
            if (pending.calls.empty()) return;
            call = std::move(pending.calls.front());
            pending.calls.pop_front();
        }
        call();
    }
}

// Queues `call` to run on the application's thread without waiting for it.
void PostToUiThread(QCoreApplication& application, std::function<void()> call) {
    {
        std::lock_guard guard(PendingCalls().lock);
        PendingCalls().calls.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(
        &application, [] { RunPendingCalls(); }, Qt::QueuedConnection);
}

// Runs `work` on the application's thread and answers its result; from another thread the
// call waits until the application's thread has run it (and raises what it raised). The
// application's thread must be running its event loop then.
template <class Work>
auto OnUiThread(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    QApplication& application = Application();
    if (OnApplicationThread(application)) return work();
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<Stored> result;
    std::exception_ptr error;
    PostToUiThread(application, [&] {
        std::optional<Stored> answer;
        std::exception_ptr raised;
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                answer.emplace(true);
            } else {
                answer.emplace(work());
            }
        } catch (...) {
            raised = std::current_exception();
        }
        std::lock_guard guard(lock);
        result = std::move(answer);
        error = raised;
        done = true;
        finished.notify_all();
    });
    std::unique_lock guard(lock);
    finished.wait(guard, [&] { return done; });
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

struct TButtonMapping {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
};

// In the order in which the Windows class library's message dialogs list them.
constexpr TButtonMapping ButtonMappings[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbClose, QMessageBox::Close, mrClose},
};

QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn button) {
    for (const auto& mapping : ButtonMappings)
        if (mapping.button == button) return mapping.standard;
    return QMessageBox::NoButton;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
        case TMsgDlgType::mtWarning:
            return QMessageBox::Warning;
        case TMsgDlgType::mtError:
            return QMessageBox::Critical;
        case TMsgDlgType::mtInformation:
            return QMessageBox::Information;
        case TMsgDlgType::mtConfirmation:
            return QMessageBox::Question;
        case TMsgDlgType::mtCustom:
            break;
    }
    return QMessageBox::NoIcon;
}

// The first of `candidates` that is among `buttons`, else `fallback`.
TMsgDlgBtn FirstPresent(TMsgDlgButtons buttons, std::initializer_list<TMsgDlgBtn> candidates,
                        TMsgDlgBtn fallback) {
    for (TMsgDlgBtn candidate : candidates)
        if (buttons & candidate) return candidate;
    return fallback;
}

// The folder a picker opens in: the asked one when it exists here, else the user's home
// folder, as the platform's own dialogs fall back (never the program's current folder).
void SetStartFolder(QFileDialog& dialog, const std::string& initialDir) {
    const QString asked = FromUtf8(initialDir);
    dialog.setDirectory(!asked.isEmpty() && QFileInfo(asked).isDir() ? asked : QDir::homePath());
}

void SetUpFileDialog(QFileDialog& dialog, const TFileDialogOptions& options) {
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!options.title.empty()) dialog.setWindowTitle(FromUtf8(options.title));
    const QStringList filters = NameFiltersFromDialogFilter(options.filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    SetStartFolder(dialog, options.initialDir);
    if (!options.fileName.empty()) dialog.selectFile(FromUtf8(options.fileName));
    QString suffix = FromUtf8(options.defaultExt);
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
}

bool IsShownMainWindow(const QWidget* widget) {
    return qobject_cast<const QMainWindow*>(widget) && widget->isWindow() && widget->isVisible();
}

// A dialog owned by the host's main window when there is one, so that it is placed over
// that window and belongs to it; without one it has no owner. Should the window go while the
// dialog runs, it takes the dialog with it: the dialog is held through a guard.
template <class TDialog>
class TOwnedDialog {
  public:
    TOwnedDialog() : FDialog(new TDialog(ApplicationMainHandle())) {}
    ~TOwnedDialog() { delete FDialog.data(); }
    TOwnedDialog(const TOwnedDialog&) = delete;
    TOwnedDialog& operator=(const TOwnedDialog&) = delete;

    // Nil once the owner took the dialog with it.
    TDialog* Get() const { return FDialog.data(); }
    TDialog* operator->() const { return FDialog.data(); }
    TDialog& operator*() const { return *FDialog; }

  private:
    QPointer<TDialog> FDialog;
};

std::optional<std::string> RunFileDialog(TOwnedDialog<QFileDialog>& dialog) {
    if (dialog->exec() != QDialog::Accepted || !dialog.Get()) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return ToUtf8(files.front());
}

// A modal message box that the program may close from any thread. The box itself exists
// only on the application's thread while ShowModal runs; Close marks the message closed and
// queues the closing of a shown box onto that thread.
class TQtModalMessage : public TModalMessage {
  public:
    TQtModalMessage(std::string text, TMsgDlgType type, TMsgDlgButtons buttons)
        : FText(std::move(text)),
          FType(type),
          FButtons(buttons),
          FState(std::make_shared<TState>()) {}

    TModalResult ShowModal() override {
        return OnUiThread([this] { return ShowOnUiThread(); });
    }

    void Close() override {
        {
            std::lock_guard guard(FState->lock);
            if (FState->closed) return;
            FState->closed = true;
            FState->closedByProgram = true;
        }
        auto* application = QCoreApplication::instance();
        if (!application) return;
        // The state outlives this object while the queued call waits.
        PostToUiThread(*application, [state = FState] { CloseShownBox(*state); });
    }

  private:
    struct TState {
        std::mutex lock;
        bool closed = false;
        bool closedByProgram = false;
        QPointer<QMessageBox> box;  // set while the box is shown (on the application's thread)
    };

    static void CloseShownBox(TState& state) {
        QPointer<QMessageBox> box;
        {
            std::lock_guard guard(state.lock);
            box = state.box;
        }
        // On the application's thread the box cannot end before this call returns.
        if (box) box->done(QDialog::Rejected);
    }

    TModalResult ShowOnUiThread() {
        TOwnedDialog<QMessageBox> box;
        SetUpMessageBox(*box, FText, FType, FButtons);
        {
            std::lock_guard guard(FState->lock);
            if (FState->closed) return mrNone;
            FState->box = box.Get();
        }
        box->exec();
        std::lock_guard guard(FState->lock);
        FState->box = nullptr;
        FState->closed = true;
        // A button the user pressed counts even when Close came right after it.
        if (box.Get() && box->clickedButton()) return ModalResultOf(*box);
        return FState->closedByProgram ? mrNone : mrCancel;
    }

    std::string FText;
    TMsgDlgType FType;
    TMsgDlgButtons FButtons;
    std::shared_ptr<TState> FState;
};

}  // namespace

QWidget* ApplicationMainHandle() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    // The main window that the active window belongs to (itself, or a floating dock of it) ...
    for (QWidget* window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (IsShownMainWindow(window)) return window;
    // ... else the host's main window while one of the add-in's own windows is active.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (IsShownMainWindow(window)) return window;
    return nullptr;
}

QString MessageBoxCaption() {
    return QGuiApplication::applicationDisplayName();
}

void SetUpMessageBox(QMessageBox& box, const std::string& text, TMsgDlgType type,
                     TMsgDlgButtons buttons) {
    box.setWindowTitle(MessageBoxCaption());
    box.setText(FromUtf8(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconOf(type));
    QMessageBox::StandardButtons standard;
    for (const auto& mapping : ButtonMappings)
        if (buttons & mapping.button) standard |= mapping.standard;
    if (standard == QMessageBox::NoButton) standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    const TMsgDlgBtn defaultButton = FirstPresent(buttons, {mbOK, mbYes}, mbRetry);
    if (QAbstractButton* button = box.button(StandardButtonOf(defaultButton)))
        box.setDefaultButton(static_cast<QPushButton*>(button));
    const TMsgDlgBtn escapeButton = FirstPresent(buttons, {mbCancel, mbNo}, mbOK);
    if (QAbstractButton* button = box.button(StandardButtonOf(escapeButton)))
        box.setEscapeButton(button);
}

TModalResult ModalResultOf(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) return mrCancel;
    const QMessageBox::StandardButton standard = box.standardButton(clicked);
    for (const auto& mapping : ButtonMappings)
        if (mapping.standard == standard) return mapping.result;
    return mrCancel;
}

QStringList NameFiltersFromDialogFilter(const std::string& filter) {
    QStringList filters;
    if (filter.empty()) return filters;
    const QStringList parts = FromUtf8(filter).split('|');
    for (qsizetype k = 0; k < parts.size(); k += 2) {
        const QString description = parts[k].trimmed();
        const QString patterns = k + 1 < parts.size() ? parts[k + 1] : QString();
        QStringList list = patterns.split(';', Qt::SkipEmptyParts);
        for (QString& pattern : list) pattern = pattern.trimmed();
        list.removeAll(QString());
        if (description.isEmpty() && list.isEmpty()) continue;  // a trailing "|"
        if (list.isEmpty()) list << "*";
        filters << (description.isEmpty() ? list.join(' ') : description) + " (" + list.join(' ') +
                       ")";
    }
    return filters;
}

TModalResult TQtUserInterface::MessageDlg(const std::string& text, TMsgDlgType type,
                                          TMsgDlgButtons buttons) {
    return OnUiThread([&] {
        TOwnedDialog<QMessageBox> box;
        SetUpMessageBox(*box, text, type, buttons);
        box->exec();
        return box.Get() ? ModalResultOf(*box) : mrCancel;
    });
}

std::unique_ptr<TModalMessage> TQtUserInterface::CreateModalMessage(const std::string& text,
                                                                    TMsgDlgType type,
                                                                    TMsgDlgButtons buttons) {
    return std::make_unique<TQtModalMessage>(text, type, buttons);
}

std::optional<std::string> TQtUserInterface::OpenFile(const TFileDialogOptions& options) {
    return OnUiThread([&] {
        TOwnedDialog<QFileDialog> dialog;
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        SetUpFileDialog(*dialog, options);
        return RunFileDialog(dialog);
    });
}

std::optional<std::string> TQtUserInterface::SaveFile(const TFileDialogOptions& options) {
    return OnUiThread([&] {
        TOwnedDialog<QFileDialog> dialog;
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        SetUpFileDialog(*dialog, options);
        return RunFileDialog(dialog);
    });
}

std::optional<std::string> TQtUserInterface::SelectFolder(const std::string& title,
                                                          const std::string& initialDir) {
    return OnUiThread([&] {
        TOwnedDialog<QFileDialog> dialog;
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        if (!title.empty()) dialog->setWindowTitle(FromUtf8(title));
        SetStartFolder(*dialog, initialDir);
        return RunFileDialog(dialog);
    });
}

void TQtUserInterface::SetClipboardText(const std::string& text) {
    OnUiThread([&] { QGuiApplication::clipboard()->setText(FromUtf8(text)); });
}

void TQtUserInterface::SetBusyCursor(bool busy) {
    OnUiThread([&] {
        if (busy) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            ++FBusyDepth;
        } else if (FBusyDepth > 0) {
            QGuiApplication::restoreOverrideCursor();
            --FBusyDepth;
        }
    });
}

}  // namespace zelvanto::platform::ui
