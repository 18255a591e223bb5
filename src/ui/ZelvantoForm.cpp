/*
 * Builds the panel hosted in EA: a two-column job list, a publish row and a "Job Details" box,
 * laid out top to bottom. Each list row owns its job. Destroying a row hands the job to the panel,
 * which frees it later from a queued call, or at once while the panel itself is being destroyed.
 * Selecting a row fills the detail fields and enables the job buttons to match that job's status;
 * each button click goes to an assignable callback along with the selected job. Wake-ups from
 * other threads reach the panel through a shared wake target and a posted event, which runs the
 * synchronisation queue on the main thread. The IZelvantoFrm methods open the settings, about,
 * metadata and account dialogs and the job list tab inside WindowSafecall.
 */
#include "ui/ZelvantoForm.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/Globals.h"
#include "base/Logger.h"
#include "base/TabOpening.h"
#include "jobs/Job.h"
#include "platform/Exception.h"
#include "platform/ea/Calls.h"
#include "platform/sync/Sync.h"
#include "ui/AboutForm.h"
#include "ui/AddUserForm.h"
#include "ui/ChangePasswordForm.h"
#include "ui/DeleteUserForm.h"
#include "ui/ImageList.h"
#include "ui/MetadataForm.h"
#include "ui/PublishForm.h"
#include "ui/ResetPasswordForm.h"
#include "ui/SettingsForm.h"

namespace zelvanto {

using namespace platform::com;
namespace ea = platform::ea;
using platform::Exception;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test; an
// empty prefix always matches.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A read-only field without a frame that cannot take focus, with its background set to the button
// colour, so the job details read as plain text on the panel.
QLineEdit* NewDetailEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    return edit;
}

QPushButton* NewButton(const QString& caption, int width, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setFixedSize(width, 25);
    return button;
}

// A job button at its designed width that may narrow, in a docked window that is narrow,
// down to the width its caption needs.
QPushButton* NewJobButton(const QString& caption, int width, QWidget* parent) {
    QPushButton* button = NewButton(caption, width, parent);
    // Room for the button's margin and frame on both sides of the caption.
    const int padding =
        2 * (button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
             button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
    // The minimum width is never above the designed width. For example, with width 70, a caption
    // that is 40 pixels wide and 16 pixels of padding, the button may shrink to 56; a caption
    // needing 90 keeps a minimum of 70.
    button->setMinimumWidth(
        std::min(width, button->fontMetrics().horizontalAdvance(caption) + padding));
    // The Preferred horizontal policy lets the layout narrow the button toward its minimum. The
    // maximum width stays at the designed width set by setFixedSize, and the 25-pixel height stays
    // fixed.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

// The group box's style with its title moved in to where the labels and buttons inside the
// box begin (the application's style may put it against the box's left edge). Owned by the
// box.
class TIndentedTitleStyle : public QProxyStyle {
  public:
    explicit TIndentedTitleStyle(QObject* owner) { setParent(owner); }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        // Only the group box title and its check box are moved; every other part keeps the
        // rectangle the base style gives.
        if (control != CC_GroupBox || (part != SC_GroupBoxLabel && part != SC_GroupBoxCheckBox))
            return rect;
        // Without a layout there is no inner margin to line up with, so the base style's rectangle
        // is kept.
        if (!widget || !widget->layout()) return rect;
        const int inner =
            widget->contentsRect().left() + widget->layout()->contentsMargins().left();
        // The title only ever moves right. For example, an inner edge at 11 with the label at 4
        // shifts it by 7, while a label already at 15 stays where it is.
        rect.translate(std::max(0, inner - rect.left()), 0);
        return rect;
    }
};

}  // namespace

// A row of the job list: it owns its job.
class TJobListItem : public QTreeWidgetItem {
  public:
    TJobListItem(TZelvantoFrm& Owner, std::unique_ptr<TJob> Job)
        : FOwner(Owner), FJob(std::move(Job)) {}
    // The row does not free its job. It hands the job to the panel, which frees it later or during
    // its own destruction.
    ~TJobListItem() override { FOwner.RetireJob(std::move(FJob)); }
    TJob* Job() const { return FJob.get(); }

