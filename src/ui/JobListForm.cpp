/*
 * Shows the service's job list as a tab. A refresh loads the settings and asks the "job-list"
 * endpoint for the chosen number of days. It then builds one row per job element, and each row
 * keeps a TListItemData that reads the job's child elements lazily from a document all rows share.
 * Authorities decide the optional User and Owner columns and the job-zip menu item. Column widths
 * are measured in stages and fitted to the viewport until the user drags a border. A column click
 * computes a sort key for every row before the list sorts. The commands act on the single selected
 * row: open its report in a tab, download a zip, copy its job id.
 */
#include "ui/JobListForm.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "base/FailedRequest.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "base/TabOpening.h"
#include "platform/Text.h"
#include "platform/http/FileDownload.h"
#include "platform/ui/UserInterface.h"
#include "platform/win/Folders.h"
#include "platform/win/Shell.h"
#include "service/CryptingIni.h"
#include "service/ServiceAddress.h"
#include "service/Settings.h"
#include "ui/ImageList.h"
#include "ui/ListColumns.h"
#include "ui/TabToolBar.h"

namespace zelvanto {

using JobListForm::TListItemData;

namespace fs = std::filesystem;
namespace ui = platform::ui;
using namespace platform::com;

namespace {

// The first eight columns are always present and carry tag 0; optional columns carry a non-zero
// tag, which lets RebuildOptionalColumns strip them from the end.
constexpr int FixedColumnCount = 8;
constexpr int UserColumnTag = 1;
constexpr int OwnerColumnTag = 2;
constexpr int SubpathColumn = 0;
constexpr int DateColumn = 1;
constexpr int WarningsColumn = 2;
constexpr int ErrorsColumn = 3;
// Index of the picture in the shared image list that every row shows as its icon.
constexpr int RowImage = 6;
// Given to the header as its resize-contents precision when columns are measured.
constexpr int RowsMeasured = 100;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The letters a to z as A to Z, every other character as it is: the text as the list's
// comparison sees it.
QString ComparisonText(QString text) {
    // Only ASCII letters are folded, so "abc" and "ABC" compare equal while letters such as 'ä'
    // keep their case.
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return text;
}

void ShowError(const std::string& text) {
    ui::MessageDlg(text, ui::TMsgDlgType::mtError, ui::mbOK);
}

}  // namespace

// ---- TListItemData -----------------------------------------------------------------------

TListItemData::TListItemData(std::shared_ptr<const platform::xml::TXmlDocument> Document,
                             platform::xml::TXmlNode JobElem)
    : FDocument(std::move(Document)), FJobElem(JobElem) {}

const platform::xml::TXmlNode& TListItemData::ChildElem(TJobChild Child) const {
    // Names is indexed by the TJobChild value, so its order must follow the enumerators.
    static constexpr std::array<std::string_view, jcCount> Names = {
        "subpath", "run-date", "warning-count", "error-count", "version",     "processingmode",
        "job-id",  "build",    "user",          "owner",       "release-name"};
    // FChildFound records that the lookup was done, so a job without this element is not searched
    // again on each call.
    if (!FChildFound[Child]) {
        FChildElems[Child] = FJobElem.ChildElement(Names[Child]);
        FChildFound[Child] = true;
    }
    return FChildElems[Child];
}

std::string TListItemData::GetChildElemText(TJobChild Child) const {
    const platform::xml::TXmlNode& child = ChildElem(Child);
    // A missing element reads as empty text.
    return child ? child.Text() : std::string();
}

QString TListItemData::ChildElemQText(TJobChild Child) const {
    const platform::xml::TXmlNode& child = ChildElem(Child);
    if (!child) return {};
    // When the node answers a view of its text, it is converted straight from that view; otherwise
    // Text() is used.
    if (const std::optional<std::string_view> piece = child.TextView())
        return QString::fromUtf8(piece->data(), static_cast<qsizetype>(piece->size()));
    return Q(child.Text());
}

QStringList TListItemData::RowTexts(bool ShowUsers, bool ShowOwners) const {
    // This order must match the captions set in CreateListView; the date comes from the element's
    // "formatted" attribute, not its text.
    QStringList texts = {ChildElemQText(jcSubPath),      Q(DateFormatted()),
                         ChildElemQText(jcWarningCount), ChildElemQText(jcErrorCount),
                         ChildElemQText(jcVersion),      ChildElemQText(jcProcessingMode),
                         ChildElemQText(jcJobId),        ChildElemQText(jcBuild)};
    // User before Owner, in the same order in which RebuildOptionalColumns adds their columns.
    if (ShowUsers) texts.append(ChildElemQText(jcUser));
    if (ShowOwners) texts.append(ChildElemQText(jcOwner));
    return texts;
}

std::string TListItemData::DateFormatted() const {
    const platform::xml::TXmlNode& date = ChildElem(jcRunDate);
    return date ? date.Attribute("formatted") : std::string();
}

std::int32_t TListItemData::CountOf(const std::string& Text) {
    // An empty count sorts as 0; other non-numeric text throws EConvertError, which stops a sort
    // before any row moves.
    if (Text.empty()) return 0;
    std::int32_t value = 0;
    if (!platform::TryStrToInt(Text, value))
        throw EConvertError("'" + Text + "' is not a valid integer value");
    return value;
}

// ---- rows --------------------------------------------------------------------------------

TJobListViewItem::TJobListViewItem(const TJobListFrm& Owner, TListItemData Data,
                                   const QStringList& Texts)
    : QTreeWidgetItem(Texts), FOwner(Owner), FData(std::move(Data)) {}

bool TJobListViewItem::operator<(const QTreeWidgetItem& Other) const {
    const auto& other = static_cast<const TJobListViewItem&>(Other);
    // Rows compare their precomputed keys rather than their texts; the cast holds because FillList
    // adds only TJobListViewItem rows.
    return FOwner.JobListViewCompare(FSortKey, other.FSortKey) < 0;
}

std::string ProposedZipFileName(std::string_view Name) {
    std::u16string name = platform::Utf8ToUtf16(Name);
    for (char16_t& c : name)
        if (c == u'/' || c == u'\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = u'_';
    return platform::Utf16ToUtf8(name) + ".zip";
}

// ---- the window --------------------------------------------------------------------------

// Widgets are created with their parent, which owns and frees them.
TJobListFrm::TJobListFrm(QWidget* Parent) : TActiveFormWindow<IJobListFrm>(Parent) {
    CreateControls();
}

TJobListFrm::~TJobListFrm() {
    // The repository reference is released explicitly when the window goes.
    FRepository.Reset();
}

void TJobListFrm::CreateControls() {
    CreateToolBar();
    CreateDaysPanel();
    CreateListView();
    CreatePopupMenu();
    // Toolbar and days panel take their own heights; the list gets stretch 1 and so all the height
    // left over.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(JobListFrmToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(JobListView, 1);
}

void TJobListFrm::CreateToolBar() {
    JobListFrmToolBar = NewTabToolBar(this);
    // 26, 23, 5 and 12 are the numbers of open report, download, copy and refresh among the
    // 24-pixel pictures.
    OpenReportToolButton = AddToolBarButton(*JobListFrmToolBar, "Open Report", 26);
    DownloadZipToolButton = AddToolBarButton(*JobListFrmToolBar, "Download Release Zip", 23);
    JobListFrmToolBar->addSeparator();
    CopyJobIdToolButton = AddToolBarButton(*JobListFrmToolBar, "Copy Job Id", 5);
    JobListFrmToolBar->addSeparator();
    RefreshToolButton = AddToolBarButton(*JobListFrmToolBar, "Refresh Joblist", 12);
    Connect(OpenReportToolButton, &QToolButton::clicked, &TJobListFrm::OpenReportClick);
    Connect(DownloadZipToolButton, &QToolButton::clicked, &TJobListFrm::DownloadReleaseZip);
    Connect(CopyJobIdToolButton, &QToolButton::clicked, &TJobListFrm::CopyJobId);
    Connect(RefreshToolButton, &QToolButton::clicked, &TJobListFrm::RefreshClick);
}

void TJobListFrm::CreateDaysPanel() {
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(25);
    DaysComboBox = new QComboBox(Panel1);
    DaysComboBox->setFixedWidth(145);
    DaysComboBox->addItems({"Last 30 days", "Last 60 days", "Last 120 days", "All jobs"});
    DaysComboBox->setCurrentIndex(0);
    auto* layout = new QHBoxLayout(Panel1);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->addWidget(DaysComboBox);
    layout->addStretch(1);
    // Choosing another period refreshes the list at once.
    Connect(DaysComboBox, &QComboBox::currentIndexChanged, &TJobListFrm::RefreshClick);
}

void TJobListFrm::CreateListView() {
    JobListView = new QTreeWidget(this);
    JobListView->setRootIsDecorated(false);
    JobListView->setUniformRowHeights(true);
    JobListView->setSelectionMode(QAbstractItemView::SingleSelection);
    JobListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    JobListView->setSortingEnabled(false);
    QFont font("Tahoma");
    font.setPixelSize(13);
    JobListView->setFont(font);
    JobListView->setIconSize(QSize(16, 16));
    const QStringList captions = {"Subpath",         "Date",   "Warnings", "Errors", "Version",
                                  "Processing mode", "Job Id", "Build",    "User",   "Owner"};
    JobListView->setHeaderLabels(captions);
    // FColumnTags holds one tag per column; it starts with both optional columns, as the captions
    // do.
    FColumnTags.assign(FixedColumnCount, 0);
    FColumnTags.push_back(UserColumnTag);
    FColumnTags.push_back(OwnerColumnTag);
    // The columns share the list's width (FitColumns); the user may drag every border.
    QHeaderView* header = JobListView->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // The cells measured for a column's need: those in view and around them, as many as this.
    header->setResizeContentsPrecision(RowsMeasured);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { Handle([this, column] { JobListViewColumnClick(column); }); });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        // sectionResized also fires for the window's own setColumnWidth calls; FSizingColumns
        // marks those, so only the user's drags count.
        if (!FSizingColumns) FColumnsSizedByUser = true;
    });
    // The first fit has no rows, so only the headers are measured.
    ColumnsChanged();
    // The filter on the viewport catches double-clicks and resizes.
    JobListView->viewport()->installEventFilter(this);
    JobListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(JobListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu->popup(JobListView->viewport()->mapToGlobal(at));
    });
}

