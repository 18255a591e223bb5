// The add-in object's view of the main panel: what it calls on the panel object behind the
// panel's control. The main panel's form implements it; the control's FormPointer answers
// the address of this view as decimal text.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zelvanto {

class TJob;
class TJobSettings;

// The sender and the job of one of the panel's per-job buttons.
using TJobEvent = std::function<void(void* Sender, TJob* Job)>;
using TNotifyEvent = std::function<void(void* Sender)>;

class TZelvantoPanel {
  public:
    // An empty name empties the package label.
    virtual void SetSelectedPackageName(const std::string& Name) = 0;
    virtual void SetPublishedEnabled(bool Value) = 0;
    // Takes over the job and shows it as the selected top row. A failure (reading the
    // package's name) reaches the caller; the job is then freed with no row.
    virtual void AddJob(std::unique_ptr<TJob> Job) = 0;
    // Recomputes the status cell of the job's row (nullptr: of every row), then the details
    // and the buttons of the selected row. Never raises.
    virtual void RefreshJobInfo(TJob* Job) = 0;
    // The selected row's job, or nullptr.
    virtual TJob* SelectedJob() const = 0;
    // Shows the publish dialog, owned by the panel, for one publication; it edits only
    // `JobSettings`. True when the dialog was closed with OK.
    virtual bool ExecutePublishDialog(TJobSettings& JobSettings,
                                      const std::string& TaggedValueProject) = 0;

    TNotifyEvent OnPublishClick;
    TJobEvent OnRetryClick;
    TJobEvent OnViewWarningsClick;
    TJobEvent OnReportClick;
    TJobEvent OnResultsClick;
    TJobEvent OnSelectJob;

  protected:
    ~TZelvantoPanel() = default;
};

}  // namespace zelvanto