  private:
    TZelvantoFrm& FOwner;
    std::unique_ptr<TJob> FJob;
};

// Builds the text of the Status column. The checks run in order, so a status starting with
// "Finished" or "Error" wins over TimedOut. Elapsed seconds are added only to other statuses, and
// only once Tries is above zero.
std::string JobStatusText(const TJobStatusFacts& Job, std::chrono::system_clock::time_point Now) {
    std::string text = Job.Status;
    if (StartsWith(text, "Finished")) {
        if (!Job.Message.empty()) text += " (" + Job.Message + ")";
    } else if (StartsWith(text, "Error")) {
        text += " (see log file for more information)";
    } else if (Job.TimedOut) {
        text += " (Timed Out)";
    } else if (StartsWith(text, "In Progress")) {
        if (!Job.Message.empty()) text += " (" + Job.Message + ")";
    } else if (Job.Tries > 0) {
        // Whole seconds between the two instants, whichever lies first.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Now - Job.StartDateTime);
        // Integer division truncates the milliseconds. For example, a start 2500 ms before Now
        // gives " (2 seconds)", and a start 2500 ms after Now gives the same because llabs drops
        // the sign.
        text += " (" + std::to_string(std::llabs(elapsed.count()) / 1000) + " seconds)";
    }
    return text;
}

std::string JobStatusText(const TJob& Job) {
    return JobStatusText(
        {Job.Status(), Job.Message(), Job.TimedOut(), Job.Tries(), Job.StartDateTime()},
        std::chrono::system_clock::now());
}

// Rounded to the nearest integer with halves to the even neighbour (the default rounding
// mode of nearbyint).
std::pair<int, int> JobListColumnWidths(int Width) {
    // Each column loses 2 pixels. For example, a width of 398 gives nearbyint(119.4) = 119, so
    // 117, and nearbyint(278.6) = 279, so 277.
    const auto part = [Width](double share) {
        return static_cast<int>(std::nearbyint(Width * share)) - 2;
    };
    return {part(0.3), part(0.7)};
}

// Widgets are created with their parent, which owns and frees them.
TZelvantoFrm::TZelvantoFrm(QWidget* Parent) : TActiveFormWindow<IZelvantoFrm>(Parent) {
    // The wake hook reaches this panel only through this pointer; the destructor clears it under
    // the target's lock.
    FWakeTarget->Panel = this;
    // The settings and metadata openers default to the real dialogs. If a caller clears one,
    // ShowSettingsForm or ShowMetadataForm raises an exception instead of opening anything.
    SettingsFormOpener = [](QWidget* Owner) { TSettingsFrm::Execute(Owner); };
    MetadataFormOpener = [](QWidget* Owner, IDualRepository* Repository) {
        TMetadataFrm::ShowFor(Owner, ComPtr<IDualRepository>(Repository));
    };
    CreateControls();
    // The wake hook is installed from the active form's creation callback, not here in the
    // constructor.
    OnCreate = [this](TActiveForm&) { ActiveFormCreate(); };
}

TZelvantoFrm::~TZelvantoFrm() {
    {
        // Clearing the pointer under the lock means a wake-up running on another thread either
        // finishes before the panel goes or finds no panel.
        std::lock_guard lock(FWakeTarget->Lock);
        FWakeTarget->Panel = nullptr;
    }
    // A job being freed waits for its worker and serves the worker's hand-overs meanwhile;
    // what they ask of the panel finds it going and does nothing.
    FDestroying = true;
    // Clearing destroys each row, and each row retires its job into FRetiredJobs. Because
    // FDestroying is already set, no queued free is posted, and the next line frees the jobs
    // directly.
    JobListView->clear();
    FreeRetiredJobs();
}

