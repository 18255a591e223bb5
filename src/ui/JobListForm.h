// The "Zelvanto Joblist" tab in EA's main view: the jobs that the service holds for the user
// over a chosen period, sortable by any column. From it the user opens a job's report in the
// report tab, saves a job's or a release's archive and opens it, and copies a job id.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"
#include "ui/ActiveFormWindow.h"

class QAction;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace zelvanto {

// The unit's own row data (the messages tab has a class of the same name in its own unit).
namespace JobListForm {

// One job of the service's job list: the row's `job` element of the job-list document. Every
// value is read from the element each time it is asked for; the row keeps the document alive
// for as long as it exists.
class TListItemData {
  public:
    TListItemData(std::shared_ptr<const platform::xml::TXmlDocument> Document,
                  platform::xml::TXmlNode JobElem);

    const platform::xml::TXmlNode& JobElem() const { return FJobElem; }

    std::string SubPath() const { return GetChildElemText(jcSubPath); }
    // The raw "run-date" text: the sort key of the Date column.
    std::string Date() const { return GetChildElemText(jcRunDate); }
    // What the Date column shows: the "formatted" attribute of "run-date"; empty without one.
    std::string DateFormatted() const;
    std::string Warnings() const { return GetChildElemText(jcWarningCount); }
    std::string Errors() const { return GetChildElemText(jcErrorCount); }
    // The counts as whole numbers, 0 for an empty text. Raise EConvertError for a text that is
    // not a whole number.
    std::int32_t WarningCount() const { return CountOf(Warnings()); }
    std::int32_t ErrorCount() const { return CountOf(Errors()); }
    std::string Version() const { return GetChildElemText(jcVersion); }
    std::string ProcessingMode() const { return GetChildElemText(jcProcessingMode); }
    std::string JobId() const { return GetChildElemText(jcJobId); }
    std::string Build() const { return GetChildElemText(jcBuild); }
    std::string User() const { return GetChildElemText(jcUser); }
    std::string Owner() const { return GetChildElemText(jcOwner); }
    // Never shown: it names the release archive.
    std::string ReleaseName() const { return GetChildElemText(jcReleaseName); }

    // What the row shows: SubPath, DateFormatted, Warnings, Errors, Version, ProcessingMode,
    // JobId, Build, then User and Owner when asked for.
    QStringList RowTexts(bool ShowUsers, bool ShowOwners) const;

  private:
    // The child elements that a job is read from.
    enum TJobChild {
        jcSubPath,
        jcRunDate,
        jcWarningCount,
        jcErrorCount,
        jcVersion,
        jcProcessingMode,
        jcJobId,
        jcBuild,
        jcUser,
        jcOwner,
        jcReleaseName,
        jcCount
    };
    // The job's first child element of that kind's name, or no node; found once per row,
    // as the document does not change.
    const platform::xml::TXmlNode& ChildElem(TJobChild Child) const;
    // That element's text, read from it each time; empty when there is none.
    std::string GetChildElemText(TJobChild Child) const;
    QString ChildElemQText(TJobChild Child) const;
    static std::int32_t CountOf(const std::string& Text);

    std::shared_ptr<const platform::xml::TXmlDocument> FDocument;
    platform::xml::TXmlNode FJobElem;
    mutable std::array<platform::xml::TXmlNode, jcCount> FChildElems;
    mutable std::bitset<jcCount> FChildFound;
};

}  // namespace JobListForm

class TJobListFrm;

// What a row is sorted by: its value in the sorted column, taken once per sort.
struct TJobListSortKey {
    bool IsInteger = false;
    std::int32_t Integer = 0;
    QString Text;  // the letters a to z made A to Z
};

// A row of the list: it owns its job's data, which goes with the row.
class TJobListViewItem : public QTreeWidgetItem {
  public:
    // The row's texts: the caption, then the sub-items.
    TJobListViewItem(const TJobListFrm& Owner, JobListForm::TListItemData Data,
                     const QStringList& Texts);

    const JobListForm::TListItemData& Data() const { return FData; }
    // The order of the list's sort: the window's comparison of the two rows' keys.
    bool operator<(const QTreeWidgetItem& Other) const override;

  private:
    friend class TJobListFrm;
    const TJobListFrm& FOwner;
    JobListForm::TListItemData FData;
    TJobListSortKey FSortKey;
};

// The name proposed in the save dialog: `Name` + ".zip", with "/", "\" and control
// characters replaced by "_" so that the proposal stays in the starting folder.
std::string ProposedZipFileName(std::string_view Name);

class TJobListFrm : public TActiveFormWindow<IJobListFrm> {
  public:
    explicit TJobListFrm(QWidget* Parent = nullptr);
    ~TJobListFrm() override;