void TJobListFrm::CreatePopupMenu() {
    PopupMenu = new QMenu(this);
    OpenReportMenuItem = PopupMenu->addAction("&Open Report");
    PopupMenu->setDefaultAction(OpenReportMenuItem);
    PopupMenu->addSeparator();
    DownloadReleaseZipMenuItem = PopupMenu->addAction("Download &Release Zip");
    DownloadJobZipMenuItem = PopupMenu->addAction("Download &Job Zip");
    PopupMenu->addSeparator();
    CopyJobIdMenuItem = PopupMenu->addAction("&Copy Job Id");
    PopupMenu->addSeparator();
    RefreshJobListMenuItem = PopupMenu->addAction("Refresh Job&list");
    Connect(OpenReportMenuItem, &QAction::triggered, &TJobListFrm::OpenReportClick);
    Connect(DownloadReleaseZipMenuItem, &QAction::triggered, &TJobListFrm::DownloadReleaseZip);
    Connect(DownloadJobZipMenuItem, &QAction::triggered, &TJobListFrm::DownloadJobZip);
    Connect(CopyJobIdMenuItem, &QAction::triggered, &TJobListFrm::CopyJobId);
    Connect(RefreshJobListMenuItem, &QAction::triggered, &TJobListFrm::RefreshClick);
}