void TZelvantoFrm::RetireJob(std::unique_ptr<TJob> Job) {
    // A row whose job was already moved out retires nothing.
    if (!Job) return;
    FRetiredJobs.push_back(std::move(Job));
    // Outside destruction the jobs are freed later from the event loop, not inside the code that
    // removed the row. Several retirements made before that queued call runs are freed together by
    // it.
    if (!FDestroying)
        QMetaObject::invokeMethod(
            this, [this] { FreeRetiredJobs(); }, Qt::QueuedConnection);
}

void TZelvantoFrm::FreeRetiredJobs() {
    // The list is moved out before freeing, so a job retired while these are being freed lands in
    // the emptied member and not in the vector being cleared.
    std::vector<std::unique_ptr<TJob>> jobs = std::move(FRetiredJobs);
    FRetiredJobs.clear();
    jobs.clear();
}

void TZelvantoFrm::CreateControls() {
    resize(398, 361);
    JobListView = new QTreeWidget(this);
    JobListView->setColumnCount(2);
    JobListView->setHeaderLabels({"Package", "Status"});
    JobListView->setRootIsDecorated(false);
    JobListView->setSelectionMode(QAbstractItemView::SingleSelection);
    JobListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobListView->header()->setSectionsClickable(false);
    JobListView->header()->setStretchLastSection(false);  // the widths are the panel's own
    JobListView->installEventFilter(this);
    QObject::connect(JobListView, &QTreeWidget::itemSelectionChanged, this,
                     [this] { Handle([this] { JobListViewSelectItem(); }); });

    PublishPanel = CreatePublishPanel();
    JobDetailsGroupBox = CreateDetailsBox();

    // The job list takes all the spare height; the publish row (35 pixels) and the details box
    // (179 pixels) have fixed heights.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(JobListView, 1);
    layout->addWidget(PublishPanel);
    layout->addWidget(JobDetailsGroupBox);
}

QWidget* TZelvantoFrm::CreatePublishPanel() {
    auto* panel = new QWidget(this);
    panel->setFixedHeight(35);
    PublishButton = NewButton("Publish", 75, panel);
    SelectedPackageLabel = new QLabel(panel);
    auto* layout = new QHBoxLayout(panel);
    // The left margin of 12 together with the spacing of 6 sets where the Publish button and the
    // package label sit inside the 35-pixel row.
    layout->setContentsMargins(12, 5, 6, 5);
    layout->setSpacing(6);
    layout->addWidget(PublishButton);
    layout->addWidget(SelectedPackageLabel, 1);
    QObject::connect(PublishButton, &QPushButton::clicked, this, [this] {
        Handle([this] {
            // Clicking does nothing while no publish callback is assigned. The callback receives
            // the Publish button as its sender.
            if (OnPublishClick) OnPublishClick(PublishButton);
        });
    });
    return panel;
}

