// The job list as EA drives it: the add-in object in the host's model, whose "&Joblist"
// command creates the real main panel and, through it, the real job-list tab, against the
// reference service. What the report tab is comes from the test (NewReportTab).
#pragma once

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "JobTestRig.h"
#include "addin/Addin.h"
#include "base/Globals.h"
#include "base/Logger.h"
#include "platform/com/Dispatch.h"
#include "platform/sync/Sync.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "support/IsolatedEnvironment.h"
#include "ui/JobListForm.h"
#include "ui/ZelvantoForm.h"

namespace zelvanto::testing {

// Fixture that runs the add-in against the rig's host model with a scripted user interface and a
// recording shell handler, so each test drives it only through the add-in's dispatch methods;
// subclasses supply just the report tab's control.
class TJobListEndToEndTest : public ::testing::Test {
  protected:
    using Variant = platform::com::Variant;

    // The user interface and shell handler are swapped in first, before anything can show a
    // message or open a file, and the previous ones are kept for TearDown to put back.
    void SetUp() override {
        auto scripted = std::make_unique<platform::ui::TScriptedUserInterface>();
        UI = scripted.get();
        FPreviousUI = platform::ui::SetUserInterface(std::move(scripted));
        FPreviousShell = platform::win::SetShellHandler(
            [this](const platform::win::TShellRequest& r) { Opened.push_back(r.file); });
        ConfigureLog(IsolatedEnvironment::Root() / "log");
        ZelvantoSettings = std::make_unique<TSettings>();
        // Granting both authorities is what gives the tab all ten columns and an enabled job-zip
        // item after its first refresh.
        Rig.Service.ChangeScenario([](refservice::Scenario& s) {
            s.UserAuthorities["user"] = {"JOB-LIST-ALL", "RELEASE-ZIP-ALL"};
        });
        // The host asks this factory for each tab's control; every ProgID is recorded in asking
        // order, and an unknown one gets an empty pointer.
        Rig.Repository->SetControlFactory(
            [this](const std::string& progId) -> platform::com::ComPtr<platform::com::IDispatch> {
                ProgIds.push_back(progId);
                if (progId == "EAZelvantoAddin.ZelvantoFrm64") {
                    // The main panel is also kept in Panel so the fixture can release it in
                    // TearDown, while the job-list control is held only by the host's tab.
                    Panel = CreateWindowControl<TZelvantoFrm>();
                    return Panel.As<platform::com::IDispatch>();
                }
                if (progId == "EAZelvantoAddin.JobListFrm64")
                    return CreateWindowControl<TJobListFrm>().As<platform::com::IDispatch>();
                if (progId == "EAZelvantoAddin.ReportFrm64") return NewReportTab();
                return {};
            });
        Addin = platform::com::MakeCom<TAddin>();
        // Initialize runs before any host call, then EA_Connect and EA_FileOpen follow in the
        // order the host uses, so the model is open before the first menu click.
        Addin->Initialize();
        Call("EA_Connect", {RepositoryArg()});
        Call("EA_FileOpen", {RepositoryArg()});
    }
    // Releasing the add-in first lets its end run while the panel and settings still exist; the
    // global hooks are restored last, in reverse order of SetUp.
    void TearDown() override {
        Addin.Reset();
        Panel.Reset();
        ZelvantoSettings.reset();
        platform::sync::SetWakeMainThread({});
        platform::win::SetShellHandler(std::move(FPreviousShell));
        platform::ui::SetUserInterface(std::move(FPreviousUI));
    }

    // The control that the host gets for the report tab's ProgID.
    virtual platform::com::ComPtr<platform::com::IDispatch> NewReportTab() = 0;

    // Wraps the rig's repository as the dispatch argument that each EA_ call expects first.
    Variant RepositoryArg() { return Variant::FromDispatch(Rig.Repository.Get()); }
    // Invokes the add-in by method name through its dispatch interface, the way the host calls it.
    Variant Call(const char* method, std::vector<Variant> args) {
        return platform::com::CallMethod(static_cast<IAddin*>(Addin.Get()), method,
                                         std::move(args));
    }
    // Sends EA_MenuClick with an empty location, the main menu and the job-list item, just like a
    // user's choice of the command.
    void JobListCommand() {
        Call("EA_MenuClick", {RepositoryArg(), Variant::FromString(""),
                              Variant::FromString(menuMain), Variant::FromString(menuJobList)});
    }
    // The job-list window of the tab the host holds.
    TJobListFrm& Tab() {
        // Looks the tab up by name on every call, so a closed tab throws instead of leaving a
        // dangling reference.
        for (const auto& tab : Rig.Repository->Tabs())
            if (tab.name == "Zelvanto Joblist")
                return *static_cast<TJobListFrm*>(tab.control.As<IJobListFrm>().Get());
        throw std::runtime_error("the job-list tab is not open");
    }
    std::vector<std::string> Column(int column) {
        std::vector<std::string> cells;
        QTreeWidget* list = Tab().JobListView;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            cells.push_back(list->topLevelItem(i)->text(column).toStdString());
        return cells;
    }
    void ClickHeader(int column) {
        QHeaderView* header = Tab().JobListView->header();
        // Clicks 5 pixels inside the section's left edge at half the header's height, which lands
        // on the section and not on its resize border.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    // Selects the row that lists `jobId` and chooses "&Open Report".
    void OpenReportOf(const std::string& jobId) {
        // Column 6 holds the job id; when no row matches, the current row stays as it was, and
        // when several match, the last one is selected.
        QTreeWidget* list = Tab().JobListView;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(6).toStdString() == jobId)
                list->setCurrentItem(list->topLevelItem(i));
        Tab().OpenReportMenuItem->trigger();
    }
    // Counts the job-list requests the service has logged, so a repeated command can be shown to
    // send no new request.
    std::size_t JobListRequests() { return Rig.RequestsTo("job-list").size(); }

    JobTestRig Rig;
    // Non-owning; the scripted interface it points to is owned by the installed user interface
    // until TearDown puts the previous one back.
    platform::ui::TScriptedUserInterface* UI = nullptr;
    platform::com::ComPtr<TAddin> Addin;
    // Holds the main panel from the factory until TearDown releases it after the add-in.
    platform::com::ComPtr<platform::com::IUnknown> Panel;
    // Every ProgID the host asked the factory for, in order.
    std::vector<std::string> ProgIds;
    // The files the shell handler was asked to open.
    std::vector<std::string> Opened;

  private:
    // Stays empty after TearDown, since ownership moves back to the UI setter.
    std::unique_ptr<platform::ui::TUserInterface> FPreviousUI;
    platform::win::TShellHandler FPreviousShell;
};

}  // namespace zelvanto::testing
