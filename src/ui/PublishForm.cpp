/*
 * Runs the "Publish to Zelvanto" dialog over a borrowed TJobSettings. The constructor builds the
 * widgets, lays them out and wires the buttons. FormShow first reloads the service configuration
 * and ends the dialog with Cancel if that fails; otherwise LoadData fills the processing-mode
 * list, filtered by the package's project, and the three path fields. OK copies the four values
 * back into the job settings through SaveChanges before accepting, while Cancel and the close icon
 * leave them untouched. The browse buttons open the platform's file or folder picker and then hand
 * focus back to their field.
 */
#include "ui/PublishForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "jobs/JobSettings.h"
#include "platform/Text.h"
#include "ui/ComboBoxItemDelegate.h"
#include "ui/ImageListPictures.h"

namespace zelvanto {

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Buttons are not auto-default, so Enter in a field always goes to the one default button (OK) and
// never to a browse button that last had focus.
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

// The folder part of a path text (up to its last "/"), when it names an existing folder.
std::string ExistingFolderOf(const std::string& path) {
    // Only "/" counts as a separator. "C:/data/run.properties" gives "C:/data/" when that folder
    // exists, and "run.properties" gives an empty result.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = path.substr(0, slash + 1);
    // The error_code overload keeps is_directory from throwing, so a bad or unreadable path just
    // counts as no folder.
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

}  // namespace

// The tagged value and each run type's project both go through this, so " Sales " and "SALES"
// compare equal.
std::string NormalisedProject(std::string_view project) {
    return platform::Trim(platform::AsciiLowerCase(project));
}

TPublishFrm::TPublishFrm(QWidget* AOwner, TJobSettings& JobSettings,
                         std::string_view TaggedValueProject)
    : TModalForm(AOwner, "Publish to Zelvanto"),
      FJobSettings(JobSettings),
      FTaggedValueProject(NormalisedProject(TaggedValueProject)) {
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    setWindowIcon(QIcon(QPixmap::fromImage(AboutIconPicture())));
    // resize marks the dialog as resized, so ShowModal keeps this designed size and does not
    // shrink it to its contents.
    resize(409, 168);

    PropertiesComboBox = new QComboBox(this);
    PropertiesComboBox->setObjectName("PropertiesComboBox");
    PropertiesComboBox->setEditable(false);
    // Items are drawn plainly: a selected or focused item looks like any other.
    SetComboBoxDrawItem(PropertiesComboBox,
                        [this](QPainter& canvas, const QRect& rect, const QString& text) {
                            PropertiesComboBoxDrawItem(canvas, rect, text);
                        });
    PropertiesFileEdit = NewEdit(this, "PropertiesFileEdit");
    HistoryFileEdit = NewEdit(this, "HistoryFileEdit");
    ModelDocFolderEdit = NewEdit(this, "ModelDocFolderEdit");
    BrowsePropertiesFileButton = NewButton(this, "BrowsePropertiesFileButton", "...");
    BrowseHistoryFileButton = NewButton(this, "BrowseHistoryFileButton", "...");
    BrowseModelDocFolderButton = NewButton(this, "BrowseModelDocFolderButton", "...");
    OKButton = NewButton(this, "OKButton", "OK");
    // Enter in any field triggers OK, which saves and accepts.
    OKButton->setDefault(true);
    CancelButton = NewButton(this, "CancelButton", "Cancel");
    Label5 = NewLabel(this, "Label5", "Processing Mode");
    Label6 = NewLabel(this, "Label6", "Properties File");
    Label7 = NewLabel(this, "Label7", "History File");
    Label11 = NewLabel(this, "Label11", "Modeldoc Folder");

    // LayOut places every widget pointer set above, so it has to come after all of them exist.
    LayOut();

    // Fields come first, then OK and Cancel; the browse buttons are reached last.
    setTabOrder(PropertiesComboBox, PropertiesFileEdit);
    setTabOrder(PropertiesFileEdit, HistoryFileEdit);
    setTabOrder(HistoryFileEdit, ModelDocFolderEdit);
    setTabOrder(ModelDocFolderEdit, OKButton);
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, BrowsePropertiesFileButton);
    setTabOrder(BrowsePropertiesFileButton, BrowseHistoryFileButton);
    setTabOrder(BrowseHistoryFileButton, BrowseModelDocFolderButton);