// A double-click anywhere on the list opens the selected row's report.
bool TJobListFrm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == JobListView->viewport() && Event->type() == QEvent::MouseButtonDblClick)
        Handle([this] { OpenReportClick(); });
    if (Watched == JobListView->viewport() && Event->type() == QEvent::Resize)
        ListViewportResized();
    // The event is not consumed and goes on to the base class's filter.
    return TActiveFormWindow<IJobListFrm>::eventFilter(Watched, Event);
}

// ---- column widths -----------------------------------------------------------------------

// What each column needs, from its header and its cells, in the stages in which the columns
// give way when the list is too narrow: first the headers of the other columns are cut, then
// their values, and "Subpath" and "Date" last.
void TJobListFrm::MeasureColumns() {
    const QHeaderView* header = JobListView->header();
    const auto& view = static_cast<const QAbstractItemView&>(*JobListView);
    const int count = JobListView->columnCount();
    std::vector<int> whole(count), values(count), keptWhole(count), least(count);
    for (int column = 0; column < count; ++column) {
        // sizeHintForColumn answers -1 when there are no rows; clamping to 0 lets the header alone
        // decide.
        const int cells = std::max(0, view.sizeHintForColumn(column));  // -1 without rows
        whole[column] = std::max(header->sectionSizeHint(column), cells);
        // least is never above whole, so a narrow column is never asked to grow.
        least[column] = std::min(header->minimumSectionSize(), whole[column]);
        const bool kept = column == SubpathColumn || column == DateColumn;
        // With a minimum section of 20, Warnings with header 70 and cells 40 gets whole 70, values
        // 40 and keptWhole and least 20; Subpath with cells 300 keeps 300 through the first three
        // stages.
        values[column] = kept ? whole[column] : std::max(cells, least[column]);
        keptWhole[column] = kept ? whole[column] : least[column];
    }
    FColumnStages = {whole, values, keptWhole, least};
}

