/*
 * Acts as the COM add-in object EA calls: GetIDsOfNames and Invoke go through a dispatch table to
 * the EA_ callbacks, each run inside Safecall. Menu clicks reach a static table of commands, most
 * of which need the main panel window, which is added lazily and reached through the address of
 * its panel object. Publishing builds a job with its own settings and runs it on a background
 * worker; progress and completion reports come back through callbacks that use FCanJobStart and
 * FBlockingJob as a gate, so jobs that arrive while one is exporting queue in FWaitingJobs and
 * start one by one. A package can be published when it carries a configured stereotype or a
 * Zelvanto tagged value. The module functions register the class and start and stop exception
 * tracking.
 */
#include "addin/Addin.h"

#include <algorithm>
#include <filesystem>

#include "addin/ZelvantoPanel.h"
#include "base/ExceptionLog.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "base/Utils.h"
#include "jobs/JobPathRegistry.h"
#include "platform/Text.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/TypeInfo.h"
#include "platform/ea/Calls.h"
#include "platform/ui/UserInterface.h"
#include "platform/win/Folders.h"
#include "platform/win/OwnFolders.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "typelib/ClassRegistrations.h"
#include "typelib/TypeLibraryDispatch.h"

namespace zelvanto {

using namespace platform::com;
namespace ea = platform::ea;
namespace st = platform::stacktrace;
namespace ui = platform::ui;
using platform::AsciiLowerCase;
using platform::Exception;
using platform::Trim;
using platform::TryStrToInt64;

namespace {
// Shown instead of running a command that needs the main panel.
const std::string LiteEditionText =
    "Zelvanto SaaS is not available in the Lite edition of Enterprise Architect";
}

// FDispatch answers GetIDsOfNames and Invoke below on behalf of this object.
TAddin::TAddin() : FDispatch(MakeAddinDispatchTable(this)) {}

TAddin::~TAddin() {
    // Resetting FAlive first expires the weak copies held by the worker callbacks, so reports that
    // arrive from now on are dropped and never reach a dying object.
    FAlive.reset();
    ReleaseTabs();
    RemoveExceptionNotifier();
}

void TAddin::Initialize() {
    // Called by the class factory right after construction, so the notifier is in place before EA
    // makes any call.
    RegisterExceptionNotifier();
}

// While the object exists, every exception raised in the add-in goes to the log.
void TAddin::RegisterExceptionNotifier() {
    // The lambda captures this, so the destructor must reset the registration before the object
    // goes away.
    FNotifier =
        st::TExceptNotifierRegistration([this](const st::TExceptObject& object, void* address,
                                               bool isOS) { LogException(object, address, isOS); });
}

void TAddin::RemoveExceptionNotifier() {
    FNotifier.Reset();
}

void TAddin::LogException(const st::TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS) {
    Log().Error(FormatExceptionEntry(ExceptObj, ExceptAddr, IsOS));
}

HRESULT TAddin::GetTypeInfoCount(std::uint32_t* count) {
    return platform::com::AnswerTypeInfoCount(count);
}

HRESULT TAddin::GetTypeInfo(std::uint32_t index, LCID, void** typeInfo) {
    // The LCID is ignored; the index is checked by AnswerTypeInfo against the type library's
    // IAddin entry.
    return platform::com::AnswerTypeInfo(EAZelvantoAddinTypeLibrary(),
                                         EAZelvantoAddinType("IAddin"), index, typeInfo);
}

HRESULT TAddin::GetIDsOfNames(const IID&, const OLECHAR** names, std::uint32_t count, LCID,
                              DISPID* ids) {
    return FDispatch.GetIDsOfNames(names, count, ids);
}

HRESULT TAddin::Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) {
    return FDispatch.Invoke(id, flags, params, result, excepInfo, argErr);
}

// ---- connection and model files -------------------------------------------------------

