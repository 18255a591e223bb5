// An add-in library for the host's tests: it serves an add-in class that writes every call
// EA makes to the file named by RECORDING_ADDIN_LOG, offers a menu with sub-menus, opens a
// tab and a window of its own control on request, and fails on request; and the control,
// which holds the repository it is given (as the add-in's windows do) and records its end.
#include <dlfcn.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/ui/ActiveForm.h"
#include "support/TableDispatch.h"

namespace {

namespace com = zelvanto::platform::com;
using com::DispArgs;
using com::DispMember;
using com::Variant;
using zelvanto::testing::TTableDispatch;

// AddinClass and ControlClass become the class ids registered in Loaded, and Library is the
// type-library id that Registration stamps on both of them.
constexpr com::CLSID AddinClass = com::MakeGuid("{5E0C1C2A-9B7D-4C55-8D1E-3F2A6B7C8D01}");
constexpr com::CLSID ControlClass = com::MakeGuid("{5E0C1C2A-9B7D-4C55-8D1E-3F2A6B7C8D02}");
constexpr com::GUID Library = com::MakeGuid("{5E0C1C2A-9B7D-4C55-8D1E-3F2A6B7C8D00}");

// A temporary stream is opened, written and closed for each line, so each record reaches the file
// before this statement ends. When RECORDING_ADDIN_LOG is unset, nothing is written and no error
// is raised.
void Record(const std::string& line) {
    if (const char* file = std::getenv("RECORDING_ADDIN_LOG"))
        std::ofstream(file, std::ios::app) << line << "\n";
}

// The control that the add-in's tabs and windows are made of. Its one dispatch member is the
// Repository property, DISPID 1. Its destructor writes "control destroyed", so a log shows when
// the host let go of the last reference.
class RecordingControl : public TTableDispatch<zelvanto::platform::ui::IActiveFormWidget> {
  public:
    // The label and buttons are created with widget_ as their Qt parent, so Qt deletes them along
    // with widget_. Only widget_ itself is owned through the unique_ptr.
    RecordingControl() : widget_(std::make_unique<QWidget>()) {
        widget_->setObjectName("RecorderControl");
        auto* layout = new QVBoxLayout(widget_.get());
        layout->addWidget(new QLabel("Recorder control", widget_.get()));
        auto* knock = new QPushButton("&Knock", widget_.get());
        layout->addWidget(knock);
        // Clicking Knock appends "knocked" to the log. Locked is disabled and connected to
        // nothing.
        QObject::connect(knock, &QPushButton::clicked, [] { Record("knocked"); });
        auto* locked = new QPushButton("Locked", widget_.get());
        locked->setEnabled(false);
        layout->addWidget(locked);
        // The setter stores the given dispatch in repository_, so the repository stays referenced
        // for as long as this control lives. The getter answers that same pointer.
        FTable.Add(DispMember::Property(
            u"Repository", 1,
            [this](const DispArgs&) { return Variant::FromDispatch(repository_.Get()); },
            [this](const DispArgs&, const Variant& value) { repository_ = value.ToDispatch(); }));
    }
    ~RecordingControl() override { Record("control destroyed"); }
    // Hands out the widget without giving up ownership. It still ends with the control.
    com::HRESULT GetWidget(QWidget** widget) override {
        *widget = widget_.get();
        return com::S_OK;
    }