    connect(OKButton, &QPushButton::clicked, this, &TPublishFrm::OKButtonClick);
    // Cancel rejects without SaveChanges, so nothing typed reaches FJobSettings.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowsePropertiesFileButton, &QPushButton::clicked, this,
            &TPublishFrm::BrowsePropertiesFileButtonClick);
    connect(BrowseHistoryFileButton, &QPushButton::clicked, this,
            &TPublishFrm::BrowseHistoryFileButtonClick);
    connect(BrowseModelDocFolderButton, &QPushButton::clicked, this,
            &TPublishFrm::BrowseModelDocFolderButtonClick);
}

// The dialog's table: labels at the left, the fields taking the width up to the "..."
// buttons (24 x 21) at the right, OK and Cancel in the bottom-right corner; 409 x 168
// inside. The fields stretch with the dialog, the buttons keep their place at the right.
void TPublishFrm::LayOut() {
    // The browse buttons share the fields' height so each lines up with its field.
    constexpr int FieldHeight = 21;
    for (QWidget* field :
         {static_cast<QWidget*>(PropertiesComboBox), static_cast<QWidget*>(PropertiesFileEdit),
          static_cast<QWidget*>(HistoryFileEdit), static_cast<QWidget*>(ModelDocFolderEdit)})
        field->setFixedHeight(FieldHeight);
    for (QPushButton* browse :
         {BrowsePropertiesFileButton, BrowseHistoryFileButton, BrowseModelDocFolderButton})
        browse->setFixedSize(24, FieldHeight);
    for (QPushButton* button : {OKButton, CancelButton}) button->setFixedSize(75, 25);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(9);
    grid->setColumnMinimumWidth(0, 89);  // the fields begin 103 pixels from the left
    grid->setColumnStretch(1, 1);
    grid->addWidget(Label5, 0, 0);
    // The combo box has no browse button and spans columns 1 and 2, reaching the right edge.
    grid->addWidget(PropertiesComboBox, 0, 1, 1, 2);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(PropertiesFileEdit, 1, 1);
    grid->addWidget(BrowsePropertiesFileButton, 1, 2);
    grid->addWidget(Label7, 2, 0);
    grid->addWidget(HistoryFileEdit, 2, 1);
    grid->addWidget(BrowseHistoryFileButton, 2, 2);
    grid->addWidget(Label11, 3, 0);
    grid->addWidget(ModelDocFolderEdit, 3, 1);
    grid->addWidget(BrowseModelDocFolderButton, 3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(9);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 11, 8, 8);
    column->setSpacing(0);
    column->addLayout(grid);
    column->addSpacing(13);
    // The stretch takes any height the dialog gains, keeping the fields at the top and OK/Cancel
    // at the bottom.
    column->addStretch(1);
    column->addLayout(buttons);
}

void TPublishFrm::PropertiesComboBoxDrawItem(QPainter& Canvas, const QRect& Rect,
                                             const QString& Text) {
    // Both draw methods end in DrawPlainComboItem; this one exists only to be handed to
    // SetComboBoxDrawItem.
    ComboBoxDrawItem(Canvas, Rect, Text);
}

void TPublishFrm::ComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text) {
    DrawPlainComboItem(Canvas, Rect, Text);
}

void TPublishFrm::FormShow() {
    // The processing modes must be current: a failed download ends the dialog with Cancel.
    if (!LoadConfigurationOrTell(FJobSettings)) {
        CloseWithCancel();
        return;
    }
    // LoadData runs only after a successful load, so the list reflects the current run types.
    LoadData();
}