HRESULT TAddin::EA_Connect(IDualRepository* Repository, BSTR* Result) {
    return Safecall([&] {
        // EA must pass a place for the answer; the empty string it receives tells EA nothing more.
        if (!Result) throw OleException(E_POINTER, "EA_Connect needs a result");
        *Result = nullptr;
        FRepository = ComPtr<IDualRepository>(Repository);
        // The version, edition and bitness end up in the global EAVersion string.
        EAVersion = GetAppVersionStr() + " (" + GetEAEdition(FRepository.Get()) + ", 64-bits)";
    });
}

HRESULT TAddin::EA_Disconnect() {
    return Safecall([&] { FRepository.Reset(); });
}

HRESULT TAddin::EA_ShowHelp(IDualRepository*, BSTR, BSTR, BSTR) {
    return Safecall([] {});
}

HRESULT TAddin::EA_FileOpen(IDualRepository* Repository) {
    return Safecall([&] { InitializeAddin(Repository); });
}

// The waiting jobs are kept across model files: they belong to the add-in, not the model.
void TAddin::InitializeAddin(IDualRepository* Repository) {
    // Each opened model starts with the panel not yet requested, the job gate open and no job
    // holding it.
    FRepository = ComPtr<IDualRepository>(Repository);
    FFullyLoaded = true;
    FZelvantoCalled = false;
    FCanJobStart = true;
    FBlockingJob = nullptr;
}

namespace {

// Removes the tab when its reference is set and the tab is still open.
template <class I>
void RemoveOpenTab(IDualRepository* repository, ComPtr<I>& tab, const char* tabName) {
    // Only a positive answer from IsTabOpen counts as open; a tab that is already closed keeps its
    // reference.
    if (tab && ea::IsTabOpen(repository, tabName) > 0) {
        ea::RemoveTab(repository, tabName);
        tab.Reset();
    }
}

}  // namespace

HRESULT TAddin::EA_FileClose(IDualRepository* Repository) {
    return Safecall([&] {
        try {
            // As far as possible: what a running job uses, other users' entries and links stay.
            platform::win::RemoveFolderTree(
                std::filesystem::path(platform::win::GetTempDirectory()) / "EAZelvanto",
                [](const std::filesystem::path& path) { return !MayRemoveJobPath(path); });
            RemoveOpenTab(Repository, MessageFrm, MessagesTabName);
            RemoveOpenTab(Repository, JobListFrm, JobListTabName);
            RemoveOpenTab(Repository, ReportFrm, ReportTabName);
        } catch (const std::exception&) {
            // A failing step ends the clean-up silently; the notifier has logged it.
        }
    });
}

// ---- menu -------------------------------------------------------------------------------

HRESULT TAddin::EA_GetMenuItems(IDualRepository*, BSTR, BSTR MenuName, VARIANT* Result) {
    return Safecall([&] {
        if (!Result) throw OleException(E_POINTER, "EA_GetMenuItems needs a result");
        VariantInit(Result);
        const std::string menu = BstrToUtf8(MenuName);
        Variant answer;
        // An empty menu name asks for the top-level entry, answered as a single string rather than
        // a list.
        if (menu.empty()) {
            answer = Variant::FromString(menuMain);
        } else if (menu == menuUtilities) {
            answer = Variant::FromStrings({std::string(menuMetadata)});
        } else {
            std::vector<std::string> items;
            // Publish is offered only after a model has been opened; "-" entries are separators.
            if (FFullyLoaded) items.emplace_back(menuPublish);
            for (std::string_view item :
                 {menuSettings, menuJobList, std::string_view("-"), menuChangePassword, menuAddUser,
                  menuDeleteUser, menuResetPassword, std::string_view("-"), menuUtilities,
                  std::string_view("-"), menuOpenLog, std::string_view("-"), menuAbout})
                items.emplace_back(item);
            answer = Variant::FromStrings(items);
        }
        *Result = answer.Detach();
    });
}

