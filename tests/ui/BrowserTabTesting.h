// What the tests of the two tabs with a browser share: what the dialog tests against the
// reference service share, and the shell's requests recorded, the browsers' loader started
// for the test's data folder, tabs made through their controls as the host makes them, and
// the user's clicks in a page.
#pragma once

#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceService.h"
#include "base/Logger.h"
#include "platform/ui/ActiveForm.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/webview/WVLoader.h"
#include "platform/win/Shell.h"
#include "service/Settings.h"
#include "support/BrowserTesting.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ServiceDialogTest.h"
#include "ui/BrowserSetup.h"
#include "ui/ImageList.h"

namespace zelvanto::testing {

class TBrowserTabTest : public TServiceDialogTest<> {
  protected:
    void SetUp() override {
        TServiceDialogTest::SetUp();
        FPreviousShell = platform::win::SetShellHandler(
            [this](const platform::win::TShellRequest& request) { Shell.push_back(request); });
        InitializeImageList();
        Change([](refservice::Scenario& s) { s.AcceptAnyBearerToken = true; });
    }
    void TearDown() override {
        Controls.clear();
        DestroyGlobalWebView2Loader();
        FinalizeImageList();
        platform::win::SetShellHandler(std::move(FPreviousShell));
        TServiceDialogTest::TearDown();
    }

    static std::string DataFolder() {
        return (IsolatedEnvironment::TempDir() / "EAZelvantoAddIn").string();
    }
    void StartLoader() {
        StartGlobalWebView2Loader(DataFolder());
        EngineStartedInThisProcess = true;
    }
    // The engine reads its flags once, when it first starts in a process: a test that sets
    // flags of its own needs a process of its own (as ctest gives each test).
    inline static bool EngineStartedInThisProcess = false;

    // A tab as the host makes it: the form wrapped in its control, initialized.
    template <class TForm>
    TForm& NewTab() {
        auto control = platform::ui::CreateActiveFormControl<TForm>(TForm::EventsIid);
        auto& form = static_cast<TForm&>(control->Form());
        form.resize(900, 700);
        form.show();
        Controls.push_back(std::move(control));
        return form;
    }
    // A tab whose browser has been made and set up.
    template <class TForm>
    TForm& NewTabWithBrowser() {
        TForm& form = NewTab<TForm>();
        EXPECT_TRUE(WaitFor([&] { return form.WVBrowser->Initialized(); }));
        return form;
    }

    // Clicks the element with `id` as the user does, with the mouse on the view; false when
    // the page has no such element.
    static bool ClickElement(QWebEngineView& view, const QString& id) {
        const QVariantList xy =
            Evaluate(*view.page(),
                     QStringLiteral("(function () { var e = document.getElementById('%1');"
                                    " if (!e) return []; var r = e.getBoundingClientRect();"
                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                         .arg(id))
                .toList();
        const QPoint centre = xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
        if (centre.isNull()) return false;
        QTest::mouseClick(view.focusProxy() ? view.focusProxy() : &view, Qt::LeftButton, {},
                          centre);
        return true;
    }

    std::string ReportUrl(const std::string& base, const std::string& job = "job-7") const {
        return base + "download/dat/" + job + "/work/app/doc/index.html";
    }
    std::string ReportUrl() const { return ReportUrl(Service.BaseUrl()); }

    std::vector<refservice::LoggedRequest> RequestsFor(const std::string& path) const {
        std::vector<refservice::LoggedRequest> found;
        for (const auto& request : Service.Log().Requests())
            if (request.Path == path) found.push_back(request);
        return found;
    }

    std::string LogText() const {
        return ReadWholeFile(IsolatedEnvironment::Root() / "log" / "EAZelvantoAddin64.log");
    }

    std::vector<platform::win::TShellRequest> Shell;
    std::vector<platform::com::ComPtr<platform::ui::TActiveFormControl>> Controls;

  private:
    platform::win::TShellHandler FPreviousShell;
};

}  // namespace zelvanto::testing
