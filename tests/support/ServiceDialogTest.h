// What the dialog tests that talk to the reference service share: the log in the test's own
// folder, a scripted user interface in place of the real one, the service started, and the
// process-wide settings pointed at it with a user's credentials.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceService.h"
#include "base/Logger.h"
#include "platform/ui/ScriptedUserInterface.h"
#include "platform/ui/UserInterface.h"
#include "service/Settings.h"
#include "support/DialogTesting.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::testing {

template <class UserInterface = platform::ui::TScriptedUserInterface>
class TServiceDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigureLog(IsolatedEnvironment::Root() / "log");
        auto ui = std::make_unique<UserInterface>();
        UI = ui.get();
        FPreviousUI = platform::ui::SetUserInterface(std::move(ui));
        Service.Start();
        ZelvantoSettings = std::make_unique<TSettings>();
        ZelvantoSettings->SetZelvantoURL(Service.BaseUrl());
        ZelvantoSettings->SetUsername("user");
        ZelvantoSettings->SetPassword("secret");
    }
    void TearDown() override {
        ZelvantoSettings.reset();
        platform::ui::SetUserInterface(std::move(FPreviousUI));
    }

    void Change(const std::function<void(refservice::Scenario&)>& change) {
        Service.ChangeScenario(change);
    }

    template <class Form>
    platform::ui::TModalResult ShowWith(Form& form, std::function<void()> whileShown) {
        return ShowModalWhile(form, std::move(whileShown));
    }
    static std::vector<std::string> Items(const QComboBox* box) { return ComboItems(box); }

    mutable refservice::ReferenceService Service;
    UserInterface* UI = nullptr;

  private:
    std::unique_ptr<platform::ui::TUserInterface> FPreviousUI;
};

}  // namespace zelvanto::testing