HRESULT TAddin::EA_GetMenuState(IDualRepository* Repository, BSTR, BSTR MenuName, BSTR ItemName,
                                VARIANT_BOOL* IsEnabled, VARIANT_BOOL* IsChecked) {
    return Safecall([&] {
        if (!IsEnabled || !IsChecked)
            throw OleException(E_POINTER, "EA_GetMenuState needs its flags");
        bool enabled = true;
        // Only Publish in the main menu depends on the context; every other item is always
        // enabled. With no package in context the null package makes CanBePublished answer false.
        if (BstrToUtf8(MenuName) == menuMain && BstrToUtf8(ItemName) == menuPublish) {
            const ea::ContextItem context = ea::GetContextItem(Repository);
            ComPtr<ea::IDualPackage> package;
            if (context.type == ea::otPackage) package = context.item.As<ea::IDualPackage>();
            enabled = CanBePublished(package.Get());
        }
        *IsEnabled = enabled ? VARIANT_TRUE : VARIANT_FALSE;
        *IsChecked = VARIANT_FALSE;
    });
}

HRESULT TAddin::EA_MenuClick(IDualRepository*, BSTR, BSTR MenuName, BSTR ItemName) {
    return Safecall([&] {
        // The first click creates the panel: FZelvantoCalled must be set before
        // GetZelvantoControl, which otherwise adds no window.
        if (!FZelvantoControl) {
            if (!FFullyLoaded) {
                ui::MessageDlg("Please open a project first", ui::TMsgDlgType::mtInformation,
                               ui::mbOK);
                return;
            }
            FZelvantoCalled = true;
            GetZelvantoControl();
        }
        RunMenuCommand(BstrToUtf8(MenuName), BstrToUtf8(ItemName));
    });
}

bool TAddin::IsLiteEdition() {
    return ea::EAEdition(FRepository.Get()) == ea::piLite;
}

void TAddin::RunMenuCommand(std::string_view MenuName, std::string_view ItemName) {
    using Command = void (*)(TAddin&, IZelvantoFrm*, IDualRepository*);
    struct Row {
        std::string_view menu, item;
        bool needsPanel;
        Command run;
    };
    // A click runs the first row matching both menu and item; a pair without a row does nothing.
    // Only Open Log works without the panel, so it runs in the Lite edition too.
    static const Row rows[] = {
        {menuMain, menuSettings, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowSettingsForm()); }},
        {menuMain, menuJobList, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository* r) { OleCheck(c->ShowJobListTab(r)); }},
        {menuUtilities, menuMetadata, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository* r) { OleCheck(c->ShowMetadataForm(r)); }},
        {menuMain, menuAbout, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowAboutForm()); }},
        {menuMain, menuPublish, true,
         [](TAddin& a, IZelvantoFrm*, IDualRepository*) { a.Publish(); }},
        {menuMain, menuOpenLog, false,
         [](TAddin& a, IZelvantoFrm*, IDualRepository*) { a.OpenLogFile(); }},
        {menuMain, menuAddUser, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowAddUserForm()); }},
        {menuMain, menuDeleteUser, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowDeleteUserForm()); }},
        {menuMain, menuChangePassword, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowChangePasswordForm()); }},
        {menuMain, menuResetPassword, true,
         [](TAddin&, IZelvantoFrm* c, IDualRepository*) { OleCheck(c->ShowResetPasswordForm()); }},
    };
    for (const Row& row : rows) {
        if (row.menu != MenuName || row.item != ItemName) continue;
        ComPtr<IZelvantoFrm> control;
        if (row.needsPanel) {
            // Without a main panel (EA's Lite edition) no command may reach it.
            if (IsLiteEdition()) {
                ui::MessageDlg(LiteEditionText, ui::TMsgDlgType::mtInformation, ui::mbOK);
                return;
            }
            control = GetZelvantoControl();
            if (!control) throw Exception("The Zelvanto SaaS window could not be created");
        }
        // Rows that need no panel get a null control, which their lambdas ignore.
        row.run(*this, control.Get(), FRepository.Get());
        return;
    }
}

void TAddin::Publish() {
    // The package is the one last tracked by EA_OnContextItemChanged, checked again since it may
    // have changed.
    if (CanBePublished(FSelectedPackage.Get())) Publish(FSelectedPackage.Get());
}

