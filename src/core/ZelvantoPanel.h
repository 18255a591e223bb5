// The add-in object's view of the main panel: what it calls on the panel object behind the
// panel's control. The main panel's form implements it; the control's FormPointer answers
// the address of this view as decimal text.
#pragma once

#include <functional>
#include <string>

namespace zelvanto {

class TJob;

// The sender and the job of one of the panel's per-job buttons.
using TJobEvent = std::function<void(void* Sender, TJob* Job)>;
using TNotifyEvent = std::function<void(void* Sender)>;

class TZelvantoPanel {
public:
    // An empty name empties the package label.
    virtual void SetSelectedPackageName(const std::string& Name) = 0;
    virtual void SetPublishedEnabled(bool Value) = 0;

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
