// The "Zelvanto Settings" dialog: edits the process-wide settings, checks them against the
// service (which also fills the process and processing-mode lists) and saves them to the INI
// file. Only the settings it shows are touched; the OAuth2 settings, the path post-fix and the
// stereotypes stay as they are.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/ui/UserInterface.h"
#include "ui/ModalForm.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;

namespace zelvanto {

class TSettings;

// The arrows beside a number field: each click steps the field's number by one within
// Min..Max. What is typed into the field is not checked against the range.
class TUpDown : public QWidget {
    Q_OBJECT

  public:
    TUpDown(QWidget* parent, const char* name, int Min, int Max);

    // The field whose number the arrows step; its Up and Down keys step it too.
    void SetAssociate(QLineEdit* Associate);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    void StepBy(int delta);

    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* FAssociate = nullptr;
    int FMin;
    int FMax;
    int FPosition;
};

class TSettingsFrm : public TModalForm {
    Q_OBJECT

  public:
    // The dialog on the process-wide settings; the caller owns it.
    explicit TSettingsFrm(QWidget* owner);

    // Opens the dialog as the main panel does: modally, centred on the screen, freeing itself
    // once it has closed. mrOk for "Close", mrCancel for the close icon.
    static platform::ui::TModalResult Execute(QWidget* owner);

    // Settings to controls (and the selections of the two lists back to the settings when
    // they were empty).
    void LoadData();
    // Controls to settings. Raises EConvertError at a number field that does not hold a
    // whole number; the settings before it have been applied by then.
    void UnloadData();
    // UnloadData, then the settings are written to the INI file.
    void SaveChanges();

    // Handlers. FormShow runs as ShowModal shows the dialog.
    void FormShow() override;
    void CheckButtonClick();
    void CloseButtonClick();
    void FormClose();
    void BrowsePropertiesFileButtonClick();
    void BrowseHistoryFileButtonClick();
    void BrowseModelDocFolderButtonClick();
    void BrowseResultsFolderButtonClick();
    void ProcessComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text);
    void PropertiesComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text);

    // Each item as black text on the window background, padded as the publish dialog's list,
    // selected or not.
    static void ComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text);

    QLineEdit* ZelvantoURLEdit = nullptr;
    QLineEdit* ProxyEdit = nullptr;
    QLineEdit* UsernameEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QComboBox* ProcessComboBox = nullptr;
    QComboBox* PropertiesComboBox = nullptr;
    QLineEdit* PropertiesFileEdit = nullptr;
    QLineEdit* HistoryFileEdit = nullptr;
    QLineEdit* ModelDocFolderEdit = nullptr;
    QLineEdit* TimeoutEdit = nullptr;
    TUpDown* UpDown1 = nullptr;
    QLineEdit* RefreshIntervalEdit = nullptr;
    TUpDown* UpDown2 = nullptr;
    QLineEdit* ResultsFolderEdit = nullptr;
    QCheckBox* IncludeDiagramCheckBox = nullptr;

    QPushButton* BrowsePropertiesFileButton = nullptr;
    QPushButton* BrowseHistoryFileButton = nullptr;
    QPushButton* BrowseModelDocFolderButton = nullptr;
    QPushButton* BrowseResultsFolderButton = nullptr;
    QPushButton* CheckButton = nullptr;
    QPushButton* CloseButton = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

  private:
    QLineEdit* AddEdit(const char* name, const char* label);
    QComboBox* AddComboBox(const char* name, const char* label);
    QPushButton* AddBrowseButton(const char* name);
    TUpDown* AddUpDown(const char* name, QLineEdit* field, int Min, int Max);
    void AddButtons();
    void SetTabOrder();
    // Puts a confirmed choice into `field`; then the focus goes to the dialog and the field.
    void TakeChoice(QLineEdit* field, const std::optional<std::string>& choice);
    // Where an exception that leaves a handler ends: an error box with its message.
    static void ShowHandlerError(const std::exception& error);

    TSettings* FSettings;  // not owned: the process-wide settings
    // The two folders as LoadData showed them.
    std::string FShownResultsPath;
    std::string FShownModelDocPath;
    QGridLayout* FGrid = nullptr;
    bool FFreeOnClose = false;
    bool FClosed = false;
};

}  // namespace zelvanto
