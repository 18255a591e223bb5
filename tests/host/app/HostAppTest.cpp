// The host with a recording add-in loaded through the registry: EA's calls at EA's moments,
// the menus level by level, the project browser, windows and tabs and their release, and
// models that cannot be opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <sstream>

#include "HostTesting.h"
#include "app/AddinList.h"
#include "app/MainWindow.h"
#include "app/ModelHost.h"
#include "model/SampleModel.h"
#include "platform/com/ClassCreation.h"
#include "platform/ea/Calls.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace modelhost {
namespace {

namespace fs = std::filesystem;
using zelvanto::testing::IsolatedEnvironment;

// Each test starts from the same state: the recording add-in installed, a fresh sample model
// written, and a running host with its main window. The add-in writes each call it receives as one
// line of the log file. Tests read that log to check what the add-in was told and in what order.
class HostAppTest : public ::testing::Test {
  protected:
    // The log path is set and the add-in installed before the host is created, because the host
    // connects the add-in while starting. The first logged call is EA_Connect, before any model is
    // opened.
    void SetUp() override {
        ::setenv("RECORDING_ADDIN_LOG", Log().c_str(), 1);
        InstallAddin(RECORDING_ADDIN_MODULE);
        facts_ = WriteSampleModel(Model());
        // The host reports errors into messages_, which writes to told_, so tests can take the
        // errors or read the text afterwards.
        running_ = std::make_unique<testing::RunningHost>(messages_);
        host_ = &running_->Host();
        window_ = &running_->Window();
    }
    // Resetting the running host tears down host and window. host_ and window_ only borrow into it
    // and dangle afterwards.
    void TearDown() override { running_.reset(); }

    static fs::path Log() { return IsolatedEnvironment::Root() / "calls.log"; }
    static fs::path Model() { return IsolatedEnvironment::Root() / "sample.qea"; }
    // The recorded calls from `from` on.
    std::vector<std::string> Calls(std::size_t from = 0) const {
        auto lines = testing::ReadLines(Log());
        // Clamping from to the line count makes a start past the end give an empty list instead of
        // an invalid iterator. For example, with 3 logged lines Calls(5) returns {}.
        return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
    }
    std::vector<std::string> CallsNamed(const std::string& prefix) const {
        std::vector<std::string> named;
        for (const auto& line : Calls())
            if (line.starts_with(prefix)) named.push_back(line);
        return named;
    }
    // Counts exact matches of whole lines, unlike CallsNamed, which matches a prefix.
    std::size_t CallCount(const std::string& call) const {
        const auto calls = Calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    void Open() { ASSERT_TRUE(window_->OpenModel(Model())); }
    // Runs a script against the window and host. The script's normal output goes to out_ and its
    // errors to told_. The result is the script's exit status: 0 when every line succeeds, 1 when
    // a line fails, as the script tests expect.
    int Run(const std::string& text) {
        return testing::RunScript(*window_, *host_, messages_, text, out_, told_);
    }
    // Scripts begin with this line. The path is quoted so that spaces in the isolated root cannot
    // split it.
    std::string OpenLine() const { return "open \"" + Model().string() + "\"\n"; }
    // Clicks through the main menu by visible labels. Find throws if the path does not end at an
    // enabled item.
    void Click(const std::vector<std::string>& path) {
        AddinMenu menu = host_->Menu(MainMenuLocation);
        host_->Click(menu, menu.Find(path));
    }
    ea::IDualRepository* Repo() const { return &host_->Repo(); }
    ProjectBrowser& Browser() const { return window_->Browser(); }
    // Looks only at direct children, matching the first-column text, and returns nullptr when none
    // matches. It does not expand item, so callers expand first to have the children made.
    QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& name) const {
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == name) return item->child(i);
        return nullptr;
    }

    // Declared before messages_ so that told_ already exists when messages_ is built from it,
    // since members are constructed in declaration order.
    std::ostringstream told_, out_;
    StreamMessages messages_{told_};
    SampleModelFacts facts_;
    // running_ owns the host and the window; host_ and window_ point into it.
    std::unique_ptr<testing::RunningHost> running_;
    ModelHost* host_ = nullptr;
    MainWindow* window_ = nullptr;
};