void TJobListFrm::FitColumns() {
    const std::vector<int> widths =
        FitColumnWidths(FColumnStages, JobListView->viewport()->width());
    // The flag stops sectionResized from counting these widths as the user's.
    FSizingColumns = true;
    for (int column = 0; column < static_cast<int>(widths.size()); ++column)
        JobListView->setColumnWidth(column, widths[column]);
    FSizingColumns = false;
    FColumnsSizedByUser = false;
    // Both widths are kept so ListViewportResized can tell a change of the list's width from a
    // scroll bar that comes or goes.
    FFittedListWidth = JobListView->width();
    FFittedViewportWidth = JobListView->viewport()->width();
}

// New rows or columns: measured anew, and fitted unless the user has sized the columns.
void TJobListFrm::ColumnsChanged() {
    MeasureColumns();
    if (!FColumnsSizedByUser) FitColumns();
}

// A list that changes its width shares it anew, also after the user has sized the columns; a
// scroll bar that comes or goes changes only what is inside, and leaves the user's widths.
void TJobListFrm::ListViewportResized() {
    // An unchanged viewport width, including the one just fitted, needs no new fit.
    if (JobListView->viewport()->width() == FFittedViewportWidth) return;
    if (JobListView->width() != FFittedListWidth) FColumnsSizedByUser = false;
    if (!FColumnsSizedByUser) FitColumns();
}

// ---- IJobListFrm -------------------------------------------------------------------------

HRESULT TJobListFrm::Get_FormPointer(BSTR* Value) {
    return activeform::GetFormPointer(Value, this);
}

HRESULT TJobListFrm::RefreshList() {
    // Each interface method does its work inside WindowSafecall and answers its HRESULT.
    return WindowSafecall([&] { DoRefreshList(); });
}

HRESULT TJobListFrm::ClearMessages() {
    return WindowSafecall([&] { DeleteRows(); });
}

HRESULT TJobListFrm::BeginUpdate() {
    return WindowSafecall([&] { SuspendRepaint(); });
}

HRESULT TJobListFrm::EndUpdate() {
    return WindowSafecall([&] { ResumeRepaint(); });
}

HRESULT TJobListFrm::Set_Repository(IDualRepository* Value) {
    return WindowSafecall([&] { FRepository = ComPtr<IDualRepository>(Value); });
}

