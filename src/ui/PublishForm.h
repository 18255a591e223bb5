// The "Publish to Zelvanto" dialog: for one publication, the processing mode, the properties
// file, the history file and the model-documentation folder. It edits the job's own copy of
// the settings and nothing else; the settings file is not written.
#pragma once

#include <string>

#include "ui/ModalForm.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QRect;
class QPushButton;

namespace zelvanto {

class TJobSettings;

class TPublishFrm : public TModalForm {
    Q_OBJECT

  public:
    // `JobSettings` is borrowed; `TaggedValueProject` is the package's project tagged value.
    TPublishFrm(QWidget* AOwner, TJobSettings& JobSettings, std::string_view TaggedValueProject);

    QComboBox* PropertiesComboBox;
    QLineEdit* PropertiesFileEdit;
    QLineEdit* HistoryFileEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* BrowsePropertiesFileButton;
    QPushButton* BrowseHistoryFileButton;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label11;
    QLineEdit* ModelDocFolderEdit;
    QPushButton* BrowseModelDocFolderButton;

    void LoadData();
    void SaveChanges();

    // The processing modes' items: black text on the window background, padded, selected
    // or not (no highlight).
    void PropertiesComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text);
    static void ComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text);

  protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void LayOut();
    void OKButtonClick();
    void BrowsePropertiesFileButtonClick();
    void BrowseHistoryFileButtonClick();
    void BrowseModelDocFolderButtonClick();
    void BrowseForFile(const std::string& filter, QLineEdit* edit);
    void FocusEdit(QLineEdit* edit);

    TJobSettings& FJobSettings;
    std::string FTaggedValueProject;
};

// A project name as the dialog compares it: ASCII letters lowered, then blanks and control
// characters trimmed from both ends.
std::string NormalisedProject(std::string_view project);

}  // namespace zelvanto
