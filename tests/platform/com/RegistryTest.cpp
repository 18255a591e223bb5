#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/com/Registry.h"
#include "support/IsolatedEnvironment.h"

using namespace zelvanto::platform::com;
using zelvanto::testing::IsolatedEnvironment;
namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(Registry, HivesLieUnderTheRegistryRootWhenItIsSet) {
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::RegistryRoot() / "HKEY_CURRENT_USER.reg");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::LocalMachine),
              IsolatedEnvironment::RegistryRoot() / "HKEY_LOCAL_MACHINE.reg");
}

TEST(Registry, UserHiveFollowsXdgConfigHomeWithoutARegistryRoot) {
    unsetenv("ZELVANTO_REGISTRY_ROOT");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::ConfigHome() / "zelvanto" / "HKEY_CURRENT_USER.reg");
    setenv("ZELVANTO_REGISTRY_ROOT", IsolatedEnvironment::RegistryRoot().c_str(), 1);
}

TEST(Registry, ValuesSurviveSavingAndLoadingWithTheirTypes) {
    Registry::Edit(RegistryHive::CurrentUser, [](Registry& r) {
        r.SetValue("Software\\Classes\\A.B", "",
                   std::string("Default \"quoted\" \\ text\nsecond line"));
        r.SetValue("Software\\Classes\\A.B", "Number", std::uint32_t{0xFFFFFFFF});
        r.SetValue("Software\\Classes\\A.B\\Clsid", "",
                   std::string("{78D9FFEC-B272-42E3-A4D2-1572B73446C3}"));
    });
    const Registry loaded = Registry::Load(RegistryHive::CurrentUser);
    EXPECT_EQ(loaded.GetString("software\\classes\\a.b", ""),
              "Default \"quoted\" \\ text\nsecond line");
    EXPECT_EQ(loaded.GetValue("Software\\Classes\\A.B", "NUMBER"),
              RegistryValue(std::uint32_t{0xFFFFFFFF}));
    EXPECT_FALSE(loaded.GetString("Software\\Classes\\A.B", "Number"));  // a number is no text
    EXPECT_EQ(loaded.GetString("\\Software\\\\Classes\\A.B\\Clsid\\", ""),
              "{78D9FFEC-B272-42E3-A4D2-1572B73446C3}");
    EXPECT_TRUE(loaded.KeyExists("Software"));
    EXPECT_EQ(loaded.SubKeyNames("Software\\Classes"), std::vector<std::string>{"A.B"});
    EXPECT_FALSE(Registry::Load(RegistryHive::LocalMachine).KeyExists("Software"));
}

TEST(Registry, DeletingAKeyRemovesEverythingBelowItAndNothingBeside) {
    Registry r = Registry::Load(RegistryHive::CurrentUser);
    r.SetValue("Root\\Gone\\Child\\Deeper", "", std::string("x"));
    r.SetValue("Root\\Gone", "v", std::string("y"));
    r.SetValue("Root\\GoneToo", "", std::string("stays"));
    EXPECT_TRUE(r.DeleteKey("ROOT\\gone"));
    EXPECT_FALSE(r.KeyExists("Root\\Gone\\Child"));
    EXPECT_FALSE(r.KeyExists("Root\\Gone"));
    EXPECT_EQ(r.GetString("Root\\GoneToo", ""), "stays");
    EXPECT_FALSE(r.DeleteKey("Root\\Gone"));
}

TEST(Registry, SavingReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
    Registry::Edit(RegistryHive::LocalMachine,
                   [](Registry& r) { r.SetValue("K", "a", std::string("1")); });
    Registry::Edit(RegistryHive::LocalMachine, [](Registry& r) {
        r.DeleteKey("K");
        r.SetValue("L", "b", std::string("2"));
    });
    const Registry loaded = Registry::Load(RegistryHive::LocalMachine);
    EXPECT_EQ(loaded.KeyPaths(), std::vector<std::string>{"L"});
    for (const auto& entry : fs::directory_iterator(IsolatedEnvironment::RegistryRoot())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "HKEY_LOCAL_MACHINE.reg" || name == "HKEY_LOCAL_MACHINE.reg.lock")
            << name;
    }
}

TEST(Registry, ADamagedFileIsReportedAndLeftAsItIs) {
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    const std::string damaged = "; Zelvanto registry hive\n[Key]\nnot a value line\n";
    std::ofstream(file, std::ios::binary) << damaged;
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("K", "", std::string("v")); }),
                 RegistryException);
    EXPECT_EQ(ReadAll(file), damaged);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "some other file\n";
    EXPECT_THROW(Registry::Load(RegistryHive::CurrentUser), RegistryException);
}

TEST(Registry, AFolderThatCannotBeCreatedFailsTheSave) {
    const fs::path blocker = IsolatedEnvironment::Root() / "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    setenv("ZELVANTO_REGISTRY_ROOT", (blocker / "registry").c_str(), 1);
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("K", "", std::string("v")); }),
                 RegistryException);
    setenv("ZELVANTO_REGISTRY_ROOT", IsolatedEnvironment::RegistryRoot().c_str(), 1);
}

TEST(Registry, ClassesViewPrefersTheUsersEntriesOverTheMachines) {
    Registry::Edit(RegistryHive::LocalMachine, [](Registry& r) {
        r.SetValue("Software\\Classes\\Both\\Clsid", "", std::string("machine"));
        r.SetValue("Software\\Classes\\MachineOnly\\Clsid", "", std::string("machine"));
    });
    Registry::Edit(RegistryHive::CurrentUser, [](Registry& r) {
        r.SetValue("Software\\Classes\\Both\\Clsid", "", std::string("user"));
    });
    EXPECT_EQ(ReadClassesString("Both\\Clsid", ""), "user");
    EXPECT_EQ(ReadClassesString("MachineOnly\\Clsid", ""), "machine");
    EXPECT_FALSE(ReadClassesString("Neither\\Clsid", ""));
}
