// A dialog shown modally the way the add-in's dialogs are: its show handler runs before it
// appears, and a handler that closes it (a failed check) ends it with Cancel unseen. The
// border has only the system menu and its close icon.
#pragma once

#include <QDialog>

#include "platform/ui/UserInterface.h"

namespace zelvanto {

class TSettings;

class TModalForm : public QDialog {
    Q_OBJECT

  public:
    // Shows the dialog modally: mrOk when it was accepted, else mrCancel.
    platform::ui::TModalResult ShowModal();

  protected:
    TModalForm(QWidget* owner, const QString& caption);

    // The show handler; CloseWithCancel ends the dialog before it appears.
    virtual void FormShow() {}
    void CloseWithCancel();

  private:
    bool FClosing = false;
};

// Reloads the service configuration of `settings` under the hourglass (restored also when
// the load fails). A failure's message is shown in an information box; answers false then.
bool LoadConfigurationOrTell(TSettings& settings);

}  // namespace zelvanto