void TJobListFrm::SuspendRepaint() {
    // The calls nest: after two BeginUpdate calls and one EndUpdate, repainting stays off.
    if (FUpdateCount++ == 0) JobListView->setUpdatesEnabled(false);
}

void TJobListFrm::ResumeRepaint() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes below zero.
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) JobListView->setUpdatesEnabled(true);
}

void TJobListFrm::EmptyList() {
    SuspendRepaint();
    DeleteRows();
    ResumeRepaint();
}

void TJobListFrm::DeleteRows() {
    // FRows holds only pointers to rows that the list owns, so it is emptied together with the
    // list.
    FRows.clear();
    JobListView->clear();
    // The empty list is measured anew, so the widths follow the headers alone.
    ColumnsChanged();
}

// ---- refresh -----------------------------------------------------------------------------

std::int32_t TJobListFrm::SelectedDays() const {
    switch (DaysComboBox->currentIndex()) {
        case 0:
            return 30;
        case 1:
            return 60;
        case 2:
            return 120;
        default:
            return 1000;  // "All jobs": a period of 1000 days
    }
}

void TJobListFrm::DoRefreshList() {
    try {
        const ui::THourglass busy;
        ZelvantoSettings->LoadAvailableConfigs();
    } catch (const std::exception& error) {
        // The loader has said what went wrong; nothing on the tab changes.
        ui::ShowMessage(error.what());
        return;
    }
    // JOB-LIST-ALL shows both User and Owner; JOB-LIST-OWNER alone shows only User.
    DownloadJobZipMenuItem->setEnabled(ZelvantoSettings->HasAuthority("RELEASE-ZIP-ALL"));
    const bool ShowOwners = ZelvantoSettings->HasAuthority("JOB-LIST-ALL");
    const bool ShowUsers = ShowOwners || ZelvantoSettings->HasAuthority("JOB-LIST-OWNER");

    const ui::THourglass busy;
    // The list is emptied before the request, so a failed request leaves the tab empty.
    EmptyList();
    const std::string url =
        ServiceAddress(*ZelvantoSettings, "job-list",
                       {{"days", std::to_string(SelectedDays()), TQueryEncoding::AsIs}});
    // Neither the URL's nor the proxy's user information is logged or shown.
    const std::string failure =
        FailedRequestText("Error getting joblist from ", url, ZelvantoSettings->Proxy());
    try {
        platform::http::HttpResponse response;
        {
            // The client lives only for the request and is gone before the rows are built.
            const auto client = ZelvantoSettings->GetHttpClient(60000);
            response = client->Get(url);
        }
        if (response.StatusCode == 200) {
            FillList(response.Body, ShowUsers, ShowOwners);
        } else {
            // the log names the answer's status; the message shown keeps to the address
            Log().Error(WithHttpStatus(failure, response.StatusCode));
            ShowError(failure);
        }
    } catch (const std::exception& error) {
        const std::string text = failure + "; " + error.what();
        Log().Error(text, error);
        ShowError(text);
    }
    // The sort state is reset: a later click on column 0 toggles FAscending to true, and a click
    // on another column keeps it false.
    FLastSortedColumn = 0;
    FAscending = false;
}

