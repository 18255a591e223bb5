/*
 * Builds the main window and mirrors the repository's add-in windows and tabs as Qt widgets. Each
 * one is a Hosted entry: a frame the host owns (a dock or a tab page), into which Place puts the
 * control's widget, or a placeholder label when the control offers none. TakeOut runs before a
 * frame is deleted or a control replaced, so a control's widget is detached rather than destroyed
 * with the frame. Menus are rebuilt on each opening from an AddinMenu that the entries' handlers
 * share.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>

#include "ControlWidget.h"
#include "platform/Text.h"

namespace modelhost {

namespace {

using zelvanto::platform::SameText;

// A dock for an add-in window; closing it hides it and tells the host, which keeps the
// control for the window's next showing.
class AddinDock : public QDockWidget {
  public:
    AddinDock(const QString& title, QWidget* parent, std::function<void()> closed)
        : QDockWidget(title, parent), closed_(std::move(closed)) {}

  protected:
    // The base handler decides the close; the host is told only when it was accepted, so a refused
    // close leaves the repository's window state alone.
    void closeEvent(QCloseEvent* event) override {
        QDockWidget::closeEvent(event);
        if (event->isAccepted() && closed_) closed_();
    }

  private:
    std::function<void()> closed_;
};

// The margin-free vertical layout lets the control's widget fill the frame; Place needs every
// frame to have this layout.
QWidget* NewFrame(QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

}  // namespace

MainWindow::MainWindow(ModelHost& host)
    : host_(host),
      browser_(new ProjectBrowser),
      tabs_(new QTabWidget),
      centre_(new QStackedWidget),
      hint_(new QLabel("The tabs that add-ins open appear here.")) {
    setObjectName("ModelHostWindow");
    resize(1280, 800);
    tabs_->setObjectName("TabArea");
    tabs_->setTabsClosable(true);
    tabs_->setDocumentMode(true);
    // hint_ is held as a plain QWidget so ShowTabsOrHint can switch to it; the cast reaches
    // QLabel's alignment.
    static_cast<QLabel*>(hint_)->setAlignment(Qt::AlignCenter);
    hint_->setEnabled(false);  // drawn in the disabled text colour
    // Page 0 is the hint and page 1 the tabs; ShowTabsOrHint picks between them.
    centre_->addWidget(hint_);
    centre_->addWidget(tabs_);
    setCentralWidget(centre_);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) { CloseTabAt(index); });

    browserDock_ = new QDockWidget("Project Browser", this);
    browserDock_->setObjectName("ProjectBrowserDock");
    // Movable only: without the closable feature the browser cannot be closed.
    browserDock_->setFeatures(QDockWidget::DockWidgetMovable);
    browserDock_->setWidget(browser_);
    addDockWidget(Qt::LeftDockWidgetArea, browserDock_);
    browser_->OnSelectionChanged = [this](com::ComPtr<com::IDispatch> item, ea::ObjectType type,
                                          const std::string& guid) {
        host_.ContextItemChanged(std::move(item), type, guid);
    };
    browser_->OnContextMenu = [this](const QPoint& position) { ShowBrowserMenu(position); };

    BuildMenus();
    // The window hears the repository's events from here on; the destructor unregisters it only
    // after the controls are out.
    host_.Repo().SetListener(this);
    ShowModelState();
}

MainWindow::~MainWindow() {
    // The controls' widgets are theirs: out of the frames before the frames go.
    ReleasingControls();
    host_.Repo().SetListener(nullptr);
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    QAction* open = file->addAction("&Open...", this, [this] { AskForModel(); });
    open->setShortcut(QKeySequence::Open);
    file->addAction("&Close", this, [this] { CloseModel(); });
    file->addSeparator();
    QAction* quit = file->addAction("&Quit", this, [this] { close(); });
    quit->setShortcut(QKeySequence::Quit);

    QMenu* extensions = menuBar()->addMenu("E&xtensions");
    extensions->setObjectName("ExtensionsMenu");
    // Built on each aboutToShow, so the menu reflects the add-ins' current items and states every
    // time it opens.
    connect(extensions, &QMenu::aboutToShow, this,
            [this, extensions] { FillTopMenu(extensions, MainMenuLocation); });

    QMenu* windows = menuBar()->addMenu("&Window");
    windows->setObjectName("WindowMenu");
    connect(windows, &QMenu::aboutToShow, this, [this, windows] { FillWindowMenu(windows); });
}

// EA asks the add-ins again each time a menu opens.
void MainWindow::FillTopMenu(QMenu* menu, std::string_view location) {
    menu->clear();
    // Shared so every submenu and action handler keeps the menu model alive after this function
    // returns.
    auto model = std::make_shared<AddinMenu>(host_.Menu(location));
    std::vector<MenuEntry> entries;
    try {
        entries = model->Top();
    } catch (const std::exception& e) {
        host_.Messages().Tell(Severity::Error, e.what());
    }
    // Both no entries and a failing Top end here, leaving one disabled line instead of an empty
    // menu.
    if (entries.empty()) {
        menu->addAction("(no add-in menu)")->setEnabled(false);
        return;
    }
    FillMenu(menu, model, entries);
}

void MainWindow::FillMenu(QMenu* menu, const std::shared_ptr<AddinMenu>& model,
                          const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
        } else if (entry.subMenu) {
            QMenu* sub = menu->addMenu(QString::fromStdString(ShownText(entry)));
            sub->setEnabled(entry.state.enabled);
            // A submenu's items are asked for only when it opens, and again at each opening; the
            // lambda holds copies of entry and model.
            connect(sub, &QMenu::aboutToShow, this, [this, sub, model, entry] {
                sub->clear();
                try {
                    FillMenu(sub, model, model->Open(entry));
                } catch (const std::exception& e) {
                    host_.Messages().Tell(Severity::Error, e.what());
                }
            });
        } else {
            QAction* action = menu->addAction(QString::fromStdString(ShownText(entry)));
            action->setEnabled(entry.state.enabled);
            // Only a checked item is made checkable, so an unchecked one shows no check box.
            action->setCheckable(entry.state.checked);
            action->setChecked(entry.state.checked);
            connect(action, &QAction::triggered, this,
                    [this, model, entry] { host_.Click(*model, entry); });
        }
    }
}

void MainWindow::ShowBrowserMenu(const QPoint& position) {
    QMenu menu(this);
    FillTopMenu(&menu, BrowserLocation);
    // exec blocks until the menu closes, so the stack-held menu and its actions last through the
    // click.
    menu.exec(position);
}

void MainWindow::AskForModel() {
    const QString file =
        QFileDialog::getOpenFileName(this, "Open an EA project file", QString(),
                                     "EA project files (*.qea *.qeax);;All files (*)");
    if (!file.isEmpty()) OpenModel(file.toStdString());
}

bool MainWindow::OpenModel(const std::filesystem::path& file) {
    // On failure the host has already told the user why, and the browser and title stay as they
    // were.
    if (!host_.OpenModel(file)) return false;
    browser_->ShowModel(host_.Repo().StorePtr());
    ShowModelState();
    return true;
}

void MainWindow::CloseModel() {
    host_.CloseModel();
    browser_->ShowModel(nullptr);
    ShowModelState();
}

void MainWindow::ShowModelState() {
    if (host_.ModelOpen()) {
        setWindowTitle(
            QString::fromStdString(host_.ModelFile().filename().string() + " - model-host"));
        statusBar()->showMessage(QString::fromStdString(host_.ModelFile().string()));
    } else {
        setWindowTitle("model-host");
        statusBar()->showMessage("No model open: File > Open");
    }
}

// ---- hosted controls --------------------------------------------------------------------

MainWindow::Hosted* MainWindow::Find(std::vector<Hosted>& list, const std::string& name) {
    // Names are matched with SameText; the first match is answered.
    for (Hosted& hosted : list)
        if (SameText(hosted.name, name)) return &hosted;
    return nullptr;
}

const MainWindow::Hosted* MainWindow::Find(const std::vector<Hosted>& list,
                                           const std::string& name) const {
    for (const Hosted& hosted : list)
        if (SameText(hosted.name, name)) return &hosted;
    return nullptr;
}

void MainWindow::Place(Hosted& hosted, com::IDispatch* control) {
    QWidget* content = hosted.frame;
    // A window's frame is a dock whose inner widget holds the layout; a tab's frame is the page
    // itself.
    if (auto* dock = qobject_cast<QDockWidget*>(hosted.frame)) content = dock->widget();
    QWidget* widget = ControlWidgetOf(control);
    // Records that the host made the label, so TakeOut deletes it instead of detaching it.
    hosted.placeholder = widget == nullptr;
    if (!widget) widget = new QLabel("This control offers no window to show.");
    content->layout()->addWidget(widget);
    widget->show();
    hosted.control = widget;
}

void MainWindow::TakeOut(Hosted& hosted) {
    if (!hosted.control) return;
    // The host's own label is deleted; a control's widget is only unparented, so it outlives the
    // frame and stays the control's.
    if (hosted.placeholder)
        delete hosted.control;
    else
        hosted.control->setParent(nullptr);
    hosted.control = nullptr;
}

QDockWidget* MainWindow::NewDock(const std::string& name) {
    auto* dock =
        new AddinDock(QString::fromStdString(name), this, [this, name] { WindowClosed(name); });
    dock->setObjectName(QString::fromStdString("AddinWindow:" + name));
    dock->setWidget(NewFrame(dock));
    // New docks start hidden; WindowShown shows them.
    dock->hide();
    // The first add-in window is split beside the browser; later ones are tabbed over that first
    // dock, so all add-in windows share one area.
    if (windows_.empty()) {
        addDockWidget(Qt::LeftDockWidgetArea, dock);
        splitDockWidget(browserDock_, dock, Qt::Horizontal);
    } else {
        tabifyDockWidget(static_cast<QDockWidget*>(windows_.front().frame), dock);
    }
    return dock;
}

void MainWindow::WindowAdded(const HostWindow& window) {
    Hosted* hosted = Find(windows_, window.name);
    if (!hosted) {
        QDockWidget* dock = NewDock(window.name);
        // Hosted{name, frame} leaves control null and placeholder false until Place fills them.
        hosted = &windows_.emplace_back(Hosted{window.name, dock});
    }
    TakeOut(*hosted);  // a control that the add-in replaced
    Place(*hosted, window.control.Get());
}

void MainWindow::WindowShown(const HostWindow& window) {
    Hosted* hosted = Find(windows_, window.name);
    if (!hosted) return;
    // Read before show, so the 280/460 split between browser and window is applied only when the
    // dock goes from hidden to visible, keeping a size the user set later.
    const bool firstShow = !hosted->frame->isVisible();
    hosted->frame->show();
    hosted->frame->raise();
    if (firstShow)
        resizeDocks({browserDock_, static_cast<QDockWidget*>(hosted->frame)}, {280, 460},
                    Qt::Horizontal);
}

void MainWindow::WindowClosed(const std::string& name) {
    host_.Repo().HideWindow(name);
}

bool MainWindow::CloseAddinWindow(const std::string& name) {
    const Hosted* hosted = Find(windows_, name);
    if (!hosted || !hosted->frame->isVisible()) return false;
    // close() runs AddinDock::closeEvent, so the repository hears of it just as when the user
    // closes the window.
    return hosted->frame->close();
}

bool MainWindow::ShowAddinWindow(const std::string& name) {
    return host_.Repo().DoShowAddinWindow(name);
}

// EA's list of add-in windows: each shows its window again, also one the user closed.
void MainWindow::FillWindowMenu(QMenu* menu) {
    menu->clear();
    for (const HostWindow& window : host_.Repo().Windows()) {
        const std::string name = window.name;
        QAction* action = menu->addAction(QString::fromStdString(name), this,
                                          [this, name] { ShowAddinWindow(name); });
        action->setCheckable(true);
        // The check mark shows whether the repository counts the window as shown; a click asks the
        // repository to show it.
        action->setChecked(window.shown);
    }
    if (menu->isEmpty()) menu->addAction("(no add-in window)")->setEnabled(false);
}

void MainWindow::TabAdded(const HostTab& tab) {
    Hosted* hosted = Find(tabPages_, tab.name);
    if (!hosted) {
        // Made without a parent; addTab puts the page into the tab widget.
        QWidget* page = NewFrame(nullptr);
        page->setObjectName(QString::fromStdString("Tab:" + tab.name));
        tabs_->addTab(page, QString::fromStdString(tab.name));
        hosted = &tabPages_.emplace_back(Hosted{tab.name, page});
    }
    TakeOut(*hosted);
    Place(*hosted, tab.control.Get());
    // An added tab, new or with a replaced control, becomes the current one.
    tabs_->setCurrentWidget(hosted->frame);
    ShowTabsOrHint();
}

void MainWindow::ShowTabsOrHint() {
    centre_->setCurrentWidget(tabs_->count() > 0 ? static_cast<QWidget*>(tabs_) : hint_);
}

void MainWindow::TabActivated(const HostTab& tab) {
    if (Hosted* hosted = Find(tabPages_, tab.name)) tabs_->setCurrentWidget(hosted->frame);
}

void MainWindow::TabRemoved(const std::string& name) {
    Hosted* hosted = Find(tabPages_, name);
    if (!hosted) return;
    TakeOut(*hosted);
    // removeTab does not delete the page, so it is deleted here, after its control was taken out.
    tabs_->removeTab(tabs_->indexOf(hosted->frame));
    delete hosted->frame;
    // Erased by address, since hosted points into tabPages_; it is not used after this.
    std::erase_if(tabPages_, [&](const Hosted& h) { return &h == hosted; });
    ShowTabsOrHint();
}

void MainWindow::CloseTabAt(int index) {
    QWidget* page = tabs_->widget(index);
    for (const Hosted& hosted : tabPages_)
        if (hosted.frame == page) {
            // The name is copied because TabRemoved erases the entry holding it; then the
            // repository learns the user closed the tab.
            const std::string name = hosted.name;
            TabRemoved(name);
            host_.Repo().CloseTab(name);
            return;
        }
}

bool MainWindow::ShowTab(const std::string& name) {
    const Hosted* hosted = Find(tabPages_, name);
    if (!hosted) return false;
    tabs_->setCurrentWidget(hosted->frame);
    return true;
}

void MainWindow::ShownInProjectView(com::IDispatch* object, ea::ObjectType) {
    browser_->Reveal(object);
}

void MainWindow::ReleasingControls() {
    // Each frame loses its control before it is deleted, so no control's widget goes with the
    // host's frames.
    for (Hosted& hosted : windows_) {
        TakeOut(hosted);
        delete hosted.frame;
    }
    windows_.clear();
    for (Hosted& hosted : tabPages_) {
        TakeOut(hosted);
        tabs_->removeTab(tabs_->indexOf(hosted.frame));
        delete hosted.frame;
    }
    tabPages_.clear();
    // With every tab gone this shows the hint again.
    ShowTabsOrHint();
}

QWidget* MainWindow::AddinWindow(const std::string& name) const {
    const Hosted* hosted = Find(windows_, name);
    // For a control that offered no widget, this is the host's placeholder label.
    return hosted ? hosted->control : nullptr;
}

QWidget* MainWindow::AddinWindowFrame(const std::string& name) const {
    const Hosted* hosted = Find(windows_, name);
    return hosted ? hosted->frame : nullptr;
}

QWidget* MainWindow::TabPage(const std::string& name) const {
    const Hosted* hosted = Find(tabPages_, name);
    return hosted ? hosted->frame : nullptr;
}

std::vector<QWidget*> MainWindow::AddinWindows() const {
    std::vector<QWidget*> widgets;
    for (const Hosted& hosted : windows_)
        if (hosted.control) widgets.push_back(hosted.control);
    return widgets;
}

}  // namespace modelhost