// Each Calls(n) checks only what was logged after the n lines already seen, so each step below
// must produce exactly the listed calls, in order.
TEST_F(HostAppTest, EaCallsComeAtEasMoments) {
    EXPECT_EQ(Calls(), std::vector<std::string>{"EA_Connect"});
    Open();
    EXPECT_EQ(Calls(1), std::vector<std::string>{"EA_FileOpen"});

    ASSERT_TRUE(Browser().SelectPackagePath({"Model", "Voorbeeldmodel"}));
    // The context change carries the selected package's GUID followed by a type code, and the
    // repository's context item then reports the same package.
    EXPECT_EQ(Calls(2), std::vector<std::string>{"EA_OnContextItemChanged|" +
                                                 facts_.publishedPackageGuid + "|5"});
    const auto context = ea::GetContextItem(Repo());
    EXPECT_EQ(context.type, ea::otPackage);
    EXPECT_EQ(ea::Name(context.item.As<ea::IDualPackage>().Get()), facts_.publishedPackageName);

    // Opening another model closes this one first.
    Open();
    EXPECT_EQ(Calls(3), (std::vector<std::string>{"EA_FileClose", "EA_FileOpen"}));
    // After the reopen the context item is cleared, so a selection does not carry over from the
    // closed model.
    EXPECT_FALSE(ea::GetContextItem(Repo()).item);
    window_->CloseModel();
    // CloseModel logs EA_FileClose. Shutdown then adds only EA_Disconnect, because no model is
    // left to close, and it unloads every class module brought in for the add-in.
    host_->Shutdown();
    EXPECT_EQ(Calls(5), (std::vector<std::string>{"EA_FileClose", "EA_Disconnect"}));
    EXPECT_EQ(zelvanto::platform::com::LoadedClassModuleCount(), 0u);
}

// Getting the menu asks the add-in only for the top level: EA_GetMenuItems with an empty parent,
// then one EA_GetMenuState per entry. A submenu's contents are fetched only when that entry is
// opened. A leading "-" on a logged name marks an entry that is a submenu.
TEST_F(HostAppTest, MenusOpenOneLevelAtATimeWithTheStatesTheAddinGives) {
    Open();
    const std::size_t before = Calls().size();
    AddinMenu menu = host_->Menu(MainMenuLocation);
    const std::vector<MenuEntry> top = menu.Top();
    ASSERT_EQ(top.size(), 1u);
    EXPECT_TRUE(top[0].subMenu);
    EXPECT_EQ(ShownText(top[0]), "&Recorder");
    EXPECT_EQ(Calls(before), (std::vector<std::string>{"EA_GetMenuItems|MainMenu|",
                                                       "EA_GetMenuState|MainMenu||-&Recorder"}));

    const std::vector<MenuEntry> level = menu.Open(top[0]);
    // The Recorder level has eight entries. Index 3 is a separator, index 4 a submenu and index 5
    // a disabled item.
    ASSERT_EQ(level.size(), 8u);
    EXPECT_TRUE(level[3].separator);
    EXPECT_TRUE(level[4].subMenu);
    EXPECT_FALSE(level[5].state.enabled);  // "Disabled"
    EXPECT_TRUE(level[0].state.enabled);
    const std::vector<MenuEntry> deep = menu.Open(level[4]);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_TRUE(deep[0].state.checked);

    // Find rejects a disabled item, an unknown label and a label that names a submenu. Ampersands
    // are optional when matching: "Recorder" and "&Recorder" both reach the same entry.
    EXPECT_THROW(menu.Find({"Recorder", "Disabled"}), com::OleException);
    EXPECT_THROW(menu.Find({"Recorder", "Nothing"}), com::OleException);
    EXPECT_THROW(menu.Find({"Recorder", "More"}), com::OleException);  // a menu, no item
    host_->Click(menu, menu.Find({"Recorder", "More", "Deep"}));
    EXPECT_EQ(Calls().back(), "EA_MenuClick|MainMenu|-&More|Deep");

    // The same add-in menu under the browser location is logged with TreeView instead of MainMenu
    // as its location.
    AddinMenu browserMenu = host_->Menu(BrowserLocation);
    host_->Click(browserMenu, browserMenu.Find({"&Recorder", "More", "Deep"}));
    EXPECT_EQ(Calls().back(), "EA_MenuClick|TreeView|-&More|Deep");
}