QGroupBox* TZelvantoFrm::CreateDetailsBox() {
    auto* box = new QGroupBox("Job Details", this);
    box->setFixedHeight(179);
    // The style object has the box as its parent, so it is freed together with the box.
    box->setStyle(new TIndentedTitleStyle(box));
    JobIDLabel = new QLabel("Job ID", box);
    ProcessingModeLabel = new QLabel("Processing Mode", box);
    ProcessLabel = new QLabel("Process", box);
    HistoryFileLabel = new QLabel("History File", box);
    JobIDEdit = NewDetailEdit(box);
    PropertiesEdit = NewDetailEdit(box);
    ProcessEdit = NewDetailEdit(box);
    HistoryFileEdit = NewDetailEdit(box);

    RefreshButton = NewButton(QString(), 23, box);
    RefreshButton->setToolTip("Refresh Status");
    // Without the image list module the refresh button has no icon, only its tooltip.
    if (ImageListDataModule) RefreshButton->setIcon(ImageListDataModule->ImageList.Icon(7));
    RetryButton = NewJobButton("Retry", 70, box);
    ViewWarningsButton = NewJobButton("Messages", 70, box);
    ReportButton = NewJobButton("Report", 71, box);
    ResultsButton = NewJobButton("Zipfile", 70, box);

    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(11, 6, 10, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->addWidget(JobIDLabel, 0, 0);
    grid->addWidget(JobIDEdit, 1, 0);
    grid->addWidget(ProcessingModeLabel, 2, 0);
    grid->addWidget(ProcessLabel, 2, 1);
    grid->addWidget(PropertiesEdit, 3, 0);
    grid->addWidget(ProcessEdit, 3, 1);
    grid->addWidget(HistoryFileLabel, 4, 0);
    // The history file path spans both columns, because a path is usually longer than the other
    // details.
    grid->addWidget(HistoryFileEdit, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    buttons->addWidget(RefreshButton);
    // The stretch keeps Refresh at the left edge and pushes the four job buttons to the right.
    buttons->addStretch(1);
    for (QPushButton* button : {RetryButton, ViewWarningsButton, ReportButton, ResultsButton})
        buttons->addWidget(button);
    grid->addLayout(buttons, 6, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // The Tab key goes Retry, Messages, Report, Zipfile and then Refresh, even though Refresh is
    // drawn to the left of the others.
    QWidget::setTabOrder(RetryButton, ViewWarningsButton);
    QWidget::setTabOrder(ViewWarningsButton, ReportButton);
    QWidget::setTabOrder(ReportButton, ResultsButton);
    QWidget::setTabOrder(ResultsButton, RefreshButton);

    QObject::connect(RetryButton, &QPushButton::clicked, this,
                     [this] { RaiseJobEvent(OnRetryClick, RetryButton); });
    QObject::connect(ViewWarningsButton, &QPushButton::clicked, this,
                     [this] { RaiseJobEvent(OnViewWarningsClick, ViewWarningsButton); });
    QObject::connect(ReportButton, &QPushButton::clicked, this,
                     [this] { RaiseJobEvent(OnReportClick, ReportButton); });
    QObject::connect(ResultsButton, &QPushButton::clicked, this,
                     [this] { RaiseJobEvent(OnResultsClick, ResultsButton); });
    QObject::connect(RefreshButton, &QPushButton::clicked, this,
                     [this] { Handle([this] { RefreshButtonClick(); }); });
    return box;
}

void TZelvantoFrm::InitializeWindow() {
    // No job is selected yet, so this disables all five job buttons.
    EnableDisable();
}

// The last panel created receives the wake-ups. The hook reaches the panel through its
// wake target, which the panel empties when it goes, so a late wake-up never reaches it.
void TZelvantoFrm::ActiveFormCreate() {
    // The hook holds its own shared pointer, so the target outlives the panel and a late wake-up
    // still finds a valid lock to take.
    std::shared_ptr<TWakeTarget> target = FWakeTarget;
    platform::sync::SetWakeMainThread([target] {
        std::lock_guard lock(target->Lock);
        if (target->Panel) target->Panel->DoOnWakeMainThread();
    });
}

void TZelvantoFrm::DoOnWakeMainThread() {
    // Qt takes over the posted event and drops it should the panel go first.
    QCoreApplication::postEvent(this, std::make_unique<QEvent>(ClSynchronizeEventType).release());
}

void TZelvantoFrm::WMclSynchronize() {
    // Runs, on the main thread, the work that other threads handed over for synchronisation.
    platform::sync::CheckSynchronize(0);
}

bool TZelvantoFrm::event(QEvent* Event) {
    if (Event->type() == ClSynchronizeEventType) {
        Handle([this] { WMclSynchronize(); });
        return true;
    }
    return TActiveFormWindow<IZelvantoFrm>::event(Event);
}

bool TZelvantoFrm::eventFilter(QObject* Watched, QEvent* Event) {
    // The column widths follow the list's width on every resize, and the base filter still sees
    // the event afterwards.
    if (Watched == JobListView && Event->type() == QEvent::Resize) JobListViewResize();
    return TActiveFormWindow<IZelvantoFrm>::eventFilter(Watched, Event);
}

// ---- the job list --------------------------------------------------------------------

TJob* TZelvantoFrm::JobOf(const QTreeWidgetItem* Item) {
    // A row that is not a TJobListItem yields no job.
    const auto* row = dynamic_cast<const TJobListItem*>(Item);
    return row ? row->Job() : nullptr;
}

TJob* TZelvantoFrm::SelectedJob() const {
    const QList<QTreeWidgetItem*> selected = JobListView->selectedItems();
    // The list allows only one selection, so the front item is the only selected row.
    return selected.isEmpty() ? nullptr : JobOf(selected.front());
}

void TZelvantoFrm::AddJob(std::unique_ptr<TJob> Job) {
    // A job handed over while the panel goes would start with no panel to wake.
    if (FDestroying) throw Exception("The Zelvanto SaaS window is closing");
    // Both texts are read before the job is moved into the row.
    const QString package = Q(ea::Name(Job->SourcePackage().Get()));
    const QString status = Q(Job->Status());
    auto item = std::make_unique<TJobListItem>(*this, std::move(Job));
    item->setText(0, package);
    item->setText(1, status);
    // The row is released only after its texts are set; once inserted, the list owns it.
    QTreeWidgetItem* row = item.release();  // the list owns its rows
    {
        // Moving the selected row down one place is no change of selection.
        const QSignalBlocker quiet(JobListView);
        JobListView->insertTopLevelItem(0, row);
    }
    // Selecting the new row emits the selection signal, which fills the details and sets the
    // buttons for the new job.
    JobListView->setCurrentItem(row);
}

void TZelvantoFrm::RefreshJobInfo(TJob* Job) {
    // Does nothing while the panel is being destroyed, because the list and its rows are going
    // away.
    if (FDestroying) return;
    try {
        for (int i = 0; i < JobListView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = JobListView->topLevelItem(i);
            TJob* job = JobOf(row);
            // A null Job refreshes the status of every row; otherwise only the row holding that
            // job is updated.
            if (job && (!Job || job == Job)) row->setText(1, Q(JobStatusText(*job)));
        }
        SetSelectedJobDetails();
        EnableDisable();
    } catch (const std::exception& e) {
        Log().Error("Error refreshing job info", e);
    }
}

void TZelvantoFrm::SetSelectedJobDetails() {
    const TJob* job = SelectedJob();
    JobIDEdit->setText(job ? Q(job->JobID()) : QString());
    PropertiesEdit->setText(job ? Q(job->Settings().DefaultProperties()) : QString());
    ProcessEdit->setText(job ? Q(job->Settings().DefaultProcessName()) : QString());
    HistoryFileEdit->setText(job ? Q(job->Settings().DefaultHistoryFilePath()) : QString());
}

void TZelvantoFrm::EnableDisable() {
    const TJob* job = SelectedJob();
    // Here the status must equal "Finished" exactly, unlike the prefix test in JobStatusText.
    if (job && job->Status() == "Finished") {
        // Zipfile is enabled only when a download path exists, and Messages only when the job has
        // errors or warnings.
        ResultsButton->setEnabled(!job->DownloadPath().empty());
        ViewWarningsButton->setEnabled(!job->Errors().empty() || !job->Warnings().empty());
        RefreshButton->setEnabled(false);
        ReportButton->setEnabled(true);
    } else {
        ResultsButton->setEnabled(false);
        ViewWarningsButton->setEnabled(false);
        ReportButton->setEnabled(false);
        // Refresh is enabled only for an unfinished job that has timed out.
        RefreshButton->setEnabled(job && job->TimedOut());
    }
    // Retry is enabled whenever a job is selected, whatever its status.
    RetryButton->setEnabled(job != nullptr);
}

void TZelvantoFrm::JobListViewSelectItem() {
    SetSelectedJobDetails();
    EnableDisable();
    TJob* job = SelectedJob();
    // OnSelectJob is called only when a job is selected, never when the selection is cleared.
    if (job && OnSelectJob) OnSelectJob(JobListView, job);
}

void TZelvantoFrm::JobListViewResize() {
    const auto [package, status] = JobListColumnWidths(JobListView->width());
    JobListView->setColumnWidth(0, package);
    JobListView->setColumnWidth(1, status);
}

void TZelvantoFrm::RaiseJobEvent(const TJobEvent& Event, QPushButton* Sender) {
    Handle([&] {
        if (Event) {
            const TJobEvent call = Event;  // the handler may replace the event
            call(Sender, SelectedJob());
        }
    });
}

void TZelvantoFrm::RefreshButtonClick() {
    TJob* job = SelectedJob();
    // Without a selected job the click does nothing.
    if (!job) return;
    // The status is re-read first, so the refresh below shows the new status on that job's row and
    // in the details.
    job->RefreshStatus();
    RefreshJobInfo(job);
}

void TZelvantoFrm::SetSelectedPackageName(const std::string& Name) {
    // An empty name clears the label instead of showing "Package: " with nothing after it.
    SelectedPackageLabel->setText(Name.empty() ? QString() : Q("Package: " + Name));
}

void TZelvantoFrm::SetPublishedEnabled(bool Value) {
    PublishButton->setEnabled(Value);
}

bool TZelvantoFrm::ExecutePublishDialog(TJobSettings& JobSettings,
                                        const std::string& TaggedValueProject) {
    TPublishFrm dialog(this, JobSettings, TaggedValueProject);
    // Returns true only when the publish dialog closes with OK; the dialog is freed on return.
    return dialog.ShowModal() == platform::ui::mrOk;
}

// ---- IZelvantoFrm ----------------------------------------------------------------------

HRESULT TZelvantoFrm::ShowSettingsForm() {
    return WindowSafecall([&] {
        if (!SettingsFormOpener) throw Exception("The settings dialog is not part of this build");
        SettingsFormOpener(this);
    });
}

HRESULT TZelvantoFrm::ShowAboutForm() {
    return WindowSafecall([&] { TAboutFrm::Execute(this); });
}

HRESULT TZelvantoFrm::ShowMetadataForm(IDualRepository* Repository) {
    return WindowSafecall([&] {
        if (!MetadataFormOpener)
            throw Exception("The MIM metadata dialog is not part of this build");
        MetadataFormOpener(this, Repository);
    });
}

namespace {

// An account dialog owned by the panel, shown modally and freed when it has closed.
template <class TForm>
HRESULT ShowAccountForm(QWidget* owner) {
    return WindowSafecall([&] {
        // The dialog lives on the stack and is freed when ShowModal returns; its result is
        // ignored.
        TForm dialog(owner);
        dialog.ShowModal();
    });
}

}  // namespace

HRESULT TZelvantoFrm::ShowAddUserForm() {
    return ShowAccountForm<TAddUserFrm>(this);
}
HRESULT TZelvantoFrm::ShowDeleteUserForm() {
    return ShowAccountForm<TDeleteUserFrm>(this);
}
HRESULT TZelvantoFrm::ShowChangePasswordForm() {
    return ShowAccountForm<TChangePasswordFrm>(this);
}
HRESULT TZelvantoFrm::ShowResetPasswordForm() {
    return ShowAccountForm<TResetPasswordFrm>(this);
}

HRESULT TZelvantoFrm::ShowJobListTab(IDualRepository* Repository) {
    return WindowSafecall([&] {
        // An open tab is only activated; a new one is filled at once.
        if (ActivateOpenTab(Repository, JobListFrm, JobListTabName)) return;
        // OleCheck raises an exception when RefreshList returns a failing HRESULT.
        OleCheck(AddNewTab(Repository, JobListFrm, JobListTabName, "EAZelvantoAddin.JobListFrm64")
                     ->RefreshList());
    });
}

HRESULT TZelvantoFrm::Get_FormPointer(BSTR* Value) {
    return activeform::GetFormPointer(Value, static_cast<TZelvantoPanel*>(this));
}

ClassRegistration ZelvantoFrmClass() {
    return ActiveFormClass<TZelvantoFrm>("ZelvantoFrm64", 2);
}

}  // namespace zelvanto
