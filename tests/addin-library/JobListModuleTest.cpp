// The job-list window as the host gets it: the registered module loaded through the registry,
// its JobListFrm64 class created by ProgID, the window filled from the reference service with
// the settings the module read at load, and sorted by a click on its header.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "ReferenceService.h"
#include "platform/com/ClassCreation.h"
#include "platform/com/Registry.h"
#include "platform/ui/ActiveForm.h"
#include "service/Settings.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {
namespace {

using namespace platform::com;

class JobListModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Service.Start();
        // What the module's settings read when it loads.
        TSettings settings;
        settings.SetZelvantoURL(Service.BaseUrl());
        settings.SetUsername("user");
        settings.SetPassword("secret");
        settings.SaveConfig();
        void* module = ::dlopen(ZELVANTO_ADDIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        using Register = HRESULT (*)();
        auto registerServer = reinterpret_cast<Register>(::dlsym(module, "DllRegisterServer"));
        ASSERT_EQ(registerServer(), S_OK);
        ::dlclose(module);  // the registry's loader keeps it from here on
    }

    refservice::ReferenceService Service;
};

TEST_F(JobListModuleTest, TheModulesJobListIsCreatedByProgIdAndListsAndSortsTheJobs) {
    ComPtr<IJobListFrm> tab = CreateOleObject<IJobListFrm>("EAZelvantoAddin.JobListFrm64");
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->RefreshList(), S_OK);

    ComPtr<platform::ui::IActiveFormWidget> hosted = tab.As<platform::ui::IActiveFormWidget>();
    ASSERT_TRUE(hosted);
    QWidget* window = nullptr;
    ASSERT_EQ(hosted->GetWidget(&window), S_OK);
    window->resize(1000, 400);
    window->show();
    auto* list = window->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);                       // the last 30 days
    EXPECT_EQ(list->headerItem()->text(8).toStdString(), "User");  // "JOB-LIST-OWNER"

    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    std::vector<std::string> warnings;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        warnings.push_back(list->topLevelItem(i)->text(2).toStdString());
    EXPECT_EQ(warnings, (std::vector<std::string>{"12", "3"}));

    ASSERT_EQ(tab->BeginUpdate(), S_OK);
    ASSERT_EQ(tab->ClearMessages(), S_OK);
    ASSERT_EQ(tab->EndUpdate(), S_OK);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    tab.Reset();  // the window goes with the control
}

}  // namespace
}  // namespace zelvanto
