/*
 * Runs the global settings dialog over ZelvantoSettings, with TUpDown arrows attached to the two
 * number fields. Each Add... helper appends a labelled row to one grid, so the order of calls
 * fixes the order of the rows. FormShow loads the service configuration when credentials are
 * stored, then LoadData fills every field and both lists. Check / Save copies the fields into the
 * settings, reloads the configuration, refills the form and then saves. Close only accepts.
 * Execute makes a form that frees itself once FormClose runs from done.
 */
#include "ui/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "base/Utils.h"
#include "platform/Text.h"
#include "platform/win/Paths.h"
#include "service/CryptingIni.h"
#include "service/Settings.h"
#include "ui/ComboBoxItemDelegate.h"

namespace zelvanto {

using platform::ui::mbOK;
using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;
using platform::ui::UI;

namespace {

constexpr const char* PropertiesFileFilter = "Properties Files (.properties)|*.properties";
constexpr const char* HistoryFileFilter = "History files|*.xls;*.xlsx";

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The selected item's text; empty when nothing is selected.
std::string SelectedText(const QComboBox* box) {
    // Index -1 means nothing is selected, and the result is then an empty string.
    const int index = box->currentIndex();
    return index < 0 ? std::string() : box->itemText(index).toStdString();
}

// The strict integer conversion of the class library: raises for any other text.
std::int32_t StrToInt(const std::string& text) {
    std::int32_t value = 0;
    // The exception message quotes the text as it was typed.
    if (!platform::TryStrToInt(text, value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

// A time-out of "0" would never let a job follow its report: it is stored as 1 second.
std::int32_t TimeoutValue(const std::string& text) {
    // The text is trimmed first, so " 0 " is stored as 1. "00" differs from "0" and goes through
    // StrToInt instead.
    if (platform::Trim(text) == "0") return 1;
    return StrToInt(text);
}

// Fills `box` with `items`; an empty default takes the first item, and the item equal to the
// default (ignoring case) is selected, or none.
void FillList(QComboBox* box, const std::vector<std::string>& items, const std::string& current,
              const std::function<void(std::string)>& setDefault) {
    box->clear();
    for (const std::string& item : items) box->addItem(ToQ(item));
    std::string chosen = current;
    // Example: items {"Alpha","Beta"} with an empty default choose "Alpha" and write it to the
    // settings at once through setDefault. An empty list never calls setDefault.
    if (platform::Trim(chosen).empty() && !items.empty()) {
        chosen = items.front();
        setDefault(chosen);
    }
    // Adding items to an empty combo box selects the first one, so the index is reset first.
    // Without the reset, an unmatched default such as "Gamma" would show "Alpha" instead of
    // nothing.
    box->setCurrentIndex(-1);
    for (int i = 0; i < box->count(); ++i) {
        // SameText ignores case, so a default of "beta" selects "Beta".
        if (platform::SameText(box->itemText(i).toStdString(), chosen)) {
            box->setCurrentIndex(i);
            break;
        }
    }
}

}  // namespace

// ---- TUpDown ----

TUpDown::TUpDown(QWidget* parent, const char* name, int Min, int Max)
    : QWidget(parent), FMin(Min), FMax(Max), FPosition(Min) {
    // The position starts at Min until the associated field's text is read back.
    setObjectName(name);
    auto* arrows = new QVBoxLayout(this);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {UpButton, DownButton}) {
        button->setFocusPolicy(Qt::NoFocus);  // the arrows take no part in the tab order
        // Holding an arrow down repeats its step.
        button->setAutoRepeat(true);
        button->setFixedHeight(11);
        arrows->addWidget(button);
    }
    connect(UpButton, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(DownButton, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void TUpDown::SetAssociate(QLineEdit* Associate) {
    FAssociate = Associate;
    // The field shows the position at once. LoadData later overwrites this with the stored value.
    FAssociate->setText(QString::number(FPosition));
    // The filter lets the Up and Down keys in the field step the value.
    FAssociate->installEventFilter(this);
}

void TUpDown::StepBy(int delta) {
    std::int32_t typed = 0;
    // The typed text is read first, so an arrow steps from what the user typed. Example with
    // 1..60: typed "75" is clamped to 60, and a further +1 stays at 60. Text that does not convert
    // keeps the last position.
    if (FAssociate && platform::TryStrToInt(FAssociate->text().toStdString(), typed))
        FPosition = std::clamp<std::int32_t>(typed, FMin, FMax);
    // Example: typed "0" in 1..60 with -1 is first clamped to 1, and then 1 - 1 = 0 is clamped
    // back to 1.
    FPosition = std::clamp(FPosition + delta, FMin, FMax);
    if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FAssociate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the field does not also handle it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TSettingsFrm ----

TSettingsFrm::TSettingsFrm(QWidget* owner)
    : TModalForm(owner, "Zelvanto Settings"), FSettings(ZelvantoSettings.get()) {
    // The form points at the global settings and does not own them.
    setObjectName("SettingsFrm");
    auto* column = new QVBoxLayout(this);
    FGrid = new QGridLayout;
    FGrid->setColumnStretch(1, 1);  // the fields take the width the dialog gains
    column->addLayout(FGrid);

    ZelvantoURLEdit = AddEdit("ZelvantoURLEdit", "Zelvanto URL");
    ProxyEdit = AddEdit("ProxyEdit", "Proxy");
    UsernameEdit = AddEdit("UsernameEdit", "Username");
    PasswordEdit = AddEdit("PasswordEdit", "Password");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setStyleSheet("QLineEdit { lineedit-password-character: 42 }");  // "*"
    ProcessComboBox = AddComboBox("ProcessComboBox", "Process");
    PropertiesComboBox = AddComboBox("PropertiesComboBox", "Default Processing Mode");
    PropertiesFileEdit = AddEdit("PropertiesFileEdit", "Default Properties File");
    BrowsePropertiesFileButton = AddBrowseButton("BrowsePropertiesFileButton");
    HistoryFileEdit = AddEdit("HistoryFileEdit", "Default History File");
    BrowseHistoryFileButton = AddBrowseButton("BrowseHistoryFileButton");
    ModelDocFolderEdit = AddEdit("ModelDocFolderEdit", "Modeldoc Folder");
    BrowseModelDocFolderButton = AddBrowseButton("BrowseModelDocFolderButton");
    TimeoutEdit = AddEdit("TimeoutEdit", "Timeout (seconds)");
    UpDown1 = AddUpDown("UpDown1", TimeoutEdit, 0, 10000);
    RefreshIntervalEdit = AddEdit("RefreshIntervalEdit", "Refresh interval (seconds)");
    UpDown2 = AddUpDown("UpDown2", RefreshIntervalEdit, 1, 60);
    ResultsFolderEdit = AddEdit("ResultsFolderEdit", "Results Folder");
    BrowseResultsFolderButton = AddBrowseButton("BrowseResultsFolderButton");
    IncludeDiagramCheckBox = new QCheckBox("Include Diagram Images", this);
    IncludeDiagramCheckBox->setObjectName("IncludeDiagramCheckBox");
    // The check box has no label and sits in the field column of a new row.
    FGrid->addWidget(IncludeDiagramCheckBox, FGrid->rowCount(), 1);
    AddButtons();
    SetTabOrder();

    connect(BrowsePropertiesFileButton, &QPushButton::clicked, this,
            &TSettingsFrm::BrowsePropertiesFileButtonClick);
    connect(BrowseHistoryFileButton, &QPushButton::clicked, this,
            &TSettingsFrm::BrowseHistoryFileButtonClick);
    connect(BrowseModelDocFolderButton, &QPushButton::clicked, this,
            &TSettingsFrm::BrowseModelDocFolderButtonClick);
    connect(BrowseResultsFolderButton, &QPushButton::clicked, this,
            &TSettingsFrm::BrowseResultsFolderButtonClick);
    connect(CheckButton, &QPushButton::clicked, this, &TSettingsFrm::CheckButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TSettingsFrm::CloseButtonClick);
}

QLineEdit* TSettingsFrm::AddEdit(const char* name, const char* label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 48);  // room for a path
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setObjectName(QString::fromUtf8(name) + "Label");
    caption->setBuddy(edit);
    // Each call adds its label and field on a new row, in call order.
    const int row = FGrid->rowCount();
    FGrid->addWidget(caption, row, 0);
    FGrid->addWidget(edit, row, 1);
    return edit;
}

QComboBox* TSettingsFrm::AddComboBox(const char* name, const char* label) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setEditable(false);  // a drop-down list: only its items can be chosen
    auto* caption = new QLabel(QString::fromUtf8(label), this);
    caption->setObjectName(QString::fromUtf8(name) + "Label");
    caption->setBuddy(box);
    const int row = FGrid->rowCount();
    FGrid->addWidget(caption, row, 0);
    FGrid->addWidget(box, row, 1);
    // Only ProcessComboBox uses the process drawing; every other combo box uses the properties
    // one.
    const bool isProcess = std::string_view(name) == "ProcessComboBox";
    SetComboBoxDrawItem(
        box, [this, isProcess](QPainter& canvas, const QRect& rect, const QString& text) {
            if (isProcess)
                ProcessComboBoxDrawItem(canvas, rect, text);
            else
                PropertiesComboBoxDrawItem(canvas, rect, text);
        });
    return box;
}

// The button goes beside the field added last.
QPushButton* TSettingsFrm::AddBrowseButton(const char* name) {
    auto* button = new QPushButton("...", this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance("...") + 20);
    // rowCount() - 1 is the row of the field added last, so each AddBrowseButton has to follow its
    // AddEdit.
    FGrid->addWidget(button, FGrid->rowCount() - 1, 2, Qt::AlignLeft);
    return button;
}

TUpDown* TSettingsFrm::AddUpDown(const char* name, QLineEdit* field, int Min, int Max) {
    auto* upDown = new TUpDown(this, name, Min, Max);
    upDown->SetAssociate(field);
    // Only digits can be typed, so no sign can be entered. An empty text still passes the
    // validator and reaches StrToInt.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));  // digits only
    // The arrows sit beside their field, on the same row.
    FGrid->addWidget(upDown, FGrid->rowCount() - 1, 2, Qt::AlignLeft);
    return upDown;
}

void TSettingsFrm::AddButtons() {
    auto* row = new QHBoxLayout;
    row->addStretch();
    CheckButton = new QPushButton("Check / Save", this);
    CheckButton->setObjectName("CheckButton");
    // Enter runs Check / Save.
    CheckButton->setDefault(true);
    CloseButton = new QPushButton("Close", this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setAutoDefault(false);
    row->addWidget(CheckButton);
    row->addWidget(CloseButton);
    // The height the dialog gains goes between the fields and the buttons: the fields keep to
    // the top, the buttons to the bottom right.
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addStretch(1);
    column->addLayout(row);
}

void TSettingsFrm::SetTabOrder() {
    const std::vector<QWidget*> order = {ZelvantoURLEdit,
                                         ProxyEdit,
                                         UsernameEdit,
                                         PasswordEdit,
                                         ProcessComboBox,
                                         PropertiesComboBox,
                                         PropertiesFileEdit,
                                         HistoryFileEdit,
                                         ModelDocFolderEdit,
                                         TimeoutEdit,
                                         RefreshIntervalEdit,
                                         ResultsFolderEdit,
                                         IncludeDiagramCheckBox,
                                         CheckButton,
                                         CloseButton,
                                         BrowsePropertiesFileButton,
                                         BrowseHistoryFileButton,
                                         BrowseModelDocFolderButton,
                                         BrowseResultsFolderButton};
    // Each widget is chained to the next: the fields first, then the buttons, with the browse
    // buttons last.
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

platform::ui::TModalResult TSettingsFrm::Execute(QWidget* owner) {
    auto form = std::make_unique<TSettingsFrm>(owner);
    // The flag is set before release, so FormClose knows it has to free this form.
    form->FFreeOnClose = true;
    // From here the dialog frees itself once it has closed (FormClose).
    TSettingsFrm* shown = form.release();
    return shown->ShowModal();
}

void TSettingsFrm::keyPressEvent(QKeyEvent* event) {
    // The dialog has no Cancel button, so Escape does not close it; "Close" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is ignored instead of reaching QDialog's handler, which would reject the dialog.
        event->ignore();
        return;
    }
    TModalForm::keyPressEvent(event);
}

void TSettingsFrm::done(int result) {
    // Accept, reject and the Close button all end here, so FormClose runs after the base class has
    // closed the dialog.
    TModalForm::done(result);
    FormClose();
}

void TSettingsFrm::FormShow() {
    // Clearing the flag lets FormClose act again after the dialog is shown another time.
    FClosed = false;
    // A failed load has been told; the dialog opens all the same.
    if (!FSettings->Username().empty() && !FSettings->Password().empty())
        LoadConfigurationOrTell(*FSettings);
    LoadData();
    ZelvantoURLEdit->setFocus();
}

void TSettingsFrm::LoadData() {
    using platform::win::StoredPathToFileSystem;
    ZelvantoURLEdit->setText(ToQ(FSettings->ZelvantoURL()));
    ProxyEdit->setText(ToQ(FSettings->Proxy()));
    UsernameEdit->setText(ToQ(FSettings->Username()));
    PasswordEdit->setText(ToQ(FSettings->Password()));
    PropertiesFileEdit->setText(ToQ(FSettings->DefaultPropertiesFilePath()));
    HistoryFileEdit->setText(ToQ(FSettings->DefaultHistoryFilePath()));
    // The folders as the add-in will use them; UnloadData keeps the stored texts of those
    // the user leaves alone.
    FShownModelDocPath = StoredPathToFileSystem(FSettings->StoredModelDocPath());
    ModelDocFolderEdit->setText(ToQ(FShownModelDocPath));
    TimeoutEdit->setText(QString::number(FSettings->TimeOutInSeconds()));
    RefreshIntervalEdit->setText(QString::number(FSettings->RetryInterval()));
    FShownResultsPath = StoredPathToFileSystem(FSettings->StoredResultsPath());
    ResultsFolderEdit->setText(ToQ(FShownResultsPath));
    IncludeDiagramCheckBox->setChecked(FSettings->IncludeDiagrams());

    // When no default process is stored, FillList writes the first available one into the
    // settings.
    FillList(ProcessComboBox, FSettings->AvailableProcesses(), FSettings->DefaultProcessName(),
             [this](std::string name) { FSettings->SetDefaultProcessName(std::move(name)); });
    std::vector<std::string> modes;
    // Only the run types' names are offered as processing modes.
    for (const TRuntypeEntry& entry : FSettings->AvailableProperties()) modes.push_back(entry.Name);
    FillList(PropertiesComboBox, modes, FSettings->DefaultProperties(),
             [this](std::string name) { FSettings->SetDefaultProperties(std::move(name)); });
}

void TSettingsFrm::UnloadData() {
    FSettings->SetZelvantoURL(IncludeTrailingSlash(TextOf(ZelvantoURLEdit)));
    FSettings->SetProxy(TextOf(ProxyEdit));
    FSettings->SetUsername(TextOf(UsernameEdit));
    FSettings->SetPassword(TextOf(PasswordEdit));
    FSettings->SetDefaultProcessName(SelectedText(ProcessComboBox));
    FSettings->SetDefaultProperties(SelectedText(PropertiesComboBox));
    FSettings->SetDefaultPropertiesFilePath(TextOf(PropertiesFileEdit));
    FSettings->SetDefaultHistoryFilePath(TextOf(HistoryFileEdit));
    // Both number fields can throw. The setters above have already been applied by then, and the
    // ones below have not.
    FSettings->SetTimeOutInSeconds(TimeoutValue(TextOf(TimeoutEdit)));
    FSettings->SetRetryInterval(StrToInt(TextOf(RefreshIntervalEdit)));
    // A folder shown as it was loaded keeps its stored text (a Windows path text of the
    // shared settings file stays as it is); a changed one is stored as typed.
    if (TextOf(ResultsFolderEdit) != FShownResultsPath)
        FSettings->SetResultsPath(TextOf(ResultsFolderEdit));
    if (TextOf(ModelDocFolderEdit) != FShownModelDocPath)
        FSettings->SetModelDocPath(TextOf(ModelDocFolderEdit));
    FSettings->SetIncludeDiagrams(IncludeDiagramCheckBox->isChecked());
}

void TSettingsFrm::SaveChanges() {
    // The fields are copied in again before the settings file is written.
    UnloadData();
    FSettings->SaveConfig();
}

void TSettingsFrm::CheckButtonClick() {
    try {
        // The typed values are already in FSettings when LoadAvailableConfigs runs.
        UnloadData();
    } catch (const std::exception& error) {
        // A number field that holds no whole number: nothing is checked or saved.
        ShowHandlerError(error);
        return;
    }
    try {
        {
            platform::ui::THourglass hourglass;
            // The inner block restores the cursor before the form is refilled or a message is
            // shown.
            FSettings->LoadAvailableConfigs();
        }
        // LoadData refreshes the lists with the newly loaded processes and modes. SaveChanges then
        // copies the form back in, including any defaults FillList chose, and writes the file.
        LoadData();
        SaveChanges();
    } catch (const std::exception& error) {
        // A failed load is shown as information, and nothing is saved.
        MessageDlg(error.what(), TMsgDlgType::mtInformation, mbOK);
    }
}

void TSettingsFrm::CloseButtonClick() {
    // No UnloadData happens here, so edits not yet saved with Check / Save are not written.
    done(QDialog::Accepted);  // the button's modal result is OK
}

void TSettingsFrm::FormClose() {
    // The flag keeps a repeated close from scheduling the deletion twice.
    if (FClosed) return;
    FClosed = true;
    // Only forms made by Execute free themselves; any other form stays with whoever made it.
    if (FFreeOnClose) deleteLater();
}

void TSettingsFrm::TakeChoice(QLineEdit* field, const std::optional<std::string>& choice) {
    // A cancelled picker leaves the field unchanged. The dialog is then brought to the front and
    // the field gets focus.
    if (choice) field->setText(ToQ(*choice));
    activateWindow();
    field->setFocus();
}

void TSettingsFrm::BrowsePropertiesFileButtonClick() {
    platform::ui::TFileDialogOptions options;
    options.filter = PropertiesFileFilter;
    TakeChoice(PropertiesFileEdit, UI().OpenFile(options));
}

void TSettingsFrm::BrowseHistoryFileButtonClick() {
    platform::ui::TFileDialogOptions options;
    options.filter = HistoryFileFilter;
    TakeChoice(HistoryFileEdit, UI().OpenFile(options));
}

void TSettingsFrm::BrowseModelDocFolderButtonClick() {
    // No initial folder or caption is passed to the folder picker.
    TakeChoice(ModelDocFolderEdit, UI().SelectFolder("", ""));
}

void TSettingsFrm::BrowseResultsFolderButtonClick() {
    TakeChoice(ResultsFolderEdit, UI().SelectFolder("", ""));
}

void TSettingsFrm::ProcessComboBoxDrawItem(QPainter& Canvas, const QRect& Rect,
                                           const QString& Text) {
    // Both list draw methods lead to DrawPlainComboItem, so the two lists look the same.
    ComboBoxDrawItem(Canvas, Rect, Text);
}

void TSettingsFrm::PropertiesComboBoxDrawItem(QPainter& Canvas, const QRect& Rect,
                                              const QString& Text) {
    ComboBoxDrawItem(Canvas, Rect, Text);
}

void TSettingsFrm::ComboBoxDrawItem(QPainter& Canvas, const QRect& Rect, const QString& Text) {
    DrawPlainComboItem(Canvas, Rect, Text);
}

void TSettingsFrm::ShowHandlerError(const std::exception& error) {
    // Number-field conversion errors use an error box, while failed configuration loads use an
    // information box.
    MessageDlg(error.what(), TMsgDlgType::mtError, mbOK);
}

}  // namespace zelvanto