TEST_F(HostAppTest, TheExtensionsMenuAsksTheAddinEachTimeItOpens) {
    Open();
    QMenu* extensions = window_->menuBar()->findChild<QMenu*>("ExtensionsMenu");
    ASSERT_NE(extensions, nullptr);
    // Each time the Extensions menu is about to show, it asks the add-in again. So after the n-th
    // opening, each of the two GetMenuItems queries has been logged exactly n times. A menu kept
    // from the first opening would leave both counts at 1.
    for (int opening = 1; opening <= 2; ++opening) {
        emit extensions->aboutToShow();
        ASSERT_EQ(extensions->actions().size(), 1);
        QMenu* recorder = extensions->actions()[0]->menu();
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(recorder->title(), "&Recorder");
        emit recorder->aboutToShow();
        const QList<QAction*> items = recorder->actions();
        ASSERT_EQ(items.size(), 8);
        EXPECT_TRUE(items[3]->isSeparator());
        EXPECT_NE(items[4]->menu(), nullptr);
        EXPECT_FALSE(items[5]->isEnabled());
        items[0]->trigger();  // "&Open tab"
        EXPECT_EQ(CallCount("EA_GetMenuItems|MainMenu|"), static_cast<std::size_t>(opening));
        EXPECT_EQ(CallCount("EA_GetMenuItems|MainMenu|-&Recorder"),
                  static_cast<std::size_t>(opening));
    }
    EXPECT_EQ(CallCount("EA_MenuClick|MainMenu|-&Recorder|&Open tab"), 2u);
}

TEST_F(HostAppTest, AFailingAddinCallIsToldAndTheHostGoesOn) {
    Open();
    AddinMenu menu = host_->Menu(MainMenuLocation);
    // A failing click returns false and reports one error naming the add-in and the call that
    // failed. The next click still reaches the add-in.
    EXPECT_FALSE(host_->Click(menu, menu.Find({"Recorder", "Fail"})));
    const auto errors = messages_.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "the add-in Recording (Recording.Addin) failed in EA_MenuClick: Recorder failed on "
              "purpose");
    EXPECT_TRUE(host_->Click(menu, menu.Find({"Recorder", "More", "Deep"})));
}

