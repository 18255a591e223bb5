// The add-in object that EA creates (class Addin64) and drives through IAddin.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "jobs/BackgroundWorker.h"
#include "jobs/Job.h"

#include "platform/com/TypeInfoDispatch.h"
#include "platform/ea/Interfaces.h"
#include "platform/stacktrace/ExceptionTracking.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {

class TZelvantoPanel;

// The menu's texts: what the menu shows and what its commands are recognised by.
inline constexpr std::string_view menuMain = "-&Zelvanto SaaS (Tessivar)";
inline constexpr std::string_view menuPublish = "&Publish to Zelvanto";
inline constexpr std::string_view menuSettings = "&Settings";
inline constexpr std::string_view menuJobList = "&Joblist";
inline constexpr std::string_view menuChangePassword = "&Change password";
inline constexpr std::string_view menuAddUser = "&Add user (Administrator)";
inline constexpr std::string_view menuDeleteUser = "&Delete user (Administrator)";
inline constexpr std::string_view menuResetPassword = "&Reset password (Administator)";
inline constexpr std::string_view menuUtilities = "-&Utilities";
inline constexpr std::string_view menuMetadata = "&Required MIM Tagged Values ";
inline constexpr std::string_view menuOpenLog = "&Open log file";
inline constexpr std::string_view menuAbout = "&About";
inline constexpr std::string_view windowName = "Zelvanto SaaS (Tessivar)";
inline constexpr std::string_view ZelvantoFrmProgID = "EAZelvantoAddin.ZelvantoFrm64";

class TAddin : public platform::com::ComObject<IAddin> {
  public:
    TAddin();
    TAddin(const TAddin&) = delete;
    TAddin& operator=(const TAddin&) = delete;

    // Run by the class factory right after the object is made.
    void Initialize();

    // Creates the main panel when allowed and answers its control (nil while there is none).
    platform::com::ComPtr<IZelvantoFrm> GetZelvantoControl();
    // The panel object behind the control, found and wired on first use.
    TZelvantoPanel* GetZelvantoForm();
    // The value of the package element's first tagged value of that name, or "".
    std::string GetTaggedValue(platform::ea::IDualPackage* Package, std::string_view Name);
    // Whether the package may be published: a configured stereotype or a Zelvanto tag.
    bool CanBePublished(platform::ea::IDualPackage* Package);
    void OpenLogFile();

    // ---- publishing ----
    // Publishes the selected package when it may be published (menu command, panel button).
    void Publish();
    // The process check and the publish dialog, then the job.
    void Publish(platform::ea::IDualPackage* SelectedPackage);
    // Creates the job, which takes over `Settings`, and starts or queues it.
    void Publish(platform::com::ComPtr<platform::ea::IDualPackage> SelectedPackage,
                 std::unique_ptr<TJobSettings> Settings);
    // Starts the job on a new worker when the gate is open (the panel takes it over), else
    // queues it.
    void StartJob(std::unique_ptr<TJob> Job);
    // Starts the oldest waiting job, if there is one.
    void StartNextJob();

    // The main panel's events.
    void PublishClick(void* Sender);
    void RetryClick(void* Sender, TJob* Job);
    void ViewWarningsClick(void* Sender, TJob* Job);
    void ReportClick(void* Sender, TJob* Job);
    void ResultsClick(void* Sender, TJob* Job);

    // The workers' events: the work on the worker's thread, the other two on the UI thread.
    static void BackgroundWorkerDoWork(TCustomBackgroundWorker* Sender, TDoWorkEventArgs& e);
    void BackgroundWorkerProgressChanged(TCustomBackgroundWorker* Sender,
                                         TProgressChangedEventArgs& e);
    void BackgroundWorkerRunWorkerCompleted(TCustomBackgroundWorker* Sender,
                                            TRunWorkerCompletedEventArgs& e);

    // The jobs published while another job exported, oldest first.
    std::size_t WaitingJobCount() const { return FWaitingJobs.size(); }
    bool CanJobStart() const { return FCanJobStart; }

    // The exception notifier: writes the exception entry to the log.
    void LogException(const platform::stacktrace::TExceptObject& ExceptObj, void* ExceptAddr,
                      bool IsOS);

    // IDispatch, served from the type library.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, platform::com::LCID lcid, void** typeInfo) override;
    HRESULT GetIDsOfNames(const platform::com::IID& riid, const platform::com::OLECHAR** names,
                          std::uint32_t count, platform::com::LCID lcid,
                          platform::com::DISPID* ids) override;
    HRESULT Invoke(platform::com::DISPID id, const platform::com::IID& riid,
                   platform::com::LCID lcid, std::uint16_t flags, platform::com::DISPPARAMS* params,
                   platform::com::VARIANT* result, platform::com::EXCEPINFO* excepInfo,
                   std::uint32_t* argErr) override;

    // IAddin.
    HRESULT EA_Connect(IDualRepository* Repository, BSTR* Result) override;
    HRESULT EA_Disconnect() override;
    HRESULT EA_GetMenuItems(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                            VARIANT* Result) override;
    HRESULT EA_GetMenuState(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                            BSTR ItemName, VARIANT_BOOL* IsEnabled,
                            VARIANT_BOOL* IsChecked) override;
    HRESULT EA_MenuClick(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                         BSTR ItemName) override;
    HRESULT EA_ShowHelp(IDualRepository* Repository, BSTR Location, BSTR MenuName,
                        BSTR ItemName) override;
    HRESULT EA_FileOpen(IDualRepository* Repository) override;
    HRESULT EA_FileClose(IDualRepository* Repository) override;
    HRESULT EA_OnContextItemChanged(IDualRepository* Repository, BSTR Guid,
                                    ObjectType ObjType) override;

  protected:
    // Destroy: empties the messages and job-list tabs, releases the three tab references
    // and removes this object's exception notifier.
    ~TAddin() override;

  private:
    void RegisterExceptionNotifier();
    void RemoveExceptionNotifier();
    void InitializeAddin(IDualRepository* Repository);
    void RunMenuCommand(std::string_view MenuName, std::string_view ItemName);
    // The package's element, looked up by GUID when the package does not answer it.
    platform::com::ComPtr<platform::ea::IDualElement> PackageElementOf(
        platform::ea::IDualPackage* Package);
    bool IsLiteEdition();
    std::unique_ptr<TBackgroundWorker> NewBackgroundWorker();

    platform::com::ComPtr<IZelvantoFrm> FZelvantoControl;
    bool FZelvantoWindowAdded = false;        // AddWindow has been called for the main panel
    TZelvantoPanel* FZelvantoForm = nullptr;  // not owned
    platform::com::ComPtr<IDualRepository> FRepository;
    platform::com::ComPtr<platform::ea::IDualPackage> FSelectedPackage;
    bool FZelvantoCalled = false;
    bool FCanJobStart = false;
    bool FFullyLoaded = false;
    std::deque<std::unique_ptr<TJob>> FWaitingJobs;
    TJob* FBlockingJob = nullptr;  // not owned, only compared
    // Worker events of jobs that outlive this object (their panel is still held by its
    // window) find it gone through this token.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
    platform::stacktrace::TExceptNotifierRegistration FNotifier;

    platform::com::DispatchTable FDispatch;
};

// The unit's initialization and finalization, run by the library's start-up and shut-down.
void InitializeAddinUnit();
void FinalizeAddinUnit();

// Empties the messages and job-list tabs (BeginUpdate, ClearMessages, EndUpdate) and
// clears all three tab references; the report tab is released without being emptied.
// A tab that fails to empty is released all the same.
void ReleaseTabs();

}  // namespace zelvanto