void TAddin::Publish(ea::IDualPackage* SelectedPackage) {
    if (Trim(ZelvantoSettings->DefaultProcessName()).empty()) {
        ui::MessageDlg("Please set the \"Process\" in the Settings dialog first",
                       ui::TMsgDlgType::mtInformation, ui::mbOK);
        return;
    }
    // The job's settings start from the current settings, which the dialog then fills in; the
    // project tag prefills the dialog.
    auto jobSettings = std::make_unique<TJobSettings>(*ZelvantoSettings);
    const std::string project = GetTaggedValue(SelectedPackage, "Zelvanto project");
    // The package the dialog was shown for is the one published, whatever EA selects while
    // the dialog is open.
    ComPtr<ea::IDualPackage> package(SelectedPackage);
    // Only a confirmed dialog starts a job.
    if (GetZelvantoForm()->ExecutePublishDialog(*jobSettings, project))
        Publish(package, std::move(jobSettings));
}

void TAddin::Publish(ComPtr<ea::IDualPackage> SelectedPackage,
                     std::unique_ptr<TJobSettings> Settings) {
    // The flag lets the panel be created for the job list should it not exist yet.
    FZelvantoCalled = true;
    StartJob(std::make_unique<TJob>(FRepository, std::move(SelectedPackage), std::move(Settings)));
}

std::unique_ptr<TBackgroundWorker> TAddin::NewBackgroundWorker() {
    auto worker = std::make_unique<TBackgroundWorker>();
    worker->SetWorkerSupportsCancellation(true);
    worker->SetWorkerReportsProgress(true);
    worker->SetOnDoWork(&TAddin::BackgroundWorkerDoWork);
    // The callbacks hold only a weak copy of FAlive and skip their work once the add-in is being
    // destroyed.
    const std::weak_ptr<char> alive = FAlive;
    worker->SetOnProgressChanged(
        [this, alive](TCustomBackgroundWorker* sender, TProgressChangedEventArgs& e) {
            if (!alive.expired()) BackgroundWorkerProgressChanged(sender, e);
        });
    worker->SetOnRunWorkerCompleted(
        [this, alive](TCustomBackgroundWorker* sender, TRunWorkerCompletedEventArgs& e) {
            if (!alive.expired()) BackgroundWorkerRunWorkerCompleted(sender, e);
        });
    return worker;
}

// The gate is left as it is: it closes only when a job reports its export phase, so every
// job started before the first report starts at once.
void TAddin::StartJob(std::unique_ptr<TJob> Job) {
    // While the gate is closed, the job waits in arrival order for StartNextJob.
    if (!FCanJobStart) {
        FWaitingJobs.push_back(std::move(Job));
        return;
    }
    ea::ShowAddinWindow(FRepository.Get(), windowName);
    std::unique_ptr<TBackgroundWorker> worker = NewBackgroundWorker();
    TBackgroundWorker* started = worker.get();
    // The raw pointers are taken before the moves empty the unique_ptrs; the job now owns its
    // worker.
    TJob* job = Job.get();
    Job->SetBackgroundWorker(std::move(worker));
    // Every job is in the panel before its worker runs: the panel wakes the UI thread.
    GetZelvantoForm()->AddJob(std::move(Job));
    ea::ShowAddinWindow(FRepository.Get(), windowName);
    // The job travels as the worker's argument; BackgroundWorkerDoWork reads it back.
    started->RunWorkerAsync(job);
}

void TAddin::StartNextJob() {
    if (FWaitingJobs.empty()) return;
    // Waiting jobs start in the order they were queued.
    std::unique_ptr<TJob> next = std::move(FWaitingJobs.front());
    FWaitingJobs.pop_front();
    TJob* started = next.get();
    StartJob(std::move(next));
    // The started job holds the export until a report of its own shows it past it: reports of
    // the previous job still queued for this thread must not start a second one meanwhile.
    FBlockingJob = started;
    FCanJobStart = false;
}