// Items are made lazily. An unexpanded item has no children but still shows an expand indicator,
// and expanding it fills it. Within this package the diagram comes first, then the elements sorted
// by name, with the unnamed note ahead of the named ones.
TEST_F(HostAppTest, TheBrowserShowsTheRootsAndMakesChildrenOnFirstExpansion) {
    Open();
    ProjectBrowser& browser = Browser();
    ASSERT_EQ(browser.topLevelItemCount(), 1);
    QTreeWidgetItem* model = browser.topLevelItem(0);
    EXPECT_EQ(model->text(0), "Model");
    EXPECT_FALSE(ProjectBrowser::Filled(model));
    EXPECT_EQ(model->childCount(), 0);
    EXPECT_EQ(model->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    browser.expandItem(model);
    ASSERT_EQ(model->childCount(), 2);
    EXPECT_EQ(model->child(0)->text(0), "Extern");
    QTreeWidgetItem* published = model->child(1);
    EXPECT_EQ(published->text(0), "Voorbeeldmodel");
    browser.expandItem(published);
    QTreeWidgetItem* domain = Child(published, "Personen");
    ASSERT_NE(domain, nullptr);
    browser.expandItem(domain);
    std::vector<std::pair<QString, ea::ObjectType>> shown;
    for (int i = 0; i < domain->childCount(); ++i)
        shown.emplace_back(domain->child(i)->text(0), ProjectBrowser::TypeOf(domain->child(i)));
    EXPECT_EQ(shown, (std::vector<std::pair<QString, ea::ObjectType>>{
                         {"Personen", ea::otDiagram},
                         {"", ea::otElement},  // a note
                         {"Adres", ea::otElement},
                         {"Afdeling", ea::otElement},
                         {"Geslacht", ea::otElement},
                         {"Huisnummertoevoeging", ea::otElement},
                         {"Identificeerbaar", ea::otElement},
                         {"Medewerker", ea::otElement},  // holding Rijbewijs
                         {"Persoon", ea::otElement},
                         {"Postcode", ea::otElement}}));
    QTreeWidgetItem* person = Child(domain, "Persoon");
    browser.expandItem(person);
    ASSERT_EQ(person->childCount(), 3);
    EXPECT_EQ(ProjectBrowser::TypeOf(person->child(0)), ea::otAttribute);
    EXPECT_EQ(ProjectBrowser::TypeOf(person->child(2)), ea::otMethod);
    EXPECT_EQ(person->child(2)->text(0), "leeftijd");
    // Childless items lose their indicator once expanded; every kind has its own icon.
    browser.expandItem(Child(domain, "Postcode"));
    EXPECT_EQ(Child(domain, "Postcode")->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicator);
    // Each distinct icon has its own cacheKey. Six keys for these six items therefore means no two
    // of them share an icon.
    std::set<qint64> icons;
    for (QTreeWidgetItem* item : {model, domain->child(0), Child(domain, "Persoon"),
                                  Child(domain, "Geslacht"), person->child(0), person->child(2)}) {
        EXPECT_FALSE(item->icon(0).isNull());
        icons.insert(item->icon(0).cacheKey());
    }
    EXPECT_EQ(icons.size(), 6u);
}

// Making an item current is what sends EA_OnContextItemChanged with that item's GUID, and the
// repository's context item then reports the same element. SelectPackagePath returns false for a
// path it cannot follow.
TEST_F(HostAppTest, SelectingAnItemMakesItTheContextItem) {
    Open();
    ASSERT_TRUE(Browser().SelectPackagePath({"Model", "Voorbeeldmodel", "Personen"}));
    Browser().expandItem(Browser().currentItem());
    QTreeWidgetItem* person = Child(Browser().currentItem(), "Persoon");
    ASSERT_NE(person, nullptr);
    Browser().setCurrentItem(person);
    EXPECT_EQ(Calls().back(), "EA_OnContextItemChanged|" + facts_.elementGuid + "|4");
    const auto context = ea::GetContextItem(Repo());
    EXPECT_EQ(context.type, ea::otElement);
    EXPECT_EQ(ea::Name(context.item.As<ea::IDualElement>().Get()), "Persoon");
    EXPECT_FALSE(Browser().SelectPackagePath({"Model", "Nothing"}));
}

// Giving the browser keyboard focus must not make it pick a current item by itself, which would
// send the add-in a context change nobody made. processEvents flushes any queued reaction before
// the checks.
TEST_F(HostAppTest, TheBrowserSelectsNothingOfItsOwnAccord) {
    Open();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&Browser(), &focus);
    QApplication::processEvents();
    EXPECT_EQ(Browser().currentItem(), nullptr);
    EXPECT_TRUE(CallsNamed("EA_OnContextItemChanged").empty());
}

// ShowInProjectView expands the parents and makes the object current at once. The context-change
// call, however, is queued and only arrives once the event loop runs, which processEvents does
// here.
TEST_F(HostAppTest, ShowInProjectViewRevealsTheObjectAndTellsTheAddinsAfterwards) {
    Open();
    auto attribute = ea::GetAttributeByGuid(Repo(), facts_.attributeGuid);
    ea::ShowInProjectView(Repo(), attribute.Get());
    QTreeWidgetItem* current = Browser().currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "naam");
    EXPECT_EQ(ProjectBrowser::TypeOf(current), ea::otAttribute);
    EXPECT_TRUE(current->parent()->isExpanded());
    // The add-ins hear of the new selection once ShowInProjectView has returned.
    EXPECT_TRUE(CallsNamed("EA_OnContextItemChanged").empty());
    QApplication::processEvents();
    EXPECT_EQ(Calls().back(), "EA_OnContextItemChanged|" + facts_.attributeGuid + "|23");

    auto diagram = ea::GetDiagramByGuid(Repo(), facts_.diagramGuid);
    ea::ShowInProjectView(Repo(), diagram.Get());
    EXPECT_EQ(ProjectBrowser::TypeOf(Browser().currentItem()), ea::otDiagram);
}

