// The messages tab "Zelvanto Messages": the warnings and errors of one job's report, one row
// each with the model object it concerns. Selecting a row opens the message's help page of
// the service in the embedded browser below the list; a double-click or "Show in Project
// View" selects the row's model object in EA's project browser.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"
#include "platform/webview/WVBrowser.h"
#include "ui/ActiveFormWindow.h"
#include "ui/BrowserSetup.h"

class QAction;
class QMenu;
class QPoint;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace zelvanto {

// The unit's own row data (the job list has a class of the same name in its own unit).
namespace MessagesForm {

// The data hung on each row, owned by the row.
class TListItemData {
  public:
    TListItemData(std::string JobId, platform::com::ComPtr<platform::com::IDispatch> Item,
                  std::uint32_t ObjType, std::string Guid, std::string WikiId, std::string Message)
        : FJobId(std::move(JobId)),
          FItem(std::move(Item)),
          FObjectType(ObjType),
          FGuid(std::move(Guid)),
          FWikiId(std::move(WikiId)),
          FMessage(std::move(Message)) {}

    const std::string& JobId() const { return FJobId; }
    platform::com::IDispatch* Item() const { return FItem.Get(); }
    std::uint32_t ObjType() const { return FObjectType; }
    const std::string& Guid() const { return FGuid; }
    const std::string& WikiId() const { return FWikiId; }
    const std::string& Message() const { return FMessage; }

  private:
    std::string FJobId;
    platform::com::ComPtr<platform::com::IDispatch> FItem;
    std::uint32_t FObjectType;
    std::string FGuid;
    std::string FWikiId;
    std::string FMessage;
};

}  // namespace MessagesForm

// The class library's CompareText on UTF-16 texts: case ignored for a to z only, other
// characters by code unit, a prefix before the longer text.
int CompareText(const QString& A, const QString& B);
// The widths of "Message Type", "Message" and "Path" for a list `Width` pixels wide: a tenth,
// six tenths and three tenths of it, each rounded and less 2; a column that would be narrower
// than its `Minimums` entry gets that, and the others share what is left in their proportions.
std::array<int, 3> MessagesColumnWidths(int Width, const std::array<int, 3>& Minimums = {});
// The image of a row for EA's object type.
int MessageImageIndex(std::uint32_t ObjectType);
// The help page of a message (the row's data and its "Message" and "Message Type" texts).
std::string HelpPageAddress(const MessagesForm::TListItemData& Data, const std::string& LineText,
                            const std::string& MessageType);

class TMessagesFrm : public TActiveFormWindow<IMessagesFrm> {
  public:
    explicit TMessagesFrm(QWidget* Parent = nullptr);
    ~TMessagesFrm() override;

    QTreeWidget* MessagesListView;
    QSplitter* Splitter;
    platform::webview::TWVWindowParent* WVWindowParent;
    std::unique_ptr<platform::webview::TWVBrowser> WVBrowser;
    QMenu* PopupMenu;
    QAction* ShowInProjectViewMenuItem;

    // ---- IMessagesFrm ----
    HRESULT Get_FormPointer(BSTR* Value) override;
    HRESULT AddMessage(BSTR JobId, IDispatch* Item, BSTR GUID, ObjectType ObjType, BSTR Name,
                       BSTR MessageType, BSTR Message, BSTR Path, BSTR WikiId) override;
    HRESULT ClearMessages() override;
    HRESULT BeginUpdate() override;
    HRESULT EndUpdate() override;
    HRESULT Set_Repository(IDualRepository* Value) override;

    // Selects the selected row's model object in EA's project browser.
    void ShowInProjectView();

    bool Descending() const { return FDescending; }
    int SortedColumn() const { return FSortedColumn; }

    // ---- event handlers ----
    void MessagesListViewColumnClick(int Column);
    // Negative, 0 or positive as row A sorts before, with or after row B.
    int MessagesListViewCompare(const QTreeWidgetItem& A, const QTreeWidgetItem& B) const;
    void MessagesListViewSelectItem(QTreeWidgetItem* Item, bool Selected);
    // `Position` in the list's client (viewport) coordinates.
    void MessagesListViewDblClick(const QPoint& Position);
    void MessagesListViewResize();
    void ShowInProjectViewMenuItemClick();

  protected:
    void InitializeWindow() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void CreateControls();
    void WireBrowser();
    void MessagesListViewInitLayout();
    // What each column needs at least: its header, and in "Message Type" each message kind.
    std::array<int, 3> MessagesColumnMinimums() const;

    bool FDescending = false;
    int FSortedColumn = 0;
    platform::com::ComPtr<IDualRepository> FRepository;
    int FUpdateCount = 0;
    std::unique_ptr<TBrowserSetup> FBrowserSetup;
};

// The messages tab's class registration (class MessagesFrm64), for the module's start-up.
platform::com::ClassRegistration MessagesFrmClass();

}  // namespace zelvanto
