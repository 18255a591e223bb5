/*
 * Shows the messages of a job in a list above a browser pane. Rows arrive one by one through
 * AddMessage, each owning its data, and are placed in sort order once the user has sorted by a
 * column. Selecting a row loads its help page into the browser, and a double-click or the menu
 * item shows the row's model object in the host's project view through the repository set by
 * Set_Repository. Column widths are recomputed from the list's width on every resize and sort.
 * InitializeWindow must run before the browser is used, since it attaches the handlers and then
 * creates the browser.
 */
#include "ui/MessagesForm.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/ea/Calls.h"
#include "service/ServiceAddress.h"
#include "service/Settings.h"
#include "ui/ImageList.h"
#include "ui/ListColumns.h"

namespace zelvanto {

using MessagesForm::TListItemData;

using namespace platform::com;
namespace ea = platform::ea;
namespace webview = platform::webview;

namespace {

// Folds only the ASCII letters a to z; every other code unit, accented letters included, stays as
// it is.
char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Byte by byte, so UTF-8 sequences of non-ASCII letters pass through unchanged.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// A case-blind comparison by UTF-16 code unit: "error" and "Error" give 0, and "Err" sorts before
// "Error" because it runs out first.
int CompareText(const QString& A, const QString& B) {
    const qsizetype common = std::min(A.size(), B.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = FoldAscii(A[i].unicode()), b = FoldAscii(B[i].unicode());
        if (a != b) return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Each share of the width rounded to the nearest pixel (a half to the even neighbour, the
// default rounding of nearbyint), less 2. A column held at its minimum takes that and its 2
// pixels out of the width; the others share the rest by their shares, until none of them
// falls below its own minimum.
std::array<int, 3> MessagesColumnWidths(int Width, const std::array<int, 3>& Minimums) {
    // Example: Width 500, minimums {120, 50, 50}. The first pass gives column 0 a width of 50 - 2
    // = 48, below 120, so it is held. The second pass splits 500 - 122 = 378 by 0.6 and 0.3 out of
    // 0.9, giving 250 and 124. Each column plus its 2 pixels then adds up to 500.
    constexpr std::array<double, 3> Shares = {0.1, 0.6, 0.3};
    std::array<bool, 3> held = {false, false, false};
    std::array<int, 3> widths{};
    // Each pass either holds at least one more column or returns, so there are at most four
    // passes. When every column is held, the widths are the minimums even if they add up to more
    // than Width.
    for (;;) {
        double rest = Width, shares = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            if (held[i])
                rest -= Minimums[i] + 2;
            else
                shares += Shares[i];
        }
        bool settled = true;
        for (std::size_t i = 0; i < 3; ++i) {
            if (held[i]) {
                widths[i] = Minimums[i];
                continue;
            }
            // Every unheld column in a pass uses the same rest and shares, even after an earlier
            // column in that pass was held; the next pass corrects for it.
            widths[i] = static_cast<int>(std::nearbyint(rest * (Shares[i] / shares))) - 2;
            if (widths[i] < Minimums[i]) {
                held[i] = true;
                settled = false;
            }
        }
        if (settled) return widths;
    }
}

// The index of the row's icon in the shared image list; any object type not named here gets 6.
int MessageImageIndex(std::uint32_t ObjectType) {
    switch (ObjectType) {
        case ea::otModel:
            return 0;
        case ea::otPackage:
            return 1;
        case ea::otAttribute:
            return 2;
        case ea::otMethod:
            return 4;
        case ea::otConnector:
            return 5;
        default:
            return 6;
    }
}

std::string HelpPageAddress(const TListItemData& Data, const std::string& LineText,
                            const std::string& MessageType) {
    using E = TQueryEncoding;
    // Only the message and the line text are URL-encoded; the other values go into the query as
    // they are.
    return ServiceAddress(*ZelvantoSettings, "dashboard/wiki",
                          {{"key", "msg-" + Data.WikiId(), E::AsIs},
                           {"message", Data.Message(), E::URLEncoded},
                           {"line", LineText, E::URLEncoded},
                           {"severity", UpperAscii(MessageType), E::AsIs},
                           {"type", "msg", E::AsIs},
                           {"job", Data.JobId(), E::AsIs},
                           {"clientframe", "ea", E::AsIs}});
}

// A row of the list: it owns its data and sorts by the tab's column and direction.
class TMessageRow : public QTreeWidgetItem {
  public:
    // The form must outlive the row, since every comparison asks it for the current column and
    // direction.
    TMessageRow(const TMessagesFrm& Form, std::unique_ptr<TListItemData> Data)
        : FForm(Form), FData(std::move(Data)) {}
    TListItemData* Data() const { return FData.get(); }
    // sortItems always sorts ascending, so the direction comes entirely from
    // MessagesListViewCompare.
    bool operator<(const QTreeWidgetItem& Other) const override {
        return FForm.MessagesListViewCompare(*this, Other) < 0;
    }

  private:
    const TMessagesFrm& FForm;
    std::unique_ptr<TListItemData> FData;  // freed with the row
};

namespace {

// Gives nullptr both for a null item and for an item that is not a TMessageRow.
TListItemData* DataOf(const QTreeWidgetItem* Item) {
    const auto* row = dynamic_cast<const TMessageRow*>(Item);
    return row ? row->Data() : nullptr;
}

}  // namespace

TMessagesFrm::TMessagesFrm(QWidget* Parent) : TActiveFormWindow<IMessagesFrm>(Parent) {
    CreateControls();
}

TMessagesFrm::~TMessagesFrm() {
    // The rows hold model objects of the host; they go while the tab is still whole.
    MessagesListView->clear();
    // The browser goes first: its handlers use the set-up.
    WVBrowser.reset();
    FBrowserSetup.reset();
}

void TMessagesFrm::CreateControls() {
    resize(521, 345);
    QFont tahoma(QStringLiteral("Tahoma"));
    setFont(tahoma);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setHandleWidth(5);
    Splitter->setChildrenCollapsible(false);

    MessagesListView = new QTreeWidget(Splitter);
    // Sorting by Qt stays off; a header click sorts through MessagesListViewColumnClick instead.
    MessagesListView->setColumnCount(3);
    MessagesListView->setHeaderLabels({"Message Type", "Message", "Path"});
    MessagesListView->setRootIsDecorated(false);
    MessagesListView->setSelectionMode(QAbstractItemView::SingleSelection);
    MessagesListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    MessagesListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MessagesListView->setSortingEnabled(false);
    MessagesListView->header()->setSectionsClickable(true);
    MessagesListView->header()->setStretchLastSection(false);
    MessagesListView->header()->setMinimumSectionSize(1);  // the widths are the tab's own
    QFont listFont(QStringLiteral("Tahoma"));
    listFont.setPixelSize(13);
    MessagesListView->setFont(listFont);
    MessagesListView->setIconSize(QSize(16, 16));
    MessagesListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list's own events bring Resize, and its viewport brings the mouse events.
    MessagesListView->installEventFilter(this);
    MessagesListView->viewport()->installEventFilter(this);

    WVWindowParent = new webview::TWVWindowParent(Splitter);
    WVBrowser = std::make_unique<webview::TWVBrowser>();
    WVBrowser->TargetCompatibleBrowserVersion = "131.0.2903.40";
    WVBrowser->AllowSingleSignOnUsingOSPrimaryAccount = false;
    FBrowserSetup = std::make_unique<TBrowserSetup>(*WVBrowser, *WVWindowParent);

    Splitter->addWidget(MessagesListView);
    Splitter->addWidget(WVWindowParent);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // The list gets 225 pixels and the browser the rest of the 345-pixel height after the 5-pixel
    // handle.
    Splitter->setSizes({225, 345 - 225 - 5});

    PopupMenu = new QMenu(this);
    ShowInProjectViewMenuItem = PopupMenu->addAction("Show in Project View");
    PopupMenu->setDefaultAction(ShowInProjectViewMenuItem);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter);

    QObject::connect(MessagesListView->header(), &QHeaderView::sectionClicked, this,
                     [this](int column) { Handle([&] { MessagesListViewColumnClick(column); }); });
    QObject::connect(MessagesListView->selectionModel(), &QItemSelectionModel::selectionChanged,
                     this,
                     [this](const QItemSelection& selected, const QItemSelection& deselected) {
                         // The deselection is handled first, so that when one row replaces another
                         // the menu item ends up enabled. With whole-row selection every column of
                         // a row is in `selected`, and taking column 0 alone gives one navigation
                         // per row.
                         Handle([&] {
                             if (!deselected.isEmpty()) MessagesListViewSelectItem(nullptr, false);
                             for (const QModelIndex& index : selected.indexes())
                                 if (index.column() == 0)
                                     MessagesListViewSelectItem(
                                         MessagesListView->topLevelItem(index.row()), true);
                         });
                     });
    QObject::connect(MessagesListView, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& position) {
                         // The requested position is in viewport coordinates, which is why it is
                         // mapped from the viewport.
                         PopupMenu->popup(MessagesListView->viewport()->mapToGlobal(position));
                     });
    QObject::connect(ShowInProjectViewMenuItem, &QAction::triggered, this,
                     [this] { Handle([this] { ShowInProjectViewMenuItemClick(); }); });
}

void TMessagesFrm::InitializeWindow() {
    // The handlers are attached before Create, so they are in place when the browser's creation
    // begins.
    WireBrowser();
    FBrowserSetup->Create();
}

void TMessagesFrm::WireBrowser() {
    FBrowserSetup->Attach([this](const std::function<void()>& Handler) { Handle(Handler); });
}

bool TMessagesFrm::eventFilter(QObject* Watched, QEvent* Event) {
    // The widths follow the list's outer width, so every resize lays out the columns again.
    if (Watched == MessagesListView && Event->type() == QEvent::Resize) MessagesListViewResize();
    if (Watched == MessagesListView->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        const QPoint position = static_cast<QMouseEvent*>(Event)->position().toPoint();
        Handle([&] { MessagesListViewDblClick(position); });
        // Consumed, so the view's own double-click handling does not run as well.
        return true;
    }
    return TActiveFormWindow<IMessagesFrm>::eventFilter(Watched, Event);
}

// ---- the list ------------------------------------------------------------------------

void TMessagesFrm::MessagesListViewResize() {
    MessagesListViewInitLayout();
}

std::array<int, 3> TMessagesFrm::MessagesColumnMinimums() const {
    const QHeaderView* header = MessagesListView->header();
    std::array<int, 3> minimums{};
    // The header's size hints cover the captions, with room for the sort indicator once it is
    // shown.
    for (int column = 0; column < 3; ++column) minimums[column] = header->sectionSizeHint(column);
    // The kinds of message that the job lists, each with its row's image.
    for (const char* kind : {"warning", "error"})
        minimums[0] = std::max(minimums[0], CellWidth(*MessagesListView, kind, true));
    return minimums;
}

void TMessagesFrm::MessagesListViewInitLayout() {
    // Goes through MessagesColumnWidths, so the three widths plus 2 pixels each fill the list's
    // width.
    const auto widths = MessagesColumnWidths(MessagesListView->width(), MessagesColumnMinimums());
    QHeaderView* header = MessagesListView->header();
    // Only the header's own switch is put back: while the list is being filled its header is
    // off through the list, and switching it off itself then would keep it from being drawn.
    const bool ownOff = header->testAttribute(Qt::WA_ForceUpdatesDisabled);
    header->setUpdatesEnabled(false);
    for (int column = 0; column < 3; ++column)
        MessagesListView->setColumnWidth(column, widths[column]);
    header->setUpdatesEnabled(!ownOff);
}

void TMessagesFrm::MessagesListViewColumnClick(int Column) {
    // Clicking the sorted column again reverses it; a new column always starts ascending, so
    // column 1, then 1 again, then 2 sorts 1 up, 1 down, 2 up.
    if (Column == FSortedColumn) {
        FDescending = !FDescending;
    } else {
        FSortedColumn = Column;
        FDescending = false;
    }
    // Sorted by the comparison below, which holds the direction itself.
    MessagesListView->sortItems(FSortedColumn, Qt::AscendingOrder);
    MessagesListView->header()->setSortIndicator(
        FSortedColumn, FDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    MessagesListView->header()->setSortIndicatorShown(true);
    // The headers need room for the indicator as well.
    MessagesListViewInitLayout();
}

int TMessagesFrm::MessagesListViewCompare(const QTreeWidgetItem& A,
                                          const QTreeWidgetItem& B) const {
    // Sorts by the texts shown in the sorted column, compared without regard to ASCII case.
    const int result = CompareText(A.text(FSortedColumn), B.text(FSortedColumn));
    return FDescending ? -result : result;
}

void TMessagesFrm::MessagesListViewSelectItem(QTreeWidgetItem* Item, bool Selected) {
    if (Selected) {
        // Rows without data open no page, but the menu item is still enabled for them.
        if (const TListItemData* data = DataOf(Item))
            WVBrowser->Navigate(
                HelpPageAddress(*data, Item->text(1).toStdString(), Item->text(0).toStdString()));
    }
    // Enabled only while a row is selected; a deselection disables it.
    ShowInProjectViewMenuItem->setEnabled(Selected);
}

void TMessagesFrm::MessagesListViewDblClick(const QPoint& Position) {
    // Only a double-click on a row goes on; the empty area below the rows does not.
    if (!MessagesListView->itemAt(Position)) return;
    ShowInProjectView();
}

void TMessagesFrm::ShowInProjectViewMenuItemClick() {
    ShowInProjectView();
}

void TMessagesFrm::ShowInProjectView() {
    const QList<QTreeWidgetItem*> selected = MessagesListView->selectedItems();
    if (selected.isEmpty()) return;
    const TListItemData* data = DataOf(selected.front());
    // Nothing happens for a row whose data has no model object.
    if (!data || !data->Item()) return;
    ea::ShowInProjectView(FRepository.Get(), data->Item());
}

// ---- IMessagesFrm ----------------------------------------------------------------------

HRESULT TMessagesFrm::Get_FormPointer(BSTR* Value) {
    return activeform::GetFormPointer(Value, this);
}

HRESULT TMessagesFrm::AddMessage(BSTR JobId, IDispatch* Item, BSTR GUID, ObjectType ObjType, BSTR,
                                 BSTR MessageType, BSTR Message, BSTR Path, BSTR WikiId) {
    // The unnamed BSTR parameter is never read.
    return WindowSafecall([&] {
        const auto type = static_cast<std::uint32_t>(ObjType);
        auto row = std::make_unique<TMessageRow>(
            *this, std::make_unique<TListItemData>(BstrToUtf8(JobId), ComPtr<IDispatch>(Item), type,
                                                   BstrToUtf8(GUID), BstrToUtf8(WikiId),
                                                   BstrToUtf8(Message)));
        row->setText(0, QString::fromStdU16String(BstrToU16(MessageType)));
        if (ImageListDataModule)
            row->setIcon(0, ImageListDataModule->ImageList.Icon(MessageImageIndex(type)));
        row->setText(1, QString::fromStdU16String(BstrToU16(Message)));
        row->setText(2, QString::fromStdU16String(BstrToU16(Path)));
        // Without a sort shown, which is the case until the first header click, new rows are
        // appended in arrival order.
        int position = MessagesListView->topLevelItemCount();
        if (MessagesListView->header()->isSortIndicatorShown()) {
            // A sort in force: after the last row that does not sort after the new one.
            int low = 0;
            // Upper-bound search: with types error, error, warning sorted ascending, a new "error"
            // compares equal at 1, less at 2, and goes in at position 2, after the existing
            // errors.
            while (low < position) {
                const int middle = (low + position) / 2;
                if (MessagesListViewCompare(*row, *MessagesListView->topLevelItem(middle)) < 0)
                    position = middle;
                else
                    low = middle + 1;
            }
        }
        // Released only after the position is known, so the row is freed if anything before it
        // throws.
        MessagesListView->insertTopLevelItem(position, row.release());  // the list owns its rows
    });
}

HRESULT TMessagesFrm::ClearMessages() {
    // Clearing deletes the rows, and each row's data goes with it.
    return WindowSafecall([&] { MessagesListView->clear(); });
}

HRESULT TMessagesFrm::BeginUpdate() {
    return WindowSafecall([&] {
        // Counted: only the first BeginUpdate turns repainting off, and nested pairs leave it off
        // until the outermost EndUpdate.
        if (FUpdateCount++ == 0) MessagesListView->setUpdatesEnabled(false);
    });
}

HRESULT TMessagesFrm::EndUpdate() {
    return WindowSafecall([&] {
        // An EndUpdate with no matching BeginUpdate is ignored instead of driving the count below
        // zero.
        if (FUpdateCount > 0 && --FUpdateCount == 0) MessagesListView->setUpdatesEnabled(true);
    });
}

HRESULT TMessagesFrm::Set_Repository(IDualRepository* Value) {
    // The repository that ShowInProjectView passes to the host.
    return WindowSafecall([&] { FRepository = ComPtr<IDualRepository>(Value); });
}

ClassRegistration MessagesFrmClass() {
    return ActiveFormClass<TMessagesFrm>("MessagesFrm64", 1);
}

}  // namespace zelvanto
