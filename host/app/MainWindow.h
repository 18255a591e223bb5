// The host's main window: the File, Extensions and Window menus, the project browser on the
// left with the add-in windows docked beside it, and the tab area in the middle for the
// add-ins' tabs. It shows what the repository tells (windows and tabs added, shown, activated
// and removed, objects shown in the browser) and takes a control's widget out before the
// control is released. A closed add-in window is only hidden, as in EA.
#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AddinMenu.h"
#include "ModelHost.h"
#include "ProjectBrowser.h"

class QDockWidget;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace modelhost {

class MainWindow : public QMainWindow, public RepositoryListener {
  public:
    explicit MainWindow(ModelHost& host);
    ~MainWindow() override;

    ProjectBrowser& Browser() const { return *browser_; }
    QTabWidget& TabArea() const { return *tabs_; }

    // Opens the model and shows it in the browser; false (told) when it cannot be opened.
    bool OpenModel(const std::filesystem::path& file);
    void CloseModel();

    // The widget that shows an add-in window or a tab (the control's widget in its frame);
    // nil when there is none of that name.
    QWidget* AddinWindow(const std::string& name) const;
    // The dock that holds an add-in window, with its title; nil when there is none. A window
    // the user closed keeps its dock, hidden.
    QWidget* AddinWindowFrame(const std::string& name) const;
    // Closes the shown add-in window as the user does (its control stays); false when no
    // window of that name is shown.
    bool CloseAddinWindow(const std::string& name);
    // Shows the add-in window again, as the Window menu does; false when there is none.
    bool ShowAddinWindow(const std::string& name);
    QWidget* TabPage(const std::string& name) const;
    std::vector<QWidget*> AddinWindows() const;
    // Makes the tab the current one, as a click on it does.
    bool ShowTab(const std::string& name);

    // ---- RepositoryListener ----
    void WindowAdded(const HostWindow& window) override;
    void WindowShown(const HostWindow& window) override;
    void TabAdded(const HostTab& tab) override;
    void TabActivated(const HostTab& tab) override;
    void TabRemoved(const std::string& name) override;
    void ShownInProjectView(com::IDispatch* object, ea::ObjectType type) override;
    void ReleasingControls() override;

  private:
    // A control's widget in the host's frame: a dock for a window, a page for a tab.
    struct Hosted {
        std::string name;
        QWidget* frame = nullptr;    // the dock or the page; the host's
        QWidget* control = nullptr;  // the control's widget, or the host's placeholder
        bool placeholder = false;
    };

    void BuildMenus();
    void FillMenu(QMenu* menu, const std::shared_ptr<AddinMenu>& model,
                  const std::vector<MenuEntry>& entries);
    void FillTopMenu(QMenu* menu, std::string_view location);
    void FillWindowMenu(QMenu* menu);
    void ShowBrowserMenu(const QPoint& position);
    void AskForModel();
    void Place(Hosted& hosted, com::IDispatch* control);
    void TakeOut(Hosted& hosted);
    Hosted* Find(std::vector<Hosted>& list, const std::string& name);
    const Hosted* Find(const std::vector<Hosted>& list, const std::string& name) const;
    QDockWidget* NewDock(const std::string& name);
    void CloseTabAt(int index);
    void WindowClosed(const std::string& name);
    void ShowModelState();
    // The tab area when a tab is open, else a line that says what it is for.
    void ShowTabsOrHint();

    ModelHost& host_;
    ProjectBrowser* browser_;
    QDockWidget* browserDock_;
    QTabWidget* tabs_;
    QStackedWidget* centre_;
    QWidget* hint_;
    std::vector<Hosted> windows_;
    std::vector<Hosted> tabPages_;
};

}  // namespace modelhost
