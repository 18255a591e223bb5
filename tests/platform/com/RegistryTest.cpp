#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/com/Registry.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

using namespace zelvanto::platform::com;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ScopedEnvironmentVariable;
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

namespace {

// The home folder that the account entry of the user running the test names.
fs::path AccountHome() {
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

TEST(Registry, WithoutHomeTheUserHiveLiesInTheAccountsHomeFolder) {
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable home("HOME", std::nullopt);
    ASSERT_FALSE(AccountHome().empty());
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    EXPECT_EQ(file, AccountHome() / ".config" / "zelvanto" / "HKEY_CURRENT_USER.reg");
    EXPECT_FALSE(file.string().starts_with("/tmp/")) << file;
}

TEST(Registry, ARelativeXdgConfigHomeIsIgnored) {
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::Home() / ".config" / "zelvanto" / "HKEY_CURRENT_USER.reg");
}

// A user's hive that someone else could have planted or changed, and what is said about it.
struct ForeignHiveCase {
    const char* name;
    bool needsRoot;  // giving a file to another user takes root
    std::function<void(const fs::path& folder, const fs::path& file)> plant;
    const char* refused;  // the entry refused: "folder" or "file"
    const char* reason;
};

void PrintTo(const ForeignHiveCase& value, std::ostream* out) {
    *out << value.name;
}

constexpr uid_t OtherUser = 54321;

class ForeignHiveTest : public ::testing::TestWithParam<ForeignHiveCase> {};

TEST_P(ForeignHiveTest, IsNeitherReadNorWritten) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    const fs::path folder = file.parent_path();
    const std::string planted =
        "; Zelvanto registry hive\n[Software\\Sparx Systems\\EAAddins\\Planted]\n"
        "@=\"Planted.Addin\"\n";
    std::ofstream(file, std::ios::binary) << planted;
    GetParam().plant(folder, file);

    const fs::path shownFolder = fs::canonical(folder);  // the folder as it was opened
    const std::string path =
        (std::string(GetParam().refused) == "folder" ? shownFolder : shownFolder / file.filename())
            .string();
    const std::string message = "The registry " + std::string(GetParam().refused) + " \"" + path +
                                "\" is not used: " + GetParam().reason;
    try {
        Registry::Load(RegistryHive::CurrentUser);
        ADD_FAILURE() << "the hive was read";
    } catch (const RegistryException& error) {
        EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
    }
    EXPECT_THROW(ReadClassesString("Planted.Addin\\Clsid", ""), RegistryException);
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("Mine", "", std::string("x")); }),
                 RegistryException);
    EXPECT_EQ(ReadAll(file), planted);
    // the machine's hive is no user's own: it is read whatever its owner
    EXPECT_NO_THROW(Registry::Load(RegistryHive::LocalMachine));
    if (geteuid() == 0) {
        EXPECT_EQ(chown(folder.c_str(), 0, 0), 0);
        EXPECT_EQ(chown(file.c_str(), 0, 0), 0);
    }
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove(file);
}

// A hive as a link to a file of the user's own is not read either: what it points to can be
// changed without the hive's folder being touched.
void ReplaceByALink(const fs::path& folder, const fs::path& file) {
    fs::rename(file, folder / "elsewhere.reg");
    fs::create_symlink(folder / "elsewhere.reg", file);
}

INSTANTIATE_TEST_SUITE_P(
    Plantings, ForeignHiveTest,
    ::testing::Values(ForeignHiveCase{"FolderOthersMayWrite", false,
                                      [](const fs::path& folder, const fs::path&) {
                                          fs::permissions(folder, fs::perms::all);
                                      },
                                      "folder", "other users may write to it"},
                      ForeignHiveCase{"FileTheGroupMayWrite", false,
                                      [](const fs::path&, const fs::path& file) {
                                          fs::permissions(file, fs::perms::group_write,
                                                          fs::perm_options::add);
                                      },
                                      "file", "other users may write to it"},
                      ForeignHiveCase{"FileOfAnotherUser", true,
                                      [](const fs::path&, const fs::path& file) {
                                          ASSERT_EQ(chown(file.c_str(), OtherUser, OtherUser), 0);
                                      },
                                      "file", "it belongs to another user"},
                      ForeignHiveCase{"FolderOfAnotherUser", true,
                                      [](const fs::path& folder, const fs::path&) {
                                          ASSERT_EQ(chown(folder.c_str(), OtherUser, OtherUser), 0);
                                      },
                                      "folder", "it belongs to another user"},
                      ForeignHiveCase{"FileIsALink", false, ReplaceByALink, "file",
                                      "it is a link"}),
    [](const auto& info) { return std::string(info.param.name); });

// A configuration folder inside a folder that another user made, or that others may write to
// (as XDG_CONFIG_HOME=/tmp/cfg, with /tmp/cfg made by someone else): that user could swap the
// hive's folder for one of theirs at any moment, so the hive is not used, whoever owns it.
// A sticky folder of root's, as /tmp itself, is no such folder.
struct ParentCase {
    const char* name;
    bool needsRoot;
    void (*plant)(const fs::path& parent);
    const char* reason;  // empty: the hive is read
};

void PrintTo(const ParentCase& value, std::ostream* out) {
    *out << value.name;
}

class PlantedParentTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(PlantedParentTest, RefusesTheHiveAndNamesTheFolderAboveIt) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    const fs::path parent = IsolatedEnvironment::Root() / "shared";
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (parent / "cfg").string());
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    Registry::Edit(RegistryHive::CurrentUser,
                   [](Registry& r) { r.SetValue("Software\\Mine", "", std::string("mine")); });
    const std::string before = ReadAll(file);
    GetParam().plant(parent);

    if (*GetParam().reason == '\0') {
        EXPECT_EQ(Registry::Load(RegistryHive::CurrentUser).GetString("Software\\Mine", ""),
                  "mine");
    } else {
        const std::string message =
            "The registry file \"" + file.string() + "\" is not used, because of the folder \"" +
            fs::canonical(parent).string() + "\" above it: " + GetParam().reason;
        try {
            Registry::Load(RegistryHive::CurrentUser);
            ADD_FAILURE() << "the hive was read";
        } catch (const RegistryException& error) {
            EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
        }
        EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser, [](Registry&) {}),
                     RegistryException);
        EXPECT_EQ(ReadAll(file), before);
    }
    if (geteuid() == 0) {
        EXPECT_EQ(chown(parent.c_str(), 0, 0), 0);
    }
    fs::permissions(parent, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Parents, PlantedParentTest,
    ::testing::Values(
        ParentCase{"OthersMayWrite", false,
                   [](const fs::path& parent) { fs::permissions(parent, fs::perms::all); },
                   "other users may write to it"},
        ParentCase{"TheGroupMayWrite", false,
                   [](const fs::path& parent) {
                       fs::permissions(parent, fs::perms::group_write, fs::perm_options::add);
                   },
                   "other users may write to it"},
        ParentCase{"OfAnotherUser", true,
                   [](const fs::path& parent) {
                       ASSERT_EQ(chown(parent.c_str(), OtherUser, OtherUser), 0);
                   },
                   "it belongs to another user"},
        ParentCase{"StickyOfAnotherUser", true,
                   [](const fs::path& parent) {
                       fs::permissions(parent, fs::perms::all | fs::perms::sticky_bit);
                       ASSERT_EQ(chown(parent.c_str(), OtherUser, OtherUser), 0);
                   },
                   "it belongs to another user"},
        ParentCase{"StickyOfRoot", true,
                   [](const fs::path& parent) {
                       fs::permissions(parent, fs::perms::all | fs::perms::sticky_bit);
                   },
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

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
