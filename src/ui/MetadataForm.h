// The "Complement required MIM tagged values" dialog: fetches from the service the tagged
// values that a process version and a MIM version require, lets the user pick one and a value
// for it, and writes that value onto every element of the model's element set, and onto their
// attributes and connectors, whose construct and stereotype the entry names and which lack the
// tagged value or have it blank (or, on request, over existing values).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"
#include "platform/ui/UserInterface.h"
#include "platform/xml/XmlDocument.h"
#include "ui/ModalForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvanto {

// A metadata document entry that cannot be read, or a run without a chosen entry.
class EMetadataError : public platform::Exception {
  public:
    using Exception::Exception;
};

// One entry of the metadata document: the tagged value's name, the keys it applies to (each
// a construct word, "|" and a stereotype name) and, where the document gives them, the values
// it allows.
class TMetadata {
  public:
    // Reads one "metagegeven" element; raises EMetadataError when it has no "naam".
    explicit TMetadata(const platform::xml::TXmlNode& MetadataElem);

    const std::string& Name() const { return FName; }
    // Sorted ignoring case, each key once.
    const std::vector<std::string>& Keys() const { return FKeys; }
    // Sorted ignoring case; nothing when the entry lists no value at all.
    const std::optional<std::vector<std::string>>& Values() const { return FValues; }
    // Whether the entry holds the key, compared ignoring case.
    bool HasKey(std::string_view Key) const;

  private:
    void AddKey(std::string Key);

    std::string FName;
    std::vector<std::string> FKeys;
    std::optional<std::vector<std::string>> FValues;
};

// The construct word of a model item ("class", "package", "generalization", "association",
// "associationend", "attribute", "datatype"), from its late-bound ObjectType and Subtype;
// empty for an item that has none.
std::string ConstructOf(platform::com::IDispatch* item);

// The stereotype names of a StereotypeEx text: split at "," and line breaks, empty pieces
// dropped, the others kept as they are (not trimmed).
std::vector<std::string> SplitStereotypes(std::string_view StereotypeEx);

class TMetadataFrm : public TModalForm {
    Q_OBJECT

  public:
    explicit TMetadataFrm(QWidget* owner);
    ~TMetadataFrm() override;

    // Opens a dialog for the repository modally; the dialog frees itself once closed. A failure
    // to load the processes (the service configuration) passes to the caller.
    static platform::ui::TModalResult ShowFor(
        QWidget* owner, platform::com::ComPtr<platform::ea::IDualRepository> repository);

    // Fills the lists and shows the dialog modally: mrOk when closed by Execute, else mrCancel.
    // A failure to load the processes passes to the caller and the dialog does not open.
    platform::ui::TModalResult ShowModal();

    const platform::com::ComPtr<platform::ea::IDualRepository>& Repository() const {
        return FRepository;
    }
    // Must be set before the dialog is shown.
    void SetRepository(platform::com::ComPtr<platform::ea::IDualRepository> repository) {
        FRepository = std::move(repository);
    }
    // The number of tagged-value writes of the last run.
    std::int32_t Count() const { return FCount; }
    // Closing frees the form (the default); a form that lives on the stack turns this off.
    void SetFreeOnClose(bool free) { FFreeOnClose = free; }
    // The entry of the chosen name; nil when the list is empty.
    const TMetadata* SelectedMetadata() const;

    QLabel* ProcessLabel = nullptr;
    QComboBox* ProcessComboBox = nullptr;
    QLabel* MIMVersionLabel = nullptr;
    QComboBox* MIMVersionComboBox = nullptr;
    QLabel* MetadataNameLabel = nullptr;
    QComboBox* MetadataComboBox = nullptr;
    QLabel* MetadataValueLabel = nullptr;
    QComboBox* ValueComboBox = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QCheckBox* OverwriteCheckBox = nullptr;
    QCheckBox* AddAsMemoCheckbox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The handlers of the user's actions, wired to the controls.
    void FormShow() override;
    void ProcessComboBoxChange();
    void MIMVersionComboBoxChange();
    void MetadataComboBoxClick();
    // Asks for confirmation, completes the model, reports the count; closes the dialog.
    void OKButtonClick();
    void CancelButtonClick() {}
    void FormClose();

  private:
    void CreateControls();
    void SetTabOrder();
    void LoadProcesses();
    void LoadMetadataConfig();
    void RefreshMetadataValue();
    void ClearMetadataComboBox();
    void AddMetadata(std::unique_ptr<TMetadata> metadata);
    void Execute();
    void ExecuteBatch();
    std::vector<platform::com::ComPtr<platform::com::IDispatch>> GatherConstructs() const;
    void CompleteItem(platform::com::IDispatch* item, const TMetadata& metadata,
                      const std::string& value);
    static std::string GetVersionFormProcess(std::string_view Process);

    platform::com::ComPtr<platform::ea::IDualRepository> FRepository;
    std::int32_t FCount = 0;
    // The entries of MetadataComboBox's items; each item's data points at its entry.
    std::vector<std::unique_ptr<TMetadata>> FMetadata;
    bool FFreeOnClose = true;
};

}  // namespace zelvanto
