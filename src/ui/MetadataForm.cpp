/*
 * Implements the metadata dialog. The static ShowFor creates the form, gives it the repository and
 * runs ShowModal, after which FormClose frees the form. FormShow fills the process list, then
 * fetches the metadata document for the chosen process version and MIM version into TMetadata
 * entries. Each entry becomes an item of MetadataComboBox whose data points at the entry, which
 * FMetadata owns. Picking an entry switches between the value list and the free-text field.
 * Execute gathers the element set's elements, attributes and connectors and hands each to
 * CompleteItem, which writes the tagged value where the construct and a stereotype match one of
 * the entry's keys.
 */
#include "ui/MetadataForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "base/FailedRequest.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "platform/Text.h"
#include "platform/com/Dispatch.h"
#include "platform/ea/Calls.h"
#include "service/ServiceAddress.h"
#include "service/Settings.h"

namespace zelvanto {

namespace com = platform::com;
namespace ea = platform::ea;
using com::ComPtr;
using com::Variant;
using platform::ui::mbNo;
using platform::ui::mbOK;
using platform::ui::mbYes;
using platform::ui::MessageDlg;
using platform::ui::TMsgDlgType;

namespace {

constexpr const char* ConfirmationText =
    "Please make a backup of your .EAP/.QEA file first!\r\n\r\n"
    "Proceed with adding the missing required metadata?";
// The Value a tagged value holds when its text lives in Notes. CurrentText reads Notes when it
// sees this marker, and CompleteItem writes it when "Add as memo field" is checked.
constexpr const char* MemoValue = "<memo>";

// Orders texts ignoring case, as the dialog's sorted lists do.
bool SortsBefore(const std::string& a, const std::string& b) {
    // Plain comparison puts "Beta" before "alpha" because 'B' < 'a'. Once lowercased, "alpha" <
    // "beta", so "alpha" comes first.
    return platform::LowerCase(a) < platform::LowerCase(b);
}

// Inserts `text` behind every text that does not sort after it.
void InsertSorted(std::vector<std::string>& list, std::string text) {
    // upper_bound returns the first element that sorts after `text`, so a text equal to one
    // ignoring case goes behind it. For example, "Key" inserted into ["a","key","z"] lands after
    // "key". The list must already be sorted by SortsBefore.
    const auto at = std::upper_bound(list.begin(), list.end(), text, SortsBefore);
    list.insert(at, std::move(text));
}

// For a count of 3 the text starts "Ready (3 changes).".
std::string ReadyText(std::int32_t count) {
    return "Ready (" + std::to_string(count) +
           " changes).\r\n\r\nNB. It may be necessary to reload the model before changes are "
           "visible.";
}

// The object a late-bound call answered; raises when it answered none.
ComPtr<com::IDispatch> RequireObject(const Variant& answer, std::string_view what) {
    ComPtr<com::IDispatch> object = answer.ToDispatch();
    // The exception leaves CompleteItem and the whole batch. It reaches OKButtonClick, which shows
    // its text.
    if (!object) throw EMetadataError("The model answered no object for " + std::string(what));
    return object;
}

ComPtr<com::IDispatch> TaggedValuesOf(com::IDispatch* item) {
    return RequireObject(com::GetProperty(item, "TaggedValues"), "TaggedValues");
}

// The tagged value's current text: its notes when its value marks a memo field.
std::string CurrentText(com::IDispatch* tag) {
    const std::string value = com::GetProperty(tag, "Value").ToString();
    // A tag with Value "<memo>" and Notes "abc" gives "abc". A tag with Value "x" gives "x".
    return value == MemoValue ? com::GetProperty(tag, "Notes").ToString() : value;
}

bool MatchesAnyStereotype(const std::string& construct, const std::string& stereotypeEx,
                          const TMetadata& metadata) {
    // For construct "class" and StereotypeEx "Objecttype,Mixin", this tries "class|objecttype" and
    // then "class|mixin". The pieces are not trimmed, so " Mixin" gives "class| mixin".
    const std::string prefix = platform::AsciiLowerCase(construct) + "|";
    for (const std::string& stereotype : SplitStereotypes(stereotypeEx))
        if (metadata.HasKey(prefix + platform::AsciiLowerCase(stereotype))) return true;
    return false;
}

void AppendMembers(std::vector<ComPtr<com::IDispatch>>& items, ea::IDualCollection* collection) {
    const ea::SHORT count = ea::Count(collection);
    for (ea::SHORT i = 0; i < count; ++i) items.push_back(ea::GetAt(collection, i));
}

}  // namespace

// ---- TMetadata ---------------------------------------------------------------------------

TMetadata::TMetadata(const platform::xml::TXmlNode& MetadataElem) {
    const platform::xml::TXmlNode name = MetadataElem.SelectSingleNode("naam");
    // An entry without "naam" aborts the whole entry. LoadMetadataConfig catches this, keeping the
    // entries it added before.
    if (!name) throw EMetadataError("An entry of the metadata document has no \"naam\" element");
    FName = name.Text();
    // AddKey drops a key equal to one already held, ignoring case.
    for (const auto& key : MetadataElem.SelectNodes("keys/key")) AddKey(key.Text());
    const platform::xml::TXmlNodeList values = MetadataElem.SelectNodes("waarden/waarde");
    // With no "waarde" at all, FValues stays unset. So whenever Values() is set, it holds at least
    // one value, which RefreshMetadataValue and ExecuteBatch rely on.
    if (values.empty()) return;
    FValues.emplace();
    for (const auto& value : values) InsertSorted(*FValues, value.Text());
}

void TMetadata::AddKey(std::string Key) {
    if (!HasKey(Key)) InsertSorted(FKeys, std::move(Key));
}

bool TMetadata::HasKey(std::string_view Key) const {
    return std::any_of(FKeys.begin(), FKeys.end(),
                       [Key](const std::string& held) { return platform::SameText(held, Key); });
}

// ---- model items -------------------------------------------------------------------------

std::string ConstructOf(com::IDispatch* item) {
    switch (com::GetProperty(item, "ObjectType").ToInt()) {
        case ea::otElement: {
            const std::int32_t subtype = com::GetProperty(item, "Subtype").ToInt();
            // Only these element subtypes count as "class". Other elements get an empty construct,
            // and CompleteItem skips them.
            const bool isClass = (subtype >= 0 && subtype <= 3) || subtype == 17;
            return isClass ? "class" : "";
        }
        case ea::otPackage:
            return "package";
        case ea::otConnector:
            // Any connector whose Subtype text is not exactly "Generalization" counts as an
            // association.
            return com::GetProperty(item, "Subtype").ToString() == "Generalization"
                       ? "generalization"
                       : "association";
        case ea::otConnectorEnd:
            return "associationend";
        case ea::otAttribute:
            return "attribute";
        case ea::otDatatype:
            return "datatype";
        default:
            return "";
    }
}

std::vector<std::string> SplitStereotypes(std::string_view StereotypeEx) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : StereotypeEx) {
        // "A,,B\r\nC" gives ["A","B","C"]. The double comma and the "\r\n" pair only produce empty
        // pieces, which are dropped.
        if (c == ',' || c == '\r' || c == '\n') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has no guaranteed content, so it is cleared before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// ---- TMetadataFrm ------------------------------------------------------------------------

TMetadataFrm::TMetadataFrm(QWidget* owner)
    : TModalForm(owner, "Complement required MIM tagged values") {
    setObjectName("MetadataFrm");
    // The controls must exist before SetTabOrder links them.
    CreateControls();
    SetTabOrder();
    // Wide enough for the caption beside the title bar's icon and close button. Set on the
    // layout, so that the layout's own minimum (the lists growing with their entries) still
    // holds for the dialog.
    static_cast<QBoxLayout*>(layout())->addStrut(
        fontMetrics().horizontalAdvance(windowTitle()) +
        3 * style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

TMetadataFrm::~TMetadataFrm() = default;

void TMetadataFrm::CreateControls() {
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    // Each call puts the label in column 0 and the field in column 1 of the next free row.
    // rowCount grows as rows are added.
    auto addRow = [&](QLabel*& label, const char* labelName, const char* text, QWidget* field) {
        label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(labelName);
        label->setBuddy(field);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    // The lists grow with their longest entry, so no name or value is shown cut.
    auto makeList = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setEditable(false);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    };

    ProcessComboBox = makeList("ProcessComboBox");
    addRow(ProcessLabel, "ProcessLabel", "Use config from process", ProcessComboBox);
    MIMVersionComboBox = makeList("MIMVersionComboBox");
    MIMVersionComboBox->addItems({"1.0", "1.1", "1.2"});
    // Index 1 preselects "1.1".
    MIMVersionComboBox->setCurrentIndex(1);
    addRow(MIMVersionLabel, "MIMVersionLabel", "MIM version", MIMVersionComboBox);
    MetadataComboBox = makeList("MetadataComboBox");
    addRow(MetadataNameLabel, "MetadataNameLabel", "Name of tagged value", MetadataComboBox);

    // The value list and the free-text field share one place; one of them is shown.
    ValueComboBox = makeList("ValueComboBox");
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName("ValueEdit");
    addRow(MetadataValueLabel, "MetadataValueLabel", "Value of tagged value", ValueEdit);
    // The value list goes into the same cell as ValueEdit, the row just added.
    // RefreshMetadataValue shows one and hides the other.
    grid->addWidget(ValueComboBox, grid->rowCount() - 1, 1);
    ValueComboBox->hide();

    OverwriteCheckBox = new QCheckBox("Overwrite existing values", this);
    OverwriteCheckBox->setObjectName("OverwriteCheckBox");
    // Each checkbox gets its own row in the field column, under the fields.
    grid->addWidget(OverwriteCheckBox, grid->rowCount(), 1);
    AddAsMemoCheckbox = new QCheckBox("Add as memo field", this);
    AddAsMemoCheckbox->setObjectName("AddAsMemoCheckbox");
    grid->addWidget(AddAsMemoCheckbox, grid->rowCount(), 1);

    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("Execute", QDialogButtonBox::AcceptRole);
    OKButton->setObjectName("OKButton");
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    // Without auto-default, neither button becomes the dialog's default just by taking focus.
    for (QPushButton* button : {OKButton, CancelButton}) button->setAutoDefault(false);
    column->addWidget(buttons);

    // The user's choices only: filling the lists from code raises none of these.
    connect(ProcessComboBox, &QComboBox::activated, this, &TMetadataFrm::ProcessComboBoxChange);
    connect(MIMVersionComboBox, &QComboBox::activated, this,
            &TMetadataFrm::MIMVersionComboBoxChange);
    connect(MetadataComboBox, &QComboBox::activated, this, &TMetadataFrm::MetadataComboBoxClick);
    connect(OKButton, &QPushButton::clicked, this, &TMetadataFrm::OKButtonClick);
    // CancelButtonClick runs before reject ends the modal loop with the cancel result.
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        CancelButtonClick();
        reject();
    });
}

void TMetadataFrm::SetTabOrder() {
    QWidget* const order[] = {ProcessComboBox,   MIMVersionComboBox, ValueComboBox,
                              ValueEdit,         MetadataComboBox,   OverwriteCheckBox,
                              AddAsMemoCheckbox, OKButton,           CancelButton};
    // This chains consecutive pairs, so Tab follows the array's order. Both value controls are
    // listed because either may be the one shown.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

platform::ui::TModalResult TMetadataFrm::ShowFor(QWidget* owner,
                                                 ComPtr<ea::IDualRepository> repository) {
    // If ShowModal throws, for instance while loading the processes, the unique_ptr still frees
    // the form.
    auto form = std::make_unique<TMetadataFrm>(owner);
    form->SetRepository(std::move(repository));
    const platform::ui::TModalResult result = form->ShowModal();
    // Closing has handed the form to the event loop to be freed (FormClose).
    static_cast<void>(form.release());
    return result;
}

platform::ui::TModalResult TMetadataFrm::ShowModal() {
    const platform::ui::TModalResult result = TModalForm::ShowModal();
    // This runs after the modal loop returns, for every result.
    FormClose();
    return result;
}

void TMetadataFrm::FormShow() {
    // Processes load first because LoadMetadataConfig reads the chosen process's text.
    LoadProcesses();
    LoadMetadataConfig();
}

void TMetadataFrm::ProcessComboBoxChange() {
    // The old entries are freed before the reload. LoadMetadataConfig only clears the list, not
    // FMetadata.
    ClearMetadataComboBox();
    LoadMetadataConfig();
}

void TMetadataFrm::MIMVersionComboBoxChange() {
    ClearMetadataComboBox();
    LoadMetadataConfig();
}

void TMetadataFrm::MetadataComboBoxClick() {
    RefreshMetadataValue();
}

void TMetadataFrm::FormClose() {
    ClearMetadataComboBox();
    // deleteLater frees the form once control is back in the event loop, not while its own method
    // is running.
    if (FFreeOnClose) deleteLater();
}

void TMetadataFrm::LoadProcesses() {
    ProcessComboBox->clear();
    // The configurations are fetched only while the settings hold no process.
    if (ZelvantoSettings->AvailableProcesses().empty()) ZelvantoSettings->LoadAvailableConfigs();
    for (const std::string& process : ZelvantoSettings->AvailableProcesses())
        ProcessComboBox->addItem(QString::fromStdString(process));
    // With no process matching the default name, the last one is chosen. With an empty list this
    // is -1, which leaves no selection and an empty current text.
    int selected = ProcessComboBox->count() - 1;
    for (int i = 0; i < ProcessComboBox->count(); ++i) {
        if (platform::SameText(ProcessComboBox->itemText(i).toStdString(),
                               ZelvantoSettings->DefaultProcessName())) {
            selected = i;
            break;
        }
    }
    ProcessComboBox->setCurrentIndex(selected);
}

std::string TMetadataFrm::GetVersionFormProcess(std::string_view Process) {
    const auto colon = Process.find(':');
    // "proc:2.1" gives "2.1", and text without a colon is returned whole. The first colon splits,
    // so "a:b:c" gives "b:c".
    return std::string(colon == std::string_view::npos ? Process : Process.substr(colon + 1));
}

void TMetadataFrm::LoadMetadataConfig() {
    MetadataComboBox->clear();
    // The values are encoded so that a "&" or "#" in a process name cannot change the request.
    const std::string url = ServiceAddress(
        *ZelvantoSettings, "metagegevens",
        {{"version", GetVersionFormProcess(ProcessComboBox->currentText().toStdString())},
         {"mimVersion", MIMVersionComboBox->currentText().toStdString()}});
    // Neither the URL's nor the proxy's user information is logged or shown.
    const std::string failure =
        FailedRequestText("Error getting config XML from ", url, ZelvantoSettings->Proxy());
    try {
        const platform::http::HttpResponse response = ZelvantoSettings->GetHttpClient()->Get(url);
        // Every status other than 200 counts as failure, other 2xx codes included, and the list
        // stays empty.
        if (response.StatusCode != 200) {
            Log().Error(
                WithHttpStatus(failure, response.StatusCode, THttpStatusForm::AfterSemicolon));
            MessageDlg(failure, TMsgDlgType::mtError, mbOK);
            return;
        }
        // Parsed from the raw bytes in the encoding the document declares; a body that does not
        // parse leaves the document, and so the list, empty.
        platform::xml::TXmlDocument document;
        document.Load(response.Body);
        // Takes each "metagegeven" child of the root element. An entry that throws stops the loop,
        // and the catch below keeps the entries added so far.
        for (const auto& element : document.SelectNodes("/*/metagegeven"))
            AddMetadata(std::make_unique<TMetadata>(element));
    } catch (const std::exception& error) {
        Log().Error(failure, error);
        MessageDlg(failure, TMsgDlgType::mtError, mbOK);
    }
    // With an empty list, the value field is left as it was.
    if (MetadataComboBox->count() > 0) {
        MetadataComboBox->setCurrentIndex(0);
        RefreshMetadataValue();
    }
}

void TMetadataFrm::AddMetadata(std::unique_ptr<TMetadata> metadata) {
    // The list keeps itself in alphabetical order, ignoring case.
    const QString name = QString::fromStdString(metadata->Name());
    int at = MetadataComboBox->count();
    // This walks back from the end while the previous name sorts after the new one. For
    // ["alpha","Gamma"] and "beta", it passes "Gamma", stops at "alpha" and inserts at 1.
    while (at > 0 &&
           QString::compare(MetadataComboBox->itemText(at - 1), name, Qt::CaseInsensitive) > 0)
        --at;
    // The pointer stays valid while FMetadata holds the entry, because moving a unique_ptr does
    // not move the object.
    MetadataComboBox->insertItem(at, name,
                                 QVariant::fromValue(reinterpret_cast<quintptr>(metadata.get())));
    FMetadata.push_back(std::move(metadata));
}

const TMetadata* TMetadataFrm::SelectedMetadata() const {
    const QVariant data = MetadataComboBox->currentData();
    // With no current item the data is invalid, so the result is nullptr.
    return data.isValid() ? reinterpret_cast<const TMetadata*>(data.value<quintptr>()) : nullptr;
}

void TMetadataFrm::ClearMetadataComboBox() {
    // The list is emptied before the entries are freed, so no item keeps a pointer to a freed
    // entry.
    MetadataComboBox->clear();
    FMetadata.clear();
}

void TMetadataFrm::RefreshMetadataValue() {
    const TMetadata* metadata = SelectedMetadata();
    if (metadata && metadata->Values() && !metadata->Values()->empty()) {
        ValueEdit->hide();
        ValueComboBox->clear();
        for (const std::string& value : *metadata->Values())
            ValueComboBox->addItem(QString::fromStdString(value));
        ValueComboBox->setCurrentIndex(0);
        ValueComboBox->show();
    } else {
        ValueComboBox->hide();
        ValueEdit->clear();
        ValueEdit->show();
    }
}

void TMetadataFrm::OKButtonClick() {
    // Execute closes the dialog however the run ends. A failing run leaves what it wrote so
    // far; the user is told why it stopped.
    try {
        Execute();
    } catch (const std::exception& error) {
        MessageDlg(error.what(), TMsgDlgType::mtError, mbOK);
    }
    // The dialog closes with the accept result whether the run was declined, completed or failed.
    accept();
}

void TMetadataFrm::Execute() {
    if (MessageDlg(ConfirmationText, TMsgDlgType::mtConfirmation, mbYes | mbNo) !=
        platform::ui::mrYes)
        return;
    ExecuteBatch();
    // The model view is refreshed only when at least one write happened.
    if (FCount > 0) ea::RefreshModelView(FRepository.Get(), 0);
    platform::ui::ShowMessage(ReadyText(FCount));
}

void TMetadataFrm::ExecuteBatch() {
    FCount = 0;
    const TMetadata* metadata = SelectedMetadata();
    if (!metadata)
        throw EMetadataError(
            "No tagged value is chosen: the service listed none for this process and MIM version");
    // This reads from the control that RefreshMetadataValue shows: the list when the entry has
    // values, else the free-text field.
    const std::string value = metadata->Values() ? ValueComboBox->currentText().toStdString()
                                                 : ValueEdit->text().toStdString();
    // All items are gathered before any is changed.
    for (const auto& item : GatherConstructs()) CompleteItem(item.Get(), *metadata, value);
}

// Every element of the element set, each followed by its attributes and its connectors. A
// connector between two gathered elements is gathered once for each of them.
std::vector<ComPtr<com::IDispatch>> TMetadataFrm::GatherConstructs() const {
    std::vector<ComPtr<com::IDispatch>> items;
    const ComPtr<ea::IDualCollection> elements = ea::GetElementSet(FRepository.Get(), "", 0);
    const ea::SHORT count = ea::Count(elements.Get());
    for (ea::SHORT i = 0; i < count; ++i) {
        const ComPtr<ea::IDualElement> element = ea::GetAtAs<ea::IDualElement>(elements.Get(), i);
        items.push_back(ComPtr<com::IDispatch>(element.Get()));
        AppendMembers(items, ea::Attributes(element.Get()).Get());
        AppendMembers(items, ea::Connectors(element.Get()).Get());
    }
    return items;
}

void TMetadataFrm::CompleteItem(com::IDispatch* item, const TMetadata& metadata,
                                const std::string& value) {
    const std::string construct = ConstructOf(item);
    // Items without a construct word, or without a stereotype matching one of the entry's keys,
    // are left untouched.
    if (construct.empty()) return;
    if (!MatchesAnyStereotype(construct, com::GetProperty(item, "StereotypeEx").ToString(),
                              metadata))
        return;
    const ComPtr<com::IDispatch> tags = TaggedValuesOf(item);
    const Variant found =
        com::CallMethod(tags.Get(), "GetByName", {Variant::FromString(metadata.Name())});
    ComPtr<com::IDispatch> tag;
    // A missing tag is created with an empty value and saved. It is then written and saved again
    // below, so a new tag always gets the value.
    if (IsEmptyOrNull(found)) {
        tag = RequireObject(
            com::CallMethod(tags.Get(), "AddNew",
                            {Variant::FromString(metadata.Name()), Variant::FromString("")}),
            "AddNew");
        com::CallMethod(tag.Get(), "Update");
    } else {
        tag = RequireObject(found, "GetByName");
        // A tag holding only whitespace counts as blank and is filled. Any other existing text is
        // kept unless Overwrite is checked.
        if (!platform::Trim(CurrentText(tag.Get())).empty() && !OverwriteCheckBox->isChecked())
            return;
    }
    if (AddAsMemoCheckbox->isChecked()) {
        com::SetProperty(tag.Get(), "Value", Variant::FromString(MemoValue));
        // As a memo, the marker goes into Value and the chosen text into Notes.
        com::SetProperty(tag.Get(), "Notes", Variant::FromString(value));
    } else {
        com::SetProperty(tag.Get(), "Value", Variant::FromString(value));
    }
    com::CallMethod(tag.Get(), "Update");
    // A connector gathered once per end can be written and counted twice: with Overwrite checked,
    // or when the value is blank.
    ++FCount;
    // TaggedValues is asked for afresh before Refresh, rather than reusing `tags`.
    com::CallMethod(TaggedValuesOf(item).Get(), "Refresh");
}

}  // namespace zelvanto