  private:
    std::unique_ptr<QWidget> widget_;
    com::ComPtr<com::IDispatch> repository_;  // held, as the add-in's windows hold theirs
};

// A dialog with a field of each kind; records what it was answered with.
void Ask() {
    // exec runs a modal loop, so the EA_MenuClick call that opened the dialog does not return
    // until OK or Cancel is pressed. The fields are read afterwards in either case.
    QDialog dialog;
    dialog.setWindowTitle("Recorder asks");
    auto* layout = new QVBoxLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    // The object names let the fields be found by name in the widget tree.
    name->setObjectName("NameEdit");
    auto* kind = new QComboBox(&dialog);
    kind->setObjectName("KindBox");
    kind->addItems({"One", "Two"});
    auto* sure = new QCheckBox("Sure", &dialog);
    sure->setObjectName("SureBox");
    auto* ok = new QPushButton("&OK", &dialog);
    auto* cancel = new QPushButton("Cancel", &dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{name, kind, sure, ok, cancel})
        layout->addWidget(w);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Five "|"-separated fields follow "asked". For example, typing "x", leaving "One", ticking
    // nothing and pressing Cancel writes "asked|x|One|unsure|rejected".
    Record("asked|" + name->text().toStdString() + "|" + kind->currentText().toStdString() + "|" +
           (sure->isChecked() ? "sure" : "unsure") + "|" + (accepted ? "accepted" : "rejected"));
}

// Answers the argument at index as text, or "" when the call passed fewer arguments. For example,
// with three arguments, Text(args, 3) is "". The handlers below read their positions through it.
std::string Text(const DispArgs& args, std::size_t index) {
    return args.Count() > index ? args.Value(index).ToString() : std::string();
}

// The add-in object. Each member is registered in FTable under a fixed DISPID, and each handler
// writes its record before doing anything else, so the log keeps the order of calls even when a
// handler then throws.
class RecordingAddin : public TTableDispatch<> {
  public:
    RecordingAddin() {
        // Builds a handler that writes the name followed by every argument from position from
        // onward, each prefixed with "|", and answers an empty Variant. For example, with from 1
        // and arguments (r, "a", "b") it writes "...|a|b", skipping r.
        auto recorded = [](const char* name, std::size_t from) {
            return [name, from](const DispArgs& args) {
                std::string line = name;
                for (std::size_t i = from; i < args.Count(); ++i)
                    line += "|" + args.Value(i).ToString();
                Record(line);
                return Variant();
            };
        };
        // Unlike the recorded handlers, EA_Connect answers an empty string rather than an empty
        // Variant.
        FTable.Add(DispMember::Method(u"EA_Connect", 1, [](const DispArgs&) {
            Record("EA_Connect");
            return Variant::FromString("");
        }));
        FTable.Add(DispMember::Method(u"EA_Disconnect", 2, recorded("EA_Disconnect", 0)));
        FTable.Add(DispMember::Method(u"EA_FileOpen", 7, recorded("EA_FileOpen", 1)));
        FTable.Add(DispMember::Method(u"EA_FileClose", 8, recorded("EA_FileClose", 1)));
        FTable.Add(DispMember::Method(u"EA_OnContextItemChanged", 9,
                                      recorded("EA_OnContextItemChanged", 1)));
        // Asked with no menu name, it answers the single item "-&Recorder". Asked for "-&More", it
        // answers "Deep". Any other name, "-&Recorder" included, gets the eight-item list, so
        // those two names lead one level deeper each.
        FTable.Add(DispMember::Method(u"EA_GetMenuItems", 3, [](const DispArgs& args) {
            const std::string menu = Text(args, 2);
            Record("EA_GetMenuItems|" + Text(args, 1) + "|" + menu);
            if (menu.empty()) return Variant::FromString("-&Recorder");
            if (menu == "-&More") return Variant::FromStrings({"Deep"});
            return Variant::FromStrings({"&Open tab", "Open &window", "&Remove tab", "-", "-&More",
                                         "Disabled", "&Fail", "&Ask"});
        }));
        // Writes through by-reference arguments: argument 4 becomes false for "Disabled", and
        // argument 5 becomes true for "Deep". Every other item leaves both as the caller passed
        // them.
        FTable.Add(DispMember::Method(u"EA_GetMenuState", 4, [](const DispArgs& args) {
            const std::string item = Text(args, 3);
            Record("EA_GetMenuState|" + Text(args, 1) + "|" + Text(args, 2) + "|" + item);
            if (item == "Disabled") args.SetRef(4, Variant::FromBool(false));
            if (item == "Deep") args.SetRef(5, Variant::FromBool(true));
            return Variant();
        }));
        // Items are compared by their exact text, "&" included. The click is recorded first, so
        // "&Fail" still leaves its line before the E_FAIL exception reaches the caller.
        FTable.Add(DispMember::Method(u"EA_MenuClick", 5, [](const DispArgs& args) {
            const std::string item = Text(args, 3);
            Record("EA_MenuClick|" + Text(args, 1) + "|" + Text(args, 2) + "|" + item);
            com::IDispatch* repository = args.Value(0).ToDispatch().Get();
            if (item == "&Ask") Ask();
            if (item == "&Fail") throw com::OleException(com::E_FAIL, "Recorder failed on purpose");
            // The host creates a "Recording.Control" for the tab, and Hold then gives that control
            // the repository, so the control keeps it the way the add-in's own windows do.
            if (item == "&Open tab") Hold(CallOn(repository, "AddTab", "Recorder tab"), repository);
            if (item == "&Remove tab")
                com::CallMethod(repository, "RemoveTab", {Variant::FromString("Recorder tab")});
            // The window is added, handed the repository, and then shown under the same name
            // "Recorder window" that AddWindow gave it.
            if (item == "Open &window") {
                Hold(CallOn(repository, "AddWindow", "Recorder window"), repository);
                com::CallMethod(repository, "ShowAddinWindow",
                                {Variant::FromString("Recorder window")});
            }
            return Variant();
        }));
    }