void TAddin::BackgroundWorkerDoWork(TCustomBackgroundWorker* Sender, TDoWorkEventArgs& e) {
    // The pointer form of any_cast answers null when the argument holds no TJob*, so such a run
    // does nothing; the result is set either way for the completion handler.
    TJob* const* held = std::any_cast<TJob*>(&e.Argument());
    TJob* job = held ? *held : nullptr;
    if (job) job->StartJob(static_cast<TBackgroundWorker*>(Sender));
    e.SetResult(job);
}

void TAddin::BackgroundWorkerProgressChanged(TCustomBackgroundWorker*,
                                             TProgressChangedEventArgs& e) {
    TJob* const* held = std::any_cast<TJob*>(&e.UserState());
    TJob* job = held ? *held : nullptr;
    // A status starting "Exporting" closes the gate with this job as holder. Example: job A
    // reports "Exporting", B then waits; A later reports another status, the gate opens, B starts
    // and holds the gate. With nothing waiting, StartNextJob returns and the gate stays open.
    if (job && job->Status().rfind("Exporting", 0) == 0) {
        FBlockingJob = job;
        FCanJobStart = false;
    } else if (job == FBlockingJob) {
        FCanJobStart = true;
        StartNextJob();
    }
    // Reports before the panel object is fetched refresh nothing.
    if (FZelvantoForm) FZelvantoForm->RefreshJobInfo(job);
}

void TAddin::BackgroundWorkerRunWorkerCompleted(TCustomBackgroundWorker*,
                                                TRunWorkerCompletedEventArgs& e) {
    TJob* const* held = std::any_cast<TJob*>(&e.Result());
    TJob* job = held ? *held : nullptr;
    // A job that ends is past its export, also when no report of it opened the gate.
    if (job && job == FBlockingJob && !FCanJobStart) {
        FCanJobStart = true;
        StartNextJob();
    }
    if (FZelvantoForm) FZelvantoForm->RefreshJobInfo(job);
}

void TAddin::PublishClick(void*) {
    Publish();
}

// A retry publishes the job's package again with a copy of the job's own settings, without
// the process check and the dialog, as long as the package is still in the model.
void TAddin::RetryClick(void*, TJob* Job) {
    // A job without a source package cannot be retried.
    if (!Job || !Job->SourcePackage()) return;
    const ComPtr<ea::IDualPackage>& package = Job->SourcePackage();
    // The package is looked up by GUID; once deleted from the model, the retry does nothing.
    if (!ea::GetElementByGuid(FRepository.Get(), ea::PackageGUID(package.Get()))) return;
    Publish(package, Job->CopySettings());
}

void TAddin::ViewWarningsClick(void*, TJob* Job) {
    if (Job) Job->ViewMessages();
}

void TAddin::ReportClick(void*, TJob* Job) {
    if (Job) Job->ShowReport();
}

void TAddin::ResultsClick(void*, TJob* Job) {
    if (Job) Job->OpenResults();
}

// ---- selection and the main panel --------------------------------------------------------

HRESULT TAddin::EA_OnContextItemChanged(IDualRepository* Repository, BSTR, ObjectType ObjType) {
    return Safecall([&] {
        bool publishable = false;
        if (ObjType == ea::otPackage) {
            // The current context item is queried; a context change to anything other than a
            // package clears the selection.
            FSelectedPackage = ea::GetContextItem(Repository).item.As<ea::IDualPackage>();
            publishable = CanBePublished(FSelectedPackage.Get());
        } else {
            FSelectedPackage.Reset();
        }
        // Selecting a publishable package is enough for the panel to be created by the call below.
        if (FSelectedPackage && publishable) FZelvantoCalled = true;
        if (!GetZelvantoControl()) return;
        TZelvantoPanel* panel = GetZelvantoForm();
        panel->SetSelectedPackageName(FSelectedPackage ? ea::Name(FSelectedPackage.Get())
                                                       : std::string());
        // The panel shows the package name, or an empty one, and enables Publish only for a
        // publishable selection.
        panel->SetPublishedEnabled(FSelectedPackage && publishable);
    });
}