void TPublishFrm::LoadData() {
    // Clearing first keeps a repeated ShowModal from listing the modes twice.
    PropertiesComboBox->clear();
    const TRuntypeList& runTypes = FJobSettings.AvailableProperties();
    // With project "sales", only run types whose project normalises to "sales" are listed.
    if (!FTaggedValueProject.empty()) {
        for (const auto& entry : runTypes)
            if (NormalisedProject(entry.Info->Project()) == FTaggedValueProject)
                PropertiesComboBox->addItem(QString::fromStdString(entry.Name));
    }
    // No project, or one that no run type names: every run type is offered.
    if (PropertiesComboBox->count() == 0)
        for (const auto& entry : runTypes)
            PropertiesComboBox->addItem(QString::fromStdString(entry.Name));

    // MatchFixedString compares whole texts ignoring case. When the default is not among the
    // offered items (for example, filtered out by the project), the first item is selected
    // instead.
    const int preset = PropertiesComboBox->findText(
        QString::fromStdString(FJobSettings.DefaultProperties()), Qt::MatchFixedString);
    PropertiesComboBox->setCurrentIndex(preset >= 0 ? preset : 0);

    PropertiesFileEdit->setText(QString::fromStdString(FJobSettings.DefaultPropertiesFilePath()));
    HistoryFileEdit->setText(QString::fromStdString(FJobSettings.DefaultHistoryFilePath()));
    ModelDocFolderEdit->setText(QString::fromStdString(FJobSettings.ModelDocPath()));
}

void TPublishFrm::SaveChanges() {
    // The combo box's current text is stored as the new default processing mode for this job.
    FJobSettings.SetDefaultProperties(PropertiesComboBox->currentText().toStdString());
    FJobSettings.SetDefaultPropertiesFilePath(PropertiesFileEdit->text().toStdString());
    FJobSettings.SetDefaultHistoryFilePath(HistoryFileEdit->text().toStdString());
    FJobSettings.SetModelDocPath(ModelDocFolderEdit->text().toStdString());
}

void TPublishFrm::OKButtonClick() {
    // The values are saved before accept, so they are already in FJobSettings when ShowModal
    // returns mrOk.
    SaveChanges();
    accept();
}

void TPublishFrm::keyPressEvent(QKeyEvent* event) {
    // Escape does not cancel the dialog; only the Cancel button and the close icon do.
    if (event->key() == Qt::Key_Escape) return event->accept();
    // Every other key keeps the dialog's usual handling, such as Enter for the default button.
    TModalForm::keyPressEvent(event);
}

void TPublishFrm::BrowsePropertiesFileButtonClick() {
    BrowseForFile("Properties Files (.properties)|*.properties", PropertiesFileEdit);
}

void TPublishFrm::BrowseHistoryFileButtonClick() {
    BrowseForFile("History files|*.xls;*.xlsx", HistoryFileEdit);
}

void TPublishFrm::BrowseForFile(const std::string& filter, QLineEdit* edit) {
    platform::ui::TFileDialogOptions options;
    options.filter = filter;
    // The picker opens in the folder of the path already typed, when that folder exists; otherwise
    // it gets no initial folder.
    options.initialDir = ExistingFolderOf(edit->text().toStdString());
    // A cancelled picker gives no value, and the field keeps its text.
    if (const auto chosen = platform::ui::UI().OpenFile(options))
        edit->setText(QString::fromStdString(*chosen));
    // Focus returns to the field whether or not a file was chosen.
    FocusEdit(edit);
}

void TPublishFrm::BrowseModelDocFolderButtonClick() {
    // No initial folder or caption is passed; a cancelled choice leaves the field as it was.
    if (const auto chosen = platform::ui::UI().SelectFolder({}, {}))
        ModelDocFolderEdit->setText(QString::fromStdString(*chosen));
    FocusEdit(ModelDocFolderEdit);
}

void TPublishFrm::FocusEdit(QLineEdit* edit) {
    // activateWindow brings the dialog to the front again after the picker, so that setFocus takes
    // effect.
    activateWindow();
    edit->setFocus();
}

}  // namespace zelvanto