  private:
    // Calls AddTab or AddWindow with the caption and the ProgID "Recording.Control", which
    // Registration builds from "Recording." and "Control". Answers the control the host returns.
    static com::ComPtr<com::IDispatch> CallOn(com::IDispatch* repository, const char* member,
                                              const char* name) {
        return com::CallMethod(
                   repository, member,
                   {Variant::FromString(name), Variant::FromString("Recording.Control")})
            .ToDispatch();
    }
    // Sets DISPID 1 of RecordingControl, Repository, on the new control.
    static void Hold(const com::ComPtr<com::IDispatch>& control, com::IDispatch* repository) {
        com::SetProperty(control.Get(), "Repository", Variant::FromDispatch(repository));
    }
};

// Finds the path of the library holding this code by asking dladdr about the address of this very
// function. Answers "" when no file name is filled in. DllInstall registers the classes under this
// path.
std::string ModulePath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ModulePath), &info);
    return info.dli_fname ? info.dli_fname : "";
}

// For name "Control", this derives progId "Recording.Control" and description "Recording Control".
// Both classes get the same type-library id.
com::ClassRegistration Registration(const com::CLSID& clsid, const char* name,
                                    std::function<com::ComPtr<com::IUnknown>()> create) {
    com::ClassRegistration c;
    c.clsid = clsid;
    c.className = name;
    c.progId = std::string("Recording.") + name;
    c.description = std::string("Recording ") + name;
    c.typeLibId = Library;
    c.create = std::move(create);
    return c;
}

// Runs when the library is loaded, so both classes are registered before any exported function can
// be called. Only the control is marked apartment-threaded and registered as a control.
__attribute__((constructor)) void Loaded() {
    com::ComServer().RegisterClass(Registration(AddinClass, "Addin", [] {
        return com::ComPtr<com::IUnknown>(
            static_cast<com::IDispatch*>(com::MakeCom<RecordingAddin>().Get()));
    }));
    com::ClassRegistration control = Registration(ControlClass, "Control", [] {
        return com::ComPtr<com::IUnknown>(
            static_cast<com::IDispatch*>(com::MakeCom<RecordingControl>().Get()));
    });
    control.threading = com::ThreadingModel::Apartment;
    control.control = com::ControlRegistration{};
    com::ComServer().RegisterClass(std::move(control));
}

}  // namespace

// C linkage and default visibility keep these names unmangled and visible to a loader looking them
// up by name.
#define RECORDING_EXPORT extern "C" __attribute__((visibility("default")))

RECORDING_EXPORT com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& riid,
                                                void** object) {
    return com::ComServer().GetClassObject(clsid, riid, object);
}

// The answer comes from the server's static CanUnloadNow.
RECORDING_EXPORT com::HRESULT DllCanUnloadNow() {
    return com::TComServer::CanUnloadNow();
}

// Edits the current user's hive: it registers every class under ModulePath when install is set and
// unregisters them otherwise. The second argument is ignored, and the HRESULT comes from Safecall
// around the edit.
RECORDING_EXPORT com::HRESULT DllInstall(com::BOOL install, const com::OLECHAR*) {
    return com::Safecall([&] {
        com::Registry::Edit(com::RegistryHive::CurrentUser, [&](com::Registry& registry) {
            if (install)
                com::ComServer().RegisterClasses(registry, ModulePath());
            else
                com::ComServer().UnregisterClasses(registry);
        });
    });
}
