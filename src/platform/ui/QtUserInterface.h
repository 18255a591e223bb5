// The user interface on Qt Widgets: message boxes, common file and folder dialogs, the
// clipboard and the hourglass cursor. The dialogs belong to the host's main window. Widgets
// live on the application's thread only: a call from another thread is carried out there and
// waited for; closing a modal message from any thread is only queued there.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/Exception.h"
#include "platform/ui/UserInterface.h"

class QMessageBox;
class QWidget;

namespace zelvanto::platform::ui {

// Raised when a call needs the application's windows and no QApplication exists.
class EUserInterfaceError : public Exception {
  public:
    using Exception::Exception;
};

class TQtUserInterface : public TUserInterface {
  public:
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                            TMsgDlgButtons buttons) override;
    std::unique_ptr<TModalMessage> CreateModalMessage(const std::string& text, TMsgDlgType type,
                                                      TMsgDlgButtons buttons) override;
    std::optional<std::string> OpenFile(const TFileDialogOptions& options) override;
    std::optional<std::string> SaveFile(const TFileDialogOptions& options) override;
    std::optional<std::string> SelectFolder(const std::string& title,
                                            const std::string& initialDir) override;
    void SetClipboardText(const std::string& text) override;
    // Nested calls balance: the cursor is restored when every busy call has had its
    // matching idle call; an idle call with nothing busy does nothing.
    void SetBusyCursor(bool busy) override;

  private:
    int FBusyDepth = 0;  // touched on the application's thread only
};

// The host's main window, which owns the add-in's message boxes, the login dialog and the file
// dialogs: the shown main window that the active window belongs to, else the shown main
// window of the application. Nil without one (no host window, as in tests): the dialogs then
// have no owner.
QWidget* ApplicationMainHandle();

// The caption of the add-in's message boxes: the application's display name.
QString MessageBoxCaption();

// A message box of the given kind and buttons, not yet shown. Its default button is OK, else
// Yes, else Retry; Escape answers Cancel, else No, else OK (as the Windows class library's
// message dialogs do, which the add-in's callers expect).
void SetUpMessageBox(QMessageBox& box, const std::string& text, TMsgDlgType type,
                     TMsgDlgButtons buttons);
// The answer of a finished box: the button pressed, Cancel when it was closed otherwise.
TModalResult ModalResultOf(const QMessageBox& box);

// "Description|pattern;pattern|..." turned into Qt's name filters ("Description (pattern
// pattern)"). A description without its pattern gets "*"; an empty text gives no filters (all
// files).
QStringList NameFiltersFromDialogFilter(const std::string& filter);

}  // namespace zelvanto::platform::ui