// The window is added once in the object's life: should its control not be the panel, the
// query raises and later calls answer no control rather than add the window again.
ComPtr<IZelvantoFrm> TAddin::GetZelvantoControl() {
    // No window in the Lite edition, before a model is open, or before something has asked for the
    // panel.
    if (FFullyLoaded && !IsLiteEdition() && FZelvantoCalled && !FZelvantoControl &&
        !FZelvantoWindowAdded) {
        const ComPtr<IDispatch> window =
            ea::AddWindow(FRepository.Get(), windowName, ZelvantoFrmProgID);
        // Set before the interface query, so a control that fails it still counts as added.
        FZelvantoWindowAdded = true;
        ComPtr<IZelvantoFrm> control = window.As<IZelvantoFrm>();
        if (!control)
            throw OleException(E_NOINTERFACE, "The control of the window \"" +
                                                  std::string(windowName) +
                                                  "\" does not support the interface IZelvantoFrm");
        FZelvantoControl = std::move(control);
        ea::ShowAddinWindow(FRepository.Get(), windowName);
    }
    return FZelvantoControl;
}

TZelvantoPanel* TAddin::GetZelvantoForm() {
    // The panel pointer is cached; its click handlers are wired only on this first fetch.
    if (FZelvantoForm) return FZelvantoForm;
    const ComPtr<IZelvantoFrm> control = GetZelvantoControl();
    if (!control) throw Exception("The Zelvanto SaaS window is not available");
    Bstr pointer;
    OleCheck(control->Get_FormPointer(pointer.Out()));
    // The control answers the address as decimal text; text that does not parse raises with it
    // quoted.
    const auto address = TryStrToInt64(pointer.ToUtf8());
    if (!address) throw Exception("'" + pointer.ToUtf8() + "' is not a valid integer value");
    // The control answers the address of its panel object, which lives in this process.
    FZelvantoForm = reinterpret_cast<TZelvantoPanel*>(static_cast<std::intptr_t>(*address));
    FZelvantoForm->OnPublishClick = [this](void* sender) { PublishClick(sender); };
    FZelvantoForm->OnRetryClick = [this](void* sender, TJob* job) { RetryClick(sender, job); };
    FZelvantoForm->OnViewWarningsClick = [this](void* sender, TJob* job) {
        ViewWarningsClick(sender, job);
    };
    FZelvantoForm->OnReportClick = [this](void* sender, TJob* job) { ReportClick(sender, job); };
    FZelvantoForm->OnResultsClick = [this](void* sender, TJob* job) { ResultsClick(sender, job); };
    return FZelvantoForm;
}

// ---- publishability and tagged values ------------------------------------------------------

ComPtr<ea::IDualElement> TAddin::PackageElementOf(ea::IDualPackage* Package) {
    ComPtr<ea::IDualElement> element = ea::PackageElement(Package);
    // When the package gives no element of its own, the element with the package's GUID is used.
    if (!element) element = ea::GetElementByGuid(FRepository.Get(), ea::PackageGUID(Package));
    return element;
}

namespace {

// The first tagged value of the element whose name, in lower case and trimmed, passes.
template <class NameTest>
ComPtr<ea::IDualTaggedValue> FindTaggedValue(ea::IDualElement* element, NameTest accepts) {
    const ComPtr<ea::IDualCollection> tags = ea::TaggedValues(element);
    const ea::SHORT count = ea::Count(tags.Get());
    for (ea::SHORT i = 0; i < count; ++i) {
        auto tag = ea::GetAtAs<ea::IDualTaggedValue>(tags.Get(), i);
        // Names are compared in lower case and trimmed, so " Zelvanto Project" matches "zelvanto
        // project".
        if (accepts(Trim(AsciiLowerCase(ea::Name(tag.Get()))), tag.Get())) return tag;
    }
    return {};
}

bool HasPublishingStereotype(ea::IDualPackage* package) {
    // Both lists are split at commas in lower case; the package counts when any configured
    // stereotype equals one of its own, as "zelvanto" in "other,zelvanto".
    const auto packageStereotypes = SplitString(",", AsciiLowerCase(ea::StereotypeEx(package)), 0);
    const auto publishing =
        SplitString(",", AsciiLowerCase(ZelvantoSettings->ZelvantoStereotypes()), 0);
    return std::any_of(publishing.begin(), publishing.end(), [&](const std::string& wanted) {
        return std::find(packageStereotypes.begin(), packageStereotypes.end(), wanted) !=
               packageStereotypes.end();
    });
}

}  // namespace