    QToolBar* JobListFrmToolBar;
    QToolButton* OpenReportToolButton;
    QToolButton* DownloadZipToolButton;
    QToolButton* CopyJobIdToolButton;
    QToolButton* RefreshToolButton;
    QWidget* Panel1;
    QComboBox* DaysComboBox;
    QTreeWidget* JobListView;
    QMenu* PopupMenu;
    QAction* OpenReportMenuItem;
    QAction* DownloadReleaseZipMenuItem;
    QAction* DownloadJobZipMenuItem;
    QAction* CopyJobIdMenuItem;
    QAction* RefreshJobListMenuItem;

    // ---- IJobListFrm ----
    HRESULT Get_FormPointer(BSTR* Value) override;
    // Reloads the configuration and the list from the service.
    HRESULT RefreshList() override;
    // Deletes every row, and with it every row's data.
    HRESULT ClearMessages() override;
    // Suspend and resume the repainting of the rows (counted).
    HRESULT BeginUpdate() override;
    HRESULT EndUpdate() override;
    HRESULT Set_Repository(IDualRepository* Value) override;

    // ---- the commands; each acts on the selected row and does nothing without one ----
    // Opens or activates the report tab and shows the job's report in it.
    HRESULT OpenReport();
    void DownloadJobZip();
    void DownloadReleaseZip();
    // Asks where to save the archive at `ZipUrl`, downloads it there and opens it.
    void DownloadZip(const std::string& ZipFileName, const std::string& ZipUrl);
    void CopyJobId();
    // A click on a column's header: sorts by it (again: the other way round).
    void JobListViewColumnClick(int Column);

    // The row's data, or nullptr when no row is selected.
    const JobListForm::TListItemData* SelectedData() const;
    std::int32_t LastSortedColumn() const { return FLastSortedColumn; }
    bool Ascending() const { return FAscending; }
    // The comparison of two rows' sort keys in the current direction: integers as integers,
    // texts by UTF-16 code unit with the shorter first when one begins the other.
    int JobListViewCompare(const TJobListSortKey& Key1, const TJobListSortKey& Key2) const {
        const int result =
            Key1.IsInteger ? Compare(Key1.Integer, Key2.Integer) : Compare(Key1.Text, Key2.Text);
        return FAscending ? result : -result;
    }

  private:
    template <class T>
    static int Compare(const T& a, const T& b) {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    void CreateControls();
    void CreateToolBar();
    void CreateDaysPanel();
    void CreateListView();
    void CreatePopupMenu();
    void DownloadSelected(std::string (JobListForm::TListItemData::*Value)() const,
                          std::string_view Endpoint, const char* Parameter);
    void DoRefreshList();
    void FillList(const std::string& Body, bool ShowUsers, bool ShowOwners);
    void RebuildOptionalColumns(bool ShowUsers, bool ShowOwners);
    void MeasureColumns();
    // Sets the widths that share the list's width by the columns' needs.
    void FitColumns();
    void ColumnsChanged();
    void ListViewportResized();
    void EmptyList();
    // Deletes every row, and with it every row's data.
    void DeleteRows();
    void SuspendRepaint();
    void ResumeRepaint();
    std::int32_t SelectedDays() const;
    TJobListSortKey SortKeyOf(const TJobListViewItem& Item) const;
    // The click handlers of the two safecall commands: a failing result is raised again.
    void RefreshClick() { platform::com::OleCheck(RefreshList()); }
    void OpenReportClick() { platform::com::OleCheck(OpenReport()); }
    // Runs `Command` inside Handle whenever `From` emits `Emitted`.
    template <class Sender, class Signal>
    void Connect(Sender* From, Signal Emitted, void (TJobListFrm::*Command)()) {
        QObject::connect(From, Emitted, this,
                         [this, Command] { Handle([this, Command] { (this->*Command)(); }); });
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    platform::com::ComPtr<IDualRepository> FRepository;
    std::int32_t FLastSortedColumn = 0;
    bool FAscending = false;
    // The tag of each column: 0 for the fixed ones, 1 "User", 2 "Owner".
    std::vector<int> FColumnTags;
    // The rows in the document's order, the order in which rows and document lie in memory.
    std::vector<TJobListViewItem*> FRows;
    int FUpdateCount = 0;
    // Each column's width in the stages of FitColumnWidths, as its header and cells need.
    std::vector<std::vector<int>> FColumnStages;
    // Set while the window sizes the columns itself: a change made then is not the user's.
    bool FSizingColumns = false;
    // The user has dragged a border since the columns were last fitted.
    bool FColumnsSizedByUser = false;
    // The list's outer and inner widths when the columns were last fitted.
    int FFittedListWidth = -1;
    int FFittedViewportWidth = -1;
};

// The job list's class registration (class JobListFrm64), for the module's start-up.
platform::com::ClassRegistration JobListFrmClass();

}  // namespace zelvanto
