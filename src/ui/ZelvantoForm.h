// The add-in's main panel, hosted by EA in the add-in window: the list of the publication
// jobs of this EA run (newest on top), the selected job's details and commands, the
// "Publish" button with the selected package's name, the dialogs that the add-in's menu
// opens, and the wake-up that runs work handed over by worker threads on the UI thread.
#pragma once

#include <QEvent>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "addin/ZelvantoPanel.h"
#include "ui/ActiveFormWindow.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zelvanto {

// The panel's private message: work has been queued for the UI thread.
inline constexpr int WM_CLSYNCHRONIZE = 0x0400 + 1;
// The Qt event type that carries it.
inline constexpr QEvent::Type ClSynchronizeEventType =
    static_cast<QEvent::Type>(QEvent::User + WM_CLSYNCHRONIZE);

// What a job's status cell is made of.
struct TJobStatusFacts {
    std::string Status;
    std::string Message;
    bool TimedOut = false;
    std::int32_t Tries = 0;
    std::chrono::system_clock::time_point StartDateTime{};
};
// The status cell of a job's row at `Now`: its status with the suffix it calls for.
std::string JobStatusText(const TJobStatusFacts& Job, std::chrono::system_clock::time_point Now);
std::string JobStatusText(const TJob& Job);
// The widths of the "Package" and "Status" columns for a list view `Width` pixels wide.
std::pair<int, int> JobListColumnWidths(int Width);

class TZelvantoFrm : public TActiveFormWindow<IZelvantoFrm>, public TZelvantoPanel {
  public:
    explicit TZelvantoFrm(QWidget* Parent = nullptr);
    ~TZelvantoFrm() override;

    QTreeWidget* JobListView;
    QGroupBox* JobDetailsGroupBox;
    QWidget* PublishPanel;
    QPushButton* PublishButton;
    QLabel* SelectedPackageLabel;
    QPushButton* RetryButton;
    QPushButton* ViewWarningsButton;
    QPushButton* ReportButton;
    QPushButton* ResultsButton;
    QPushButton* RefreshButton;
    QLabel* JobIDLabel;
    QLabel* ProcessingModeLabel;
    QLabel* ProcessLabel;
    QLabel* HistoryFileLabel;
    QLineEdit* JobIDEdit;
    QLineEdit* PropertiesEdit;
    QLineEdit* ProcessEdit;
    QLineEdit* HistoryFileEdit;

    // Openers of the settings and metadata dialogs (owner: the panel): the two dialogs by
    // default; tests put their own in. Cleared, the member fails with a clear message.
    std::function<void(QWidget* Owner)> SettingsFormOpener;
    std::function<void(QWidget* Owner, IDualRepository* Repository)> MetadataFormOpener;

    // ---- TZelvantoPanel ----
    void SetSelectedPackageName(const std::string& Name) override;
    void SetPublishedEnabled(bool Value) override;
    void AddJob(std::unique_ptr<TJob> Job) override;
    void RefreshJobInfo(TJob* Job) override;
    TJob* SelectedJob() const override;
    bool ExecutePublishDialog(TJobSettings& JobSettings,
                              const std::string& TaggedValueProject) override;

    // ---- IZelvantoFrm ----
    HRESULT ShowSettingsForm() override;
    HRESULT ShowAboutForm() override;
    HRESULT Get_FormPointer(BSTR* Value) override;
    HRESULT ShowMetadataForm(IDualRepository* Repository) override;
    HRESULT ShowAddUserForm() override;
    HRESULT ShowDeleteUserForm() override;
    HRESULT ShowChangePasswordForm() override;
    HRESULT ShowResetPasswordForm() override;
    HRESULT ShowJobListTab(IDualRepository* Repository) override;

    // The wake-up: posts the panel's private message; any thread.
    void DoOnWakeMainThread();
    // The message's handler: runs the work queued for the UI thread so far.
    void WMclSynchronize();

    void SetSelectedJobDetails();
    void EnableDisable();
    void RefreshButtonClick();

  protected:
    void InitializeWindow() override;
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    // What the wake-up hook reaches; the panel detaches itself when it goes.
    struct TWakeTarget {
        std::mutex Lock;
        TZelvantoFrm* Panel = nullptr;
    };

    void CreateControls();
    QGroupBox* CreateDetailsBox();
    QWidget* CreatePublishPanel();
    void ActiveFormCreate();
    void JobListViewSelectItem();
    void JobListViewResize();
    void RaiseJobEvent(const TJobEvent& Event, QPushButton* Sender);
    static TJob* JobOf(const QTreeWidgetItem* Item);
    friend class TJobListItem;
    // JobListViewDeletion: a deleted row hands its job over; the job is freed once the row
    // is out of the list (its worker's last events may still refresh the list).
    void RetireJob(std::unique_ptr<TJob> Job);
    void FreeRetiredJobs();

    std::shared_ptr<TWakeTarget> FWakeTarget = std::make_shared<TWakeTarget>();
    std::vector<std::unique_ptr<TJob>> FRetiredJobs;
    bool FDestroying = false;
};

// The main panel's class registration (class ZelvantoFrm64), for the module's start-up.
platform::com::ClassRegistration ZelvantoFrmClass();

}  // namespace zelvanto