bool TAddin::CanBePublished(ea::IDualPackage* Package) {
    if (!Package) return false;
    if (HasPublishingStereotype(Package)) return true;
    const ComPtr<ea::IDualElement> element = PackageElementOf(Package);
    if (!element) return false;
    return static_cast<bool>(
        FindTaggedValue(element.Get(), [](const std::string& name, ea::IDualTaggedValue* tag) {
            // A "zelvanto project" tag counts with any value; a "zelvanto" tag only with the value
            // "model".
            return name == "zelvanto project" ||
                   (name == "zelvanto" && Trim(AsciiLowerCase(ea::Value(tag))) == "model");
        }));
}

std::string TAddin::GetTaggedValue(ea::IDualPackage* Package, std::string_view Name) {
    // The wanted name is normalized the same way as the tag names in FindTaggedValue.
    const std::string key = Trim(AsciiLowerCase(Name));
    const ComPtr<ea::IDualElement> element = PackageElementOf(Package);
    // A missing element, a missing tag and an empty value all answer an empty string.
    if (!element) return {};
    const auto tag = FindTaggedValue(
        element.Get(), [&](const std::string& name, ea::IDualTaggedValue*) { return name == key; });
    return tag ? ea::Value(tag.Get()) : std::string();
}

// ---- log file ---------------------------------------------------------------------------

void TAddin::OpenLogFile() {
    // The log lives in the roaming folder under LogFileName.
    const std::filesystem::path path = std::filesystem::path(GetRoamingFolderPath()) / LogFileName;
    if (!std::filesystem::exists(path)) {
        ui::MessageDlg("Log file \"" + path.string() + "\" not found (yet?)",
                       ui::TMsgDlgType::mtError, ui::mbClose);
        return;
    }
    // The desktop's opener, as for the add-in's other files; without one the user is told
    // where the log is, to open it otherwise.
    const std::string opener = platform::win::ShellOpener();
    // An empty answer from FindProgram means the opener is not installed.
    if (platform::win::FindProgram(opener).empty()) {
        ui::MessageDlg(
            "Could not open log file \"" + path.string() + "\", " + opener + " not found",
            ui::TMsgDlgType::mtError, ui::mbClose);
        return;
    }
    platform::win::ShellExecute("Open", path.string());
}

void ReleaseTabs() {
    // Message and job-list tabs are cleared inside an update bracket before release; the report
    // tab is only released.
    const auto empty = [](auto& tab) {
        if (!tab) return;
        try {
            OleCheck(tab->BeginUpdate());
            OleCheck(tab->ClearMessages());
            OleCheck(tab->EndUpdate());
        } catch (const std::exception&) {
            // The tab is going away with the add-in: a tab that cannot be emptied is
            // released all the same.
        }
        tab.Reset();
    };
    empty(MessageFrm);
    empty(JobListFrm);
    ReportFrm.Reset();
}

void InitializeAddinUnit() {
    // Each instance EA creates under "Addin64" is built and initialized by this factory before it
    // is handed out.
    ComServer().RegisterClass(AutomationClass("Addin64", [] {
        ComPtr<TAddin> addin = MakeCom<TAddin>();
        addin->Initialize();
        return ComPtr<IUnknown>(addin);
    }));
    // From here on every exception raised in the add-in carries its stack trace.
    st::AddTrackingOptions(st::toExceptionFrames | st::toRawMode);
    // OS exception logging starts after tracking, and FinalizeAddinUnit stops both before
    // releasing the tabs.
    st::StartExceptionTracking();
    StartOSExceptionLogging();
}

void FinalizeAddinUnit() {
    st::StopExceptionTracking();
    StopOSExceptionLogging();
    ReleaseTabs();
}

}  // namespace zelvanto