// The tab's control still refers to the repository, yet closing the tab destroys it. QPointer
// turns null once the widget is deleted, which the last check relies on. IsTabOpen gives 2 while
// the tab is open and 0 once it is gone.
TEST_F(HostAppTest, AClosedTabReleasesItsControlThoughTheControlHoldsTheRepository) {
    Open();
    Click({"Recorder", "Open tab"});
    ASSERT_EQ(window_->TabArea().count(), 1);
    EXPECT_EQ(window_->TabArea().tabText(0), "Recorder tab");
    QPointer<QWidget> control =
        window_->TabArea().widget(0)->findChild<QWidget*>("RecorderControl");
    ASSERT_TRUE(control);
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Recorder tab"), 2);

    // Emitting tabCloseRequested runs the same handler that the tab's close button triggers.
    emit window_->TabArea().tabCloseRequested(0);
    EXPECT_EQ(window_->TabArea().count(), 0);
    EXPECT_EQ(ea::IsTabOpen(Repo(), "Recorder tab"), 0);
    EXPECT_EQ(Calls().back(), "control destroyed");
    EXPECT_FALSE(control);

    // A tab the add-in removes goes the same way.
    Click({"Recorder", "Open tab"});
    Click({"Recorder", "Remove tab"});
    EXPECT_EQ(window_->TabArea().count(), 0);
    EXPECT_EQ(Calls().back(), "control destroyed");
}

// Closing an add-in window only hides its frame. The control survives, the repository's window
// list keeps the entry with shown set to false, and showing the window again reuses the same
// control.
TEST_F(HostAppTest, AClosedWindowKeepsItsControlAndShowAddinWindowShowsItAgain) {
    Open();
    Click({"Recorder", "Open window"});
    QPointer<QWidget> frame = window_->AddinWindowFrame("Recorder window");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    QPointer<QWidget> control = frame->findChild<QWidget*>("RecorderControl");
    ASSERT_TRUE(control);
    frame->close();
    QApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    ASSERT_EQ(host_->Repo().Windows().size(), 1u);
    EXPECT_FALSE(host_->Repo().Windows()[0].shown);
    EXPECT_TRUE(control);
    EXPECT_EQ(CallCount("control destroyed"), 0u);

    // The add-in shows it again through the automation interface: the same control.
    EXPECT_TRUE(ea::ShowAddinWindow(Repo(), "Recorder window"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->findChild<QWidget*>("RecorderControl"), control);
    EXPECT_TRUE(host_->Repo().Windows()[0].shown);

    // Closed again, the host's Window menu shows it, as EA's list of add-in windows does.
    frame->close();
    auto* menu = window_->menuBar()->findChild<QMenu*>("WindowMenu");
    ASSERT_NE(menu, nullptr);
    // The Window menu is rebuilt when it is about to show and lists each add-in window, unchecked
    // while hidden. Triggering the entry shows the frame again.
    emit menu->aboutToShow();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Recorder window");
    EXPECT_FALSE(actions[0]->isChecked());
    actions[0]->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(control);
}

// Shutdown destroys the controls of both the tab and the window, unloads the add-in's module and
// drops all other references to the repository.
TEST_F(HostAppTest, QuittingReleasesEveryControlUnloadsTheAddinAndFreesTheRepository) {
    Open();
    Click({"Recorder", "Open tab"});
    Click({"Recorder", "Open window"});
    com::ComPtr<Repository> repository(&host_->Repo());
    host_->Shutdown();
    EXPECT_EQ(CallsNamed("control destroyed").size(), 2u);
    EXPECT_EQ(window_->TabArea().count(), 0);
    EXPECT_EQ(zelvanto::platform::com::LoadedClassModuleCount(), 0u);
    // Only the host and this test hold the repository now.
    repository->AddRef();
    EXPECT_EQ(repository->Release(), 2u);
}

// Each bad file fails with one error naming both the file and the reason. The model opened first
// stays open: no add-in call is logged, and the browser can still select in it.
TEST_F(HostAppTest, AModelThatCannotBeOpenedIsToldAndTheOpenOneStays) {
    Open();
    const fs::path text = IsolatedEnvironment::Root() / "notes.qea";
    zelvanto::testing::WriteWholeFile(text, "not a database");
    const fs::path missing = IsolatedEnvironment::Root() / "missing.qea";
    const std::size_t calls = Calls().size();
    struct Case {
        fs::path file;
        std::string reason;
    };
    std::vector<Case> cases = {{text, "is not an EA project file"},
                               {missing, "does not exist"},
                               {IsolatedEnvironment::Root(), "is no file"}};
    // A read-only file is a failure only for a non-root user, because root can write regardless of
    // permission bits. When running as root that case is left out.
    if (::geteuid() != 0) {
        const fs::path locked = IsolatedEnvironment::Root() / "locked.qea";
        fs::copy_file(Model(), locked);
        fs::permissions(locked, fs::perms::owner_read);
        cases.push_back({locked, "cannot be written"});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(window_->OpenModel(c.file));
        const auto errors = messages_.TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << c.file;
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.file.string()), std::string::npos) << errors[0];
    }
    EXPECT_EQ(Calls().size(), calls);  // no EA_FileClose: the open model stays
    EXPECT_EQ(host_->ModelFile(), Model());
    EXPECT_TRUE(Browser().SelectPackagePath({"Model", "Voorbeeldmodel"}));
}

}  // namespace
}  // namespace modelhost