void TJobListFrm::FillList(const std::string& Body, bool ShowUsers, bool ShowOwners) {
    // The body is read as UTF-8 whatever charset the answer declares, what is not UTF-8 as the
    // replacement character. A body that is not well-formed XML leaves the document, and so the
    // list, empty.
    auto document = std::make_shared<platform::xml::TXmlDocument>();
    if (platform::IsValidUtf8(Body))
        document->LoadXML(Body);
    else
        document->LoadXML(platform::Utf16ToUtf8(platform::Utf8ToUtf16(Body)));
    // The columns are set before any row is made, so each row's texts match the column count.
    RebuildOptionalColumns(ShowUsers, ShowOwners);
    const platform::xml::TXmlNodeList jobs = document->SelectNodes("/*/job");
    const QIcon icon =
        ImageListDataModule ? ImageListDataModule->ImageList.Icon(RowImage) : QIcon();

    // This SuspendRepaint is matched by the ResumeRepaint inside addRows, which runs on both
    // paths.
    SuspendRepaint();
    DeleteRows();
    // The rows go into the list together; those made before a failure go in all the same.
    std::vector<std::unique_ptr<TJobListViewItem>> rows;
    rows.reserve(jobs.size());
    const auto addRows = [&] {
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(rows.size()));
        for (auto& row : rows) {
            FRows.push_back(row.get());
            // Ownership passes to the tree, while FRows keeps a plain pointer for sorting.
            items.append(row.release());  // the list owns its rows
        }
        JobListView->addTopLevelItems(items);
        ColumnsChanged();
        ResumeRepaint();
    };
    try {
        for (const platform::xml::TXmlNode& job : jobs) {
            TListItemData data(document, job);
            const QStringList texts = data.RowTexts(ShowUsers, ShowOwners);
            auto row = std::make_unique<TJobListViewItem>(*this, std::move(data), texts);
            row->setIcon(0, icon);
            rows.push_back(std::move(row));
        }
    } catch (...) {
        // Rows made before the failure are shown and repainting resumes; the exception then
        // reaches DoRefreshList, which logs and shows it.
        addRows();
        throw;
    }
    addRows();
}

void TJobListFrm::RebuildOptionalColumns(bool ShowUsers, bool ShowOwners) {
    while (!FColumnTags.empty() && FColumnTags.back() != 0) FColumnTags.pop_back();
    std::vector<QString> added;
    if (ShowUsers) {
        FColumnTags.push_back(UserColumnTag);
        added.push_back("User");
    }
    if (ShowOwners) {
        FColumnTags.push_back(OwnerColumnTag);
        added.push_back("Owner");
    }
    // The new columns start as wide as "Date"; the rows that follow fit the columns anew,
    // unless the user has sized them.
    const int dateWidth = JobListView->columnWidth(DateColumn);
    // The first index among the columns just added; with neither authority nothing is added and
    // the list keeps eight columns.
    const int first = static_cast<int>(FColumnTags.size() - added.size());
    FSizingColumns = true;
    JobListView->setColumnCount(static_cast<int>(FColumnTags.size()));
    for (std::size_t i = 0; i < added.size(); ++i) {
        const int column = first + static_cast<int>(i);
        JobListView->headerItem()->setText(column, added[i]);
        // An added column starts as wide as Date until the rows are fitted.
        JobListView->setColumnWidth(column, dateWidth);
    }
    FSizingColumns = false;
}

// ---- sorting -----------------------------------------------------------------------------

void TJobListFrm::JobListViewColumnClick(int Column) {
    // The same column again flips the direction; another column keeps the current one.
    if (Column == FLastSortedColumn)
        FAscending = !FAscending;
    else
        FLastSortedColumn = Column;
    const ui::THourglass busy;
    // Every row's key is read, in the document's order, before any row moves: a value that
    // cannot be compared stops the sort with the rows as they were (a key serves only the sort
    // below). Rows leave the list only through DeleteRows, which keeps FRows in step.
    for (TJobListViewItem* row : FRows) row->FSortKey = SortKeyOf(*row);
    // The direction is the comparison's own.
    JobListView->sortItems(Column, Qt::AscendingOrder);
}

TJobListSortKey TJobListFrm::SortKeyOf(const TJobListViewItem& Item) const {
    switch (FLastSortedColumn) {
        case DateColumn:
            // Date sorts by Data().Date(), not by the formatted text the column shows.
            return {false, 0, ComparisonText(Q(Item.Data().Date()))};
        case WarningsColumn:
            // Counts compare as numbers, so 9 sorts before 10.
            return {true, Item.Data().WarningCount(), {}};
        case ErrorsColumn:
            return {true, Item.Data().ErrorCount(), {}};
        default:
            // The caption, or the sub-item of the column, as the list shows it.
            return {false, 0, ComparisonText(Item.text(FLastSortedColumn))};
    }
}

// ---- the commands ------------------------------------------------------------------------

const TListItemData* TJobListFrm::SelectedData() const {
    const QList<QTreeWidgetItem*> selected = JobListView->selectedItems();
    if (selected.isEmpty()) return nullptr;
    // With single selection the first selected item is the only one.
    return &static_cast<const TJobListViewItem*>(selected.front())->Data();
}

HRESULT TJobListFrm::OpenReport() {
    return WindowSafecall([&] {
        const TListItemData* data = SelectedData();
        if (!data) return;
        const std::string url = ServiceAddress(
            *ZelvantoSettings, "download/dat/" + data->JobId() + "/work/app/doc/index.html");
        IReportFrm* tab =
            OpenTab(FRepository.Get(), ReportFrm, ReportTabName, "EAZelvantoAddin.ReportFrm64");
        OleCheck(tab->Navigate(Bstr(url).Get()));
    });
}

void TJobListFrm::DownloadJobZip() {
    DownloadSelected(&TListItemData::JobId, "job-zip", "jobId");
}

void TJobListFrm::DownloadReleaseZip() {
    DownloadSelected(&TListItemData::ReleaseName, "release-zip", "releaseName");
}

// The archive that the selected row's value names: proposed under that value, asked for with
// it URL-encoded, so that no character of it can change the query.
void TJobListFrm::DownloadSelected(std::string (TListItemData::*Value)() const,
                                   std::string_view Endpoint, const char* Parameter) {
    const TListItemData* data = SelectedData();
    if (!data) return;
    // The member pointer picks JobId or ReleaseName for the row.
    const std::string value = (data->*Value)();
    DownloadZip(ProposedZipFileName(value),
                ServiceAddress(*ZelvantoSettings, Endpoint, {{Parameter, value}}));
}

void TJobListFrm::DownloadZip(const std::string& ZipFileName, const std::string& ZipUrl) {
    // An empty stored path means no results folder is set, and the temporary folder is proposed
    // instead.
    const bool resultsFolderSet = !ZelvantoSettings->StoredResultsPath().empty();
    const std::string resultsFolder = ZelvantoSettings->ResultsPath();
    const std::string folder = resultsFolderSet ? resultsFolder : platform::win::GetTempDirectory();
    ui::TFileDialogOptions dialog;
    dialog.title = "Download Zip file to ...";
    dialog.filter = "Zip files (*.zip)|*.ZIP";
    dialog.initialDir = folder;
    dialog.fileName = (fs::path(folder) / ZipFileName).string();
    dialog.defaultExt = "zip";
    const std::optional<std::string> chosen = ui::UI().SaveFile(dialog);
    // A cancelled dialog does nothing.
    if (!chosen) return;

    const std::string failure = FailedRequestText("Error downloading Zip file from ", ZipUrl);
    try {
        int status = 0;
        {
            const ui::THourglass busy;
            // The results folder is created only when it is set and the user has chosen a file.
            if (resultsFolderSet && !fs::exists(resultsFolder))
                fs::create_directories(resultsFolder);
            status = platform::http::DownloadReplacing(*ZelvantoSettings->GetHttpClient(), ZipUrl,
                                                       *chosen)
                         .StatusCode;
        }
        if (status == 200) {
            try {
                // The saved archive is opened with the shell; if that fails, nothing is shown.
                platform::win::ShellExecute("open", *chosen);
            } catch (const std::exception&) {
                // The archive is saved; whether the desktop can open it is not looked at.
            }
            return;
        }
        // A status other than 200 is shown together with the message.
        ShowError(WithHttpStatus(failure, status));
    } catch (const std::exception& error) {
        ShowError(failure + " " + error.what());
        Log().Error(failure, error);
    }
}

void TJobListFrm::CopyJobId() {
    const TListItemData* data = SelectedData();
    if (data) ui::UI().SetClipboardText(data->JobId());
}

ClassRegistration JobListFrmClass() {
    // Registers the active form class under "JobListFrm64".
    return ActiveFormClass<TJobListFrm>("JobListFrm64", 0);
}

}  // namespace zelvanto