namespace modelhost {
namespace {

// The answer line names the button, then sets fields by object name: the combo box takes an item's
// text and the check box takes true. The add-in logs what it reads back from the dialog.
TEST_F(HostAppTest, AScriptAnswersADialogWithItsFieldsAndButton) {
    EXPECT_EQ(Run(OpenLine() + "click Extensions/Recorder/Ask\n" +
                  "answer OK NameEdit=Hello KindBox=Two SureBox=true\n"),
              0)
        << told_.str();
    EXPECT_EQ(Calls().back(), "asked|Hello|Two|sure|accepted");
    EXPECT_NE(out_.str().find("answering the dialog \"Recorder asks\""), std::string::npos);
}

struct FailingLine {
    std::string lines;  // after the open line
    int line;
    std::string reason;
    friend void PrintTo(const FailingLine& failing, std::ostream* out) { *out << failing.lines; }
};

class HostScriptFailureTest : public HostAppTest,
                              public ::testing::WithParamInterface<FailingLine> {};

// Expects exit status 1 and a message prefixed with the script name and the failing line. A failed
// answer or wait must leave no modal dialog open.
TEST_P(HostScriptFailureTest, StopsAtTheLineWithItsReasonAndClosesOpenDialogs) {
    EXPECT_EQ(Run(OpenLine() + GetParam().lines), 1);
    EXPECT_NE(told_.str().find("test.script:" + std::to_string(GetParam().line) + ": " +
                               GetParam().reason),
              std::string::npos)
        << told_.str();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Waits use 0.2 seconds so the failing cases end quickly. A window once opened and then closed
// counts as not shown for press, screenshot and close-window. show-window fails only for a name
// that never existed.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostScriptFailureTest,
    ::testing::Values(
        FailingLine{"click Extensions/Recorder/Disabled\n", 2,
                    "The menu item Recorder > Disabled is disabled"},
        FailingLine{"click Recorder/Fail\n", 2, "a menu path begins with Extensions or Browser"},
        FailingLine{"click Browser/Recorder/Fail\n", 2,
                    "the add-in Recording (Recording.Addin) failed in EA_MenuClick: Recorder "
                    "failed on purpose"},
        FailingLine{"select Model/Nothing\n", 2, "the model has no package \"Model/Nothing\""},
        FailingLine{"click Extensions/Recorder/Ask\nanswer OK NoSuchField=1\n", 3,
                    "the dialog has no field \"NoSuchField\""},
        FailingLine{"click Extensions/Recorder/Ask\nanswer Maybe\n", 3,
                    "the dialog has no button \"Maybe\" (it offers \"OK\", \"Cancel\")"},
        FailingLine{"wait-tab \"Recorder tab\" 0.2\n", 2, "the tab \"Recorder tab\" did not open"},
        FailingLine{"wait-page \"Recorder tab\" 0.2\n", 2,
                    "after 0.2 seconds the tab \"Recorder tab\" is not open"},
        FailingLine{"click \"Extensions/Recorder/Open tab\"\nwait-page \"Recorder tab\" 0.2\n", 3,
                    "after 0.2 seconds the tab \"Recorder tab\" shows no loaded page"},
        FailingLine{"wait-status Finished 0.2\n", 2,
                    "after 0.2 seconds no job is listed, not \"Finished\""},
        FailingLine{"screenshot x.png window Nothing\n", 2,
                    "no add-in window \"Nothing\" is shown"},
        FailingLine{"press \"Recorder window\" Knock\n", 2,
                    "no add-in window or tab \"Recorder window\" is shown"},
        FailingLine{"close-window Nothing\n", 2, "no add-in window \"Nothing\" is shown"},
        FailingLine{"show-window Nothing\n", 2, "there is no add-in window \"Nothing\""},
        FailingLine{"click \"Extensions/Recorder/Open window\"\n"
                    "close-window \"Recorder window\"\n"
                    "press \"Recorder window\" Knock\n",
                    4, "no add-in window or tab \"Recorder window\" is shown"},
        FailingLine{"click \"Extensions/Recorder/Open window\"\n"
                    "close-window \"Recorder window\"\n"
                    "screenshot x.png window \"Recorder window\"\n",
                    4, "no add-in window \"Recorder window\" is shown"},
        FailingLine{"click \"Extensions/Recorder/Open window\"\n"
                    "close-window \"Recorder window\"\n"
                    "close-window \"Recorder window\"\n",
                    4, "no add-in window \"Recorder window\" is shown"},
        FailingLine{"click \"Extensions/Recorder/Open window\"\n"
                    "press \"Recorder window\" Locked\n",
                    3, "the button \"Locked\" is disabled"}));

// Pressing works on a window shown again after closing and on a tab; for the tab the button label
// carries its ampersand. Each press logs "knocked", so two presses give a count of 2.
TEST_F(HostAppTest, AScriptPressesAButtonOfAnAddinWindowOrTab) {
    EXPECT_EQ(Run(OpenLine() + "click \"Extensions/Recorder/Open window\"\n"
                               "close-window \"Recorder window\"\n"
                               "show-window \"Recorder window\"\n"
                               "press \"Recorder window\" Knock\n"
                               "click \"Extensions/Recorder/Open tab\"\n"
                               "press \"Recorder tab\" &Knock\n"),
              0)
        << told_.str();
    EXPECT_EQ(CallCount("knocked"), 2u);
}

// wait-tab allows up to 10 seconds for the tab to open. A screenshot with a tab target captures
// just that tab, one without a target captures the whole host, and IsPng checks both files.
TEST_F(HostAppTest, AScriptWaitsForATabAndTakesItsPicture) {
    const fs::path tab = IsolatedEnvironment::Root() / "shots" / "tab.png";
    const fs::path whole = IsolatedEnvironment::Root() / "shots" / "host.png";
    EXPECT_EQ(Run(OpenLine() + "click \"Extensions/Recorder/Open tab\"\n" +
                  "wait-tab \"Recorder tab\" 10\n" + "screenshot \"" + tab.string() +
                  "\" tab \"Recorder tab\"\n" + "screenshot \"" + whole.string() + "\"\n"),
              0)
        << told_.str();
    EXPECT_TRUE(testing::IsPng(tab));
    EXPECT_TRUE(testing::IsPng(whole));
    EXPECT_NE(out_.str().find("tab open: Recorder tab"), std::string::npos);
}

}  // namespace
}  // namespace modelhost
