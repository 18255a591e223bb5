/*
 * Tests where the two registry hive files lie and when the user's hive is refused, besides how
 * values are saved, loaded and deleted. The location tests show the order in which the hive path
 * is chosen: ZELVANTO_REGISTRY_ROOT first, then an absolute XDG_CONFIG_HOME, then HOME, then the
 * home in the account entry. The refusal tests plant a risk in a file, folder, parent folder or
 * link that another user could change. Each then checks that loading and editing both throw and
 * that the hive's bytes stay as they were. Tests expect ZELVANTO_REGISTRY_ROOT to name
 * IsolatedEnvironment::RegistryRoot() on entry, and those that change the environment put it back,
 * either by hand or through ScopedEnvironmentVariable. Cases that give files to another user are
 * skipped unless the test runs as root.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/com/Registry.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

using namespace zelvanto::platform::com;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ScopedEnvironmentVariable;
namespace fs = std::filesystem;

namespace {
// Reads the file in binary mode so that a hive can be compared byte for byte before and after a
// refused load or edit.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// With the root set, both hives sit side by side in that one folder, each named after its hive.
TEST(Registry, HivesLieUnderTheRegistryRootWhenItIsSet) {
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::RegistryRoot() / "HKEY_CURRENT_USER.reg");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::LocalMachine),
              IsolatedEnvironment::RegistryRoot() / "HKEY_LOCAL_MACHINE.reg");
}

TEST(Registry, UserHiveFollowsXdgConfigHomeWithoutARegistryRoot) {
    // The variable is removed by hand rather than with a scope guard. EXPECT_EQ does not end the
    // test, so the setenv on the last line always runs and restores it for later tests.
    unsetenv("ZELVANTO_REGISTRY_ROOT");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::ConfigHome() / "zelvanto" / "HKEY_CURRENT_USER.reg");
    setenv("ZELVANTO_REGISTRY_ROOT", IsolatedEnvironment::RegistryRoot().c_str(), 1);
}

namespace {

// The home folder that the account entry of the user running the test names.
fs::path AccountHome() {
    // getpwuid reads the account database rather than HOME, so it still gives a folder after HOME
    // is unset. The result is an empty path when there is no entry or no home in it.
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
}

TEST(Registry, WithoutHomeTheUserHiveLiesInTheAccountsHomeFolder) {
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable home("HOME", std::nullopt);
    // Without an account home the expected path would start at the filesystem root and prove
    // nothing, so the test stops here.
    ASSERT_FALSE(AccountHome().empty());
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    EXPECT_EQ(file, AccountHome() / ".config" / "zelvanto" / "HKEY_CURRENT_USER.reg");
    // The lookup must not fall back to a temporary folder when HOME is missing.
    EXPECT_FALSE(file.string().starts_with("/tmp/")) << file;
}

// Only XDG_CONFIG_HOME is replaced here, so HOME still names the isolated home. A relative value
// is passed over, and the HOME/.config rule decides.
TEST(Registry, ARelativeXdgConfigHomeIsIgnored) {
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Registry::HiveFile(RegistryHive::CurrentUser),
              IsolatedEnvironment::Home() / ".config" / "zelvanto" / "HKEY_CURRENT_USER.reg");
}

// A user's hive that someone else could have planted or changed, and what is said about it.
struct ForeignHiveCase {
    const char* name;
    // Cases that need root are skipped rather than failed when the test does not run as root.
    bool needsRoot;  // giving a file to another user takes root
    // Runs after the hive file has been written, so it can chown, chmod or rename a file that
    // exists.
    std::function<void(const fs::path& folder, const fs::path& file)> plant;
    // Goes into the expected message word for word, and also decides whether the folder or the
    // file path follows it.
    const char* refused;  // the entry refused: "folder" or "file"
    // The tail of the expected message after "is not used: ".
    const char* reason;
};

// Googletest calls this to print a parameter, so a failing case is shown by its name instead of a
// dump of the struct's bytes.
void PrintTo(const ForeignHiveCase& value, std::ostream* out) {
    *out << value.name;
}

// A fixed uid used as the owner of files given away. Only root may chown to it.
constexpr uid_t OtherUser = 54321;

// Gives `path` write access for its group and makes that group one with other members: the
// group of "nobody", which is that account's primary group. Only root can.
void ShareWithAGroup(const fs::path& path) {
    fs::permissions(path, fs::perms::group_write, fs::perm_options::add);
    // A uid of -1 leaves the owner as it is, so only the group changes. lchown changes a link
    // itself, not the file it points to.
    ASSERT_EQ(lchown(path.c_str(), static_cast<uid_t>(-1), zelvanto::testing::AnotherGroup), 0);
}

class ForeignHiveTest : public ::testing::TestWithParam<ForeignHiveCase> {};

TEST_P(ForeignHiveTest, IsNeitherReadNorWritten) {
    // Giving a file to another user or group needs root, so these cases cannot run otherwise.
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    const fs::path folder = file.parent_path();
    // A small valid hive with one key. Its exact bytes are compared at the end to show that a
    // refused edit wrote nothing.
    const std::string planted =
        "; Zelvanto registry hive\n[Software\\Sparx Systems\\EAAddins\\Planted]\n"
        "@=\"Planted.Addin\"\n";
    std::ofstream(file, std::ios::binary) << planted;
    GetParam().plant(folder, file);

    // The message names the resolved folder, so a temporary root reached through a link would
    // otherwise fail the prefix match.
    const fs::path shownFolder = fs::canonical(folder);  // the folder as it was opened
    // For "folder" cases the message names the folder alone. For "file" cases it names the folder
    // plus the file name, for example ".../zelvanto/HKEY_CURRENT_USER.reg".
    const std::string path =
        (std::string(GetParam().refused) == "folder" ? shownFolder : shownFolder / file.filename())
            .string();
    const std::string message = "The registry " + std::string(GetParam().refused) + " \"" + path +
                                "\" is not used: " + GetParam().reason;
    try {
        Registry::Load(RegistryHive::CurrentUser);
        ADD_FAILURE() << "the hive was read";
    } catch (const RegistryException& error) {
        // Only the start is compared, because the message goes on after the reason.
        EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
    }
    // Reading through the classes view also touches the user's hive, so it must fail the same way
    // rather than skip the hive.
    EXPECT_THROW(ReadClassesString("Planted.Addin\\Clsid", ""), RegistryException);
    // The edit must be refused even though the callback would change a value. The byte check below
    // shows the refusal came before any write.
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("Mine", "", std::string("x")); }),
                 RegistryException);
    EXPECT_EQ(ReadAll(file), planted);
    // the machine's hive is no user's own: it is read whatever its owner
    EXPECT_NO_THROW(Registry::Load(RegistryHive::LocalMachine));
    // As root, the folder and file go back to root, which is the running user, so that the next
    // case starts from a hive of its own.
    if (geteuid() == 0) {
        EXPECT_EQ(chown(folder.c_str(), 0, 0), 0);
        EXPECT_EQ(chown(file.c_str(), 0, 0), 0);
    }
    // Resets the folder to 0700, undoing the modes planted above. Removing the file lets the next
    // case write a fresh one.
    fs::permissions(folder, fs::perms::owner_all);
    fs::remove(file);
}

// A hive as a link to a file of the user's own is not read either: what it points to can be
// changed without the hive's folder being touched.
void ReplaceByALink(const fs::path& folder, const fs::path& file) {
    // The planted content moves to a file of the user's own, in the user's own folder. Only the
    // link on the hive's name makes the hive refused.
    fs::rename(file, folder / "elsewhere.reg");
    fs::create_symlink(folder / "elsewhere.reg", file);
}

// The last lambda names each instance after its case, for example ".../FileIsALink", instead of a
// running number.
INSTANTIATE_TEST_SUITE_P(
    Plantings, ForeignHiveTest,
    ::testing::Values(
        ForeignHiveCase{"FolderOthersMayWrite", false,
                        [](const fs::path& folder, const fs::path&) {
                            // perms::all is mode 0777. The user owns the folder, so this case
                            // needs no root.
                            fs::permissions(folder, fs::perms::all);
                        },
                        "folder", "other users may write to it"},
        ForeignHiveCase{"FileASharedGroupMayWrite", true,
                        [](const fs::path&, const fs::path& file) { ShareWithAGroup(file); },
                        "file", "other users may write to it"},
        ForeignHiveCase{"FolderASharedGroupMayWrite", true,
                        [](const fs::path& folder, const fs::path&) { ShareWithAGroup(folder); },
                        "folder", "other users may write to it"},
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
        ForeignHiveCase{"FileIsALink", false, ReplaceByALink, "file", "it is a link"}),
    [](const auto& info) { return std::string(info.param.name); });

// A configuration folder inside a folder that another user made, or that others may write to
// (as XDG_CONFIG_HOME=/tmp/cfg, with /tmp/cfg made by someone else): that user could swap the
// hive's folder for one of theirs at any moment, so the hive is not used, whoever owns it.
// A sticky folder of root's, as /tmp itself, is no such folder.
struct ParentCase {
    // Names the instance in test output.
    const char* name;
    bool needsRoot;
    // Changes only the folder "shared" that holds the configuration folder. The hive and its own
    // folder stay the user's.
    void (*plant)(const fs::path& parent);
    // Checked by its first character, so any non-empty reason means the case must be refused.
    const char* reason;  // empty: the hive is read
};

void PrintTo(const ParentCase& value, std::ostream* out) {
    *out << value.name;
}

class PlantedParentTest : public ::testing::TestWithParam<ParentCase> {};

TEST_P(PlantedParentTest, RefusesTheHiveAndNamesTheFolderAboveIt) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    // Without the root variable, XDG_CONFIG_HOME decides, and the hive lies at
    // shared/cfg/zelvanto/HKEY_CURRENT_USER.reg.
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    const fs::path parent = IsolatedEnvironment::Root() / "shared";
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", (parent / "cfg").string());
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    // The edit runs before planting, while every folder is still the user's own, so the folders
    // and the file exist to be refused later.
    Registry::Edit(RegistryHive::CurrentUser,
                   [](Registry& r) { r.SetValue("Software\\Mine", "", std::string("mine")); });
    const std::string before = ReadAll(file);
    GetParam().plant(parent);

    // Only the sticky folder of root's is read. Its value proves the hive was still used.
    if (*GetParam().reason == '\0') {
        EXPECT_EQ(Registry::Load(RegistryHive::CurrentUser).GetString("Software\\Mine", ""),
                  "mine");
    } else {
        // The file is named by its configured path, and the parent folder by its resolved path.
        const std::string message =
            "The registry file \"" + file.string() + "\" is not used, because of the folder \"" +
            fs::canonical(parent).string() + "\" above it: " + GetParam().reason;
        try {
            Registry::Load(RegistryHive::CurrentUser);
            ADD_FAILURE() << "the hive was read";
        } catch (const RegistryException& error) {
            EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
        }
        // An edit that changes nothing is still refused, so the check does not depend on what the
        // callback does.
        EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser, [](Registry&) {}),
                     RegistryException);
        EXPECT_EQ(ReadAll(file), before);
    }
    // Gives the folder back to root, the running user, and resets its mode, undoing what the case
    // planted.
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
        ParentCase{"ASharedGroupMayWrite", true, ShareWithAGroup, "other users may write to it"},
        ParentCase{"OfAnotherUser", true,
                   [](const fs::path& parent) {
                       ASSERT_EQ(chown(parent.c_str(), OtherUser, OtherUser), 0);
                   },
                   "it belongs to another user"},
        ParentCase{"StickyOfAnotherUser", true,
                   [](const fs::path& parent) {
                       // Mode 1777 like /tmp, but owned by someone else. The sticky bit does not
                       // help, and the owner alone refuses it.
                       fs::permissions(parent, fs::perms::all | fs::perms::sticky_bit);
                       ASSERT_EQ(chown(parent.c_str(), OtherUser, OtherUser), 0);
                   },
                   "it belongs to another user"},
        ParentCase{"StickyOfRoot", true,
                   [](const fs::path& parent) {
                       // Running as root, the folder is already root's. Sticky and world-writable,
                       // it is accepted as /tmp is.
                       fs::permissions(parent, fs::perms::all | fs::perms::sticky_bit);
                   },
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Registry, ValuesSurviveSavingAndLoadingWithTheirTypes) {
    Registry::Edit(RegistryHive::CurrentUser, [](Registry& r) {
        // Quotes, a backslash and a newline test the escaping of text in the hive file.
        r.SetValue("Software\\Classes\\A.B", "",
                   std::string("Default \"quoted\" \\ text\nsecond line"));
        // The largest 32-bit value must come back unchanged, with no sign change on the way.
        r.SetValue("Software\\Classes\\A.B", "Number", std::uint32_t{0xFFFFFFFF});
        r.SetValue("Software\\Classes\\A.B\\Clsid", "",
                   std::string("{78D9FFEC-B272-42E3-A4D2-1572B73446C3}"));
    });
    const Registry loaded = Registry::Load(RegistryHive::CurrentUser);
    // The key is given in lower case. Lookups ignore case, and value names do too, as "NUMBER"
    // below shows.
    EXPECT_EQ(loaded.GetString("software\\classes\\a.b", ""),
              "Default \"quoted\" \\ text\nsecond line");
    EXPECT_EQ(loaded.GetValue("Software\\Classes\\A.B", "NUMBER"),
              RegistryValue(std::uint32_t{0xFFFFFFFF}));
    // GetString answers an empty optional for a number rather than converting it to text.
    EXPECT_FALSE(loaded.GetString("Software\\Classes\\A.B", "Number"));  // a number is no text
    // Leading, doubled and trailing backslashes in a key path are ignored.
    EXPECT_EQ(loaded.GetString("\\Software\\\\Classes\\A.B\\Clsid\\", ""),
              "{78D9FFEC-B272-42E3-A4D2-1572B73446C3}");
    // "Software" was never set directly. It exists because keys below it do.
    EXPECT_TRUE(loaded.KeyExists("Software"));
    // Gives only the direct children, with the case they were stored with.
    EXPECT_EQ(loaded.SubKeyNames("Software\\Classes"), std::vector<std::string>{"A.B"});
    // Editing the user's hive leaves the machine's hive without that key.
    EXPECT_FALSE(Registry::Load(RegistryHive::LocalMachine).KeyExists("Software"));
}

TEST(Registry, DeletingAKeyRemovesEverythingBelowItAndNothingBeside) {
    // Works on a loaded copy without Edit, so nothing here is saved to the file.
    Registry r = Registry::Load(RegistryHive::CurrentUser);
    r.SetValue("Root\\Gone\\Child\\Deeper", "", std::string("x"));
    r.SetValue("Root\\Gone", "v", std::string("y"));
    r.SetValue("Root\\GoneToo", "", std::string("stays"));
    // Matches the key despite its different case, and answers true because a key was removed.
    EXPECT_TRUE(r.DeleteKey("ROOT\\gone"));
    EXPECT_FALSE(r.KeyExists("Root\\Gone\\Child"));
    EXPECT_FALSE(r.KeyExists("Root\\Gone"));
    // "GoneToo" begins with "Gone" but is a sibling, so deletion matches whole key names, not
    // string prefixes.
    EXPECT_EQ(r.GetString("Root\\GoneToo", ""), "stays");
    // Deleting a key that is no longer there answers false.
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
    // Only "L" remains, so the second save replaced the file whole. It did not merge in the key
    // "K" from the first save.
    EXPECT_EQ(loaded.KeyPaths(), std::vector<std::string>{"L"});
    for (const auto& entry : fs::directory_iterator(IsolatedEnvironment::RegistryRoot())) {
        const std::string name = entry.path().filename().string();
        // The lock file may stay beside the hive. Any other name means a temporary file was left
        // behind.
        EXPECT_TRUE(name == "HKEY_LOCAL_MACHINE.reg" || name == "HKEY_LOCAL_MACHINE.reg.lock")
            << name;
    }
}

TEST(Registry, ADamagedFileIsReportedAndLeftAsItIs) {
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    // The line under [Key] is no value line, so parsing fails.
    const std::string damaged = "; Zelvanto registry hive\n[Key]\nnot a value line\n";
    std::ofstream(file, std::ios::binary) << damaged;
    // Edit loads the hive first, so the damage is reported and the callback's change is never
    // saved.
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("K", "", std::string("v")); }),
                 RegistryException);
    EXPECT_EQ(ReadAll(file), damaged);
    // A file that lacks the hive's header line is refused too.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "some other file\n";
    EXPECT_THROW(Registry::Load(RegistryHive::CurrentUser), RegistryException);
}

TEST(Registry, AFolderThatCannotBeCreatedFailsTheSave) {
    // A regular file stands where a folder of the registry path must be created, so creating the
    // folder fails.
    const fs::path blocker = IsolatedEnvironment::Root() / "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    setenv("ZELVANTO_REGISTRY_ROOT", (blocker / "registry").c_str(), 1);
    // The filesystem failure must come out as a RegistryException, not as some other error type.
    EXPECT_THROW(Registry::Edit(RegistryHive::CurrentUser,
                                [](Registry& r) { r.SetValue("K", "", std::string("v")); }),
                 RegistryException);
    // Restored by hand, since the variable was changed without a scope guard.
    setenv("ZELVANTO_REGISTRY_ROOT", IsolatedEnvironment::RegistryRoot().c_str(), 1);
}

// ReadClassesString takes a path below Software\Classes and looks in both hives.
TEST(Registry, ClassesViewPrefersTheUsersEntriesOverTheMachines) {
    Registry::Edit(RegistryHive::LocalMachine, [](Registry& r) {
        r.SetValue("Software\\Classes\\Both\\Clsid", "", std::string("machine"));
        r.SetValue("Software\\Classes\\MachineOnly\\Clsid", "", std::string("machine"));
    });
    Registry::Edit(RegistryHive::CurrentUser, [](Registry& r) {
        r.SetValue("Software\\Classes\\Both\\Clsid", "", std::string("user"));
    });
    // The key exists in both hives, and the user's value wins.
    EXPECT_EQ(ReadClassesString("Both\\Clsid", ""), "user");
    EXPECT_EQ(ReadClassesString("MachineOnly\\Clsid", ""), "machine");
    // A key in neither hive gives an empty optional, not an exception.
    EXPECT_FALSE(ReadClassesString("Neither\\Clsid", ""));
}

namespace {

using zelvanto::testing::ReadWholeFile;

// Loading and editing the user's hive both refuse it with a message that starts so.
void ExpectRefused(const std::string& message) {
    try {
        Registry::Load(RegistryHive::CurrentUser);
        ADD_FAILURE() << "the hive was read";
    } catch (const RegistryException& error) {
        EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
    }
    try {
        Registry::Edit(RegistryHive::CurrentUser, [](Registry&) {});
        ADD_FAILURE() << "the hive was edited";
    } catch (const RegistryException& error) {
        EXPECT_TRUE(error.Message().starts_with(message)) << error.Message();
    }
}

// Saves the default value of Software\Mine in the user's hive.
void WriteMine(const std::string& value) {
    Registry::Edit(RegistryHive::CurrentUser,
                   [&](Registry& r) { r.SetValue("Software\\Mine", "", value); });
}

// Answers nullopt when the hive, the key or the value is absent. The link-swap test relies on
// that.
std::optional<std::string> ReadMine() {
    return Registry::Load(RegistryHive::CurrentUser).GetString("Software\\Mine", "");
}

// The user's primary group when this machine's own account files (not the lookups the code
// makes) show it named after the user and nobody else in it; what the private-group test needs
// of its machine.
std::optional<gid_t> PrivateGroupInTheAccountFiles() {
    const passwd* user = getpwuid(geteuid());
    if (!user) return std::nullopt;
    const std::string name = user->pw_name;
    const gid_t group = user->pw_gid;
    const std::unique_ptr<FILE, decltype(&std::fclose)> accounts(std::fopen("/etc/passwd", "r"),
                                                                 &std::fclose);
    const std::unique_ptr<FILE, decltype(&std::fclose)> groups(std::fopen("/etc/group", "r"),
                                                               &std::fclose);
    if (!accounts || !groups) return std::nullopt;
    // Any other account with the same primary group means the group is shared, so the machine does
    // not fit this test.
    while (const passwd* entry = fgetpwent(accounts.get()))
        if (entry->pw_gid == group && entry->pw_uid != geteuid()) return std::nullopt;
    bool named = false;
    while (const struct group* entry = fgetgrent(groups.get())) {
        if (entry->gr_gid != group) continue;
        // Reset for each entry with this gid, so the last such entry decides the name.
        named = name == entry->gr_name;
        // A member list may name the user, but any other member rules the group out.
        for (char** member = entry->gr_mem; *member; ++member)
            if (name != *member) return std::nullopt;
    }
    return named ? std::optional(group) : std::nullopt;
}

// As systems with a group for each user set it up: a home of mode 0700, a ~/.config that
// its group may write, and other programs' folders in it alike.
TEST(Registry, FoldersThatOnlyTheUsersPrivateGroupMayWriteAreUsed) {
    const std::optional<gid_t> group = PrivateGroupInTheAccountFiles();
    if (!group) GTEST_SKIP() << "the user's primary group is no group of their own here";
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    const fs::path config = IsolatedEnvironment::Home() / ".config";
    ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", config.string());
    fs::create_directories(config / "zelvanto");
    // Mode 0700 leaves the home to the user alone, as on such systems.
    fs::permissions(IsolatedEnvironment::Home(), fs::perms::owner_all);
    for (const fs::path& folder : {config, config / "zelvanto"}) {
        // The group of each folder becomes the private group, with mode 0775, so the group may
        // write. The hive must still be used, because nobody else is in that group.
        ASSERT_EQ(lchown(folder.c_str(), static_cast<uid_t>(-1), *group), 0);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    WriteMine("mine");
    EXPECT_EQ(ReadMine(), "mine");
}

// Where the kernel lets a process make a user namespace that maps only its own user (as
// sandboxes and rootless containers do), root's folders above the home show as the overflow
// user's; the hive under a home of the user's own is still used. As root, the child first
// becomes another user whose home lies below root's folders only.
TEST(Registry, AHiveBelowRootsFoldersIsUsedInANamespaceThatMapsOnlyTheUser) {
    // A home under the isolated home with mode 0700. Inside the namespace, the folders above it
    // show as the overflow user's.
    const fs::path home = IsolatedEnvironment::Home() / "namespaced";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all);
    // Mode 0755 lets another user pass through the isolated home to reach the home below it.
    fs::permissions(IsolatedEnvironment::Home(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // As root, the home goes to OtherUser, and the isolated root gets execute for others, so
        // the child can reach the home once it has become that user.
        ASSERT_EQ(chown(home.c_str(), OtherUser, OtherUser), 0);
        fs::permissions(IsolatedEnvironment::Root(), fs::perms::others_exec, fs::perm_options::add);
    }
    // The child writes its reason for failing into the pipe, and the parent reads it to print or
    // to skip with.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child's exit status meaning the kernel refused a user namespace. It turns into a skip,
    // not a failure.
    constexpr int NoNamespace = 77;
    const int status = zelvanto::testing::StatusOfChild([&] {
        close(pipeEnds[0]);
        // Writes the text and leaves with _exit, so the child never returns into the test
        // framework or runs its teardown.
        const auto report = [&](const std::string& text, int code) {
            (void)!write(pipeEnds[1], text.data(), text.size());
            _exit(code);
        };
        // Supplementary groups and the gid must be dropped first, since after setuid the process
        // may no longer change them.
        if (asRoot &&
            (setgroups(0, nullptr) != 0 || setgid(OtherUser) != 0 || setuid(OtherUser) != 0))
            report("cannot become another user", 1);
        // a change of user leaves the process undumpable, its /proc files then root's
        if (asRoot) prctl(PR_SET_DUMPABLE, 1);
        // The ids are taken before unshare. Inside a new user namespace with no map written yet,
        // they read as the overflow ids.
        const std::string user = std::to_string(geteuid()), group = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER) != 0)
            report(std::string("no user namespace: ") + std::strerror(errno), NoNamespace);
        const auto writeMap = [&](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY | O_CLOEXEC);
            const bool written =
                fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) close(fd);
            if (!written)
                report(std::string("cannot write ") + file + ": " + std::strerror(errno),
                       NoNamespace);
        };
        // The kernel requires "deny" in setgroups before an unprivileged process may write its
        // gid_map.
        writeMap("/proc/self/setgroups", "deny");
        // Each map line is "inside outside count". Here one id maps to itself, and every other id
        // stays unmapped.
        writeMap("/proc/self/uid_map", user + " " + user + " 1\n");
        writeMap("/proc/self/gid_map", group + " " + group + " 1\n");
        // These changes stay in the child, so the parent's environment is untouched.
        unsetenv("ZELVANTO_REGISTRY_ROOT");
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        // Any exception is reported through the pipe, so that no exception leaves the child.
        try {
            WriteMine("in the namespace");
            if (ReadMine() != "in the namespace") report("the value was not read back", 1);
        } catch (const std::exception& error) {
            report(error.what(), 1);
        }
        report("", 0);
    });
    // The parent closes its write end, so read sees end of file once the child exits.
    close(pipeEnds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    // Undoes the execute bit for others on the isolated root before the test can skip or fail.
    if (asRoot) fs::permissions(IsolatedEnvironment::Root(), fs::perms::owner_all);
    if (WIFEXITED(status) && WEXITSTATUS(status) == NoNamespace) GTEST_SKIP() << said;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << zelvanto::testing::DescribeStatus(status) << ": " << said;
    // Checks from outside the namespace that the value landed in the configured home.
    EXPECT_TRUE(ReadWholeFile(home / "config" / "zelvanto" / "HKEY_CURRENT_USER.reg")
                    .find("in the namespace") != std::string::npos);
}

// A link on the configured path: the folder that holds it is checked as any folder above the
// hive, and so is the link's owner; a link of the user's own in their own folder is followed.
struct LinkCase {
    // Names the instance in test output.
    const char* name;
    bool needsRoot;
    // Plants the link `link` (to the user's own configuration folder) and answers the
    // refused entry: "folder <path>" or "link <path>"; empty when the hive is used.
    std::string (*plant)(const fs::path& holder, const fs::path& link);
    // The tail of the expected message after the refused entry's path.
    const char* reason;
};

void PrintTo(const LinkCase& value, std::ostream* out) {
    *out << value.name;
}

class LinkOnThePathTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkOnThePathTest, IsCheckedWhereItLiesAndByItsOwner) {
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    // Resolved, so the paths built below match the ones in the messages.
    const fs::path base = fs::canonical(IsolatedEnvironment::Root());
    const fs::path mine = base / "mine", holder = base / "holder", link = holder / "cfg";
    const zelvanto::testing::ScopedRemoval removeMine(mine), removeHolder(holder);
    fs::create_directories(mine / "cfg");
    fs::create_directories(holder);
    fs::permissions(mine, fs::perms::owner_all);
    fs::permissions(holder, fs::perms::owner_all);
    // The relative target is resolved from holder, so the link leads to mine/cfg.
    fs::create_symlink("../mine/cfg", link);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", link.string());
    // Taken before planting, so it is the path through the link, as the message shows it.
    const fs::path file = Registry::HiveFile(RegistryHive::CurrentUser);
    const std::string refused = GetParam().plant(holder, link);

    if (refused.empty()) {
        WriteMine("through the link");
        EXPECT_EQ(ReadMine(), "through the link");
        EXPECT_TRUE(fs::exists(mine / "cfg" / "zelvanto" / "HKEY_CURRENT_USER.reg"));
    } else {
        // Built the same way the message is, for example: because of the folder "<holder>" above
        // it: other users may write to it. Keep the registry... For a link of another user's, the
        // text reads "link" and "on its path" instead.
        ExpectRefused(
            "The registry file \"" + file.string() + "\" is not used, because of the " + refused +
            "\" " + (refused.starts_with("link") ? "on its path: " : "above it: ") +
            GetParam().reason + ". Keep the registry in folders that only you or root may change");
        // A refused edit creates not even the zelvanto folder behind the link.
        EXPECT_FALSE(fs::exists(mine / "cfg" / "zelvanto"));
    }
    // Resets the holder's mode, undoing the 0777 of the case that plants it.
    fs::permissions(holder, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkOnThePathTest,
    ::testing::Values(LinkCase{"OfTheUserInTheirFolder", false,
                               [](const fs::path&, const fs::path&) { return std::string(); }, ""},
                      LinkCase{"InAFolderOthersMayWrite", false,
                               [](const fs::path& holder, const fs::path&) {
                                   // The link and its target stay the user's own. Only the folder
                                   // that holds the link changes.
                                   fs::permissions(holder, fs::perms::all);
                                   return "folder \"" + holder.string();
                               },
                               "other users may write to it"},
                      LinkCase{"InASharedGroupsFolder", true,
                               [](const fs::path& holder, const fs::path&) {
                                   ShareWithAGroup(holder);
                                   return "folder \"" + holder.string();
                               },
                               "other users may write to it"},
                      LinkCase{"OfAnotherUser", true,
                               [](const fs::path&, const fs::path& link) {
                                   // Its success is expected, not asserted, so the lambda can
                                   // still answer the expected message.
                                   EXPECT_TRUE(zelvanto::testing::GiveToAnotherUser(link));
                                   return "link \"" + link.string();
                               },
                               "it belongs to another user"}),
    [](const auto& info) { return std::string(info.param.name); });

// The link is pointed elsewhere while the edit runs, between the check and the write: the
// edit lands in the folder that was checked, and nothing is written where the link now
// points.
TEST(Registry, AnEditLandsWhereItWasCheckedWhenALinkIsSwappedMeanwhile) {
    ScopedEnvironmentVariable root("ZELVANTO_REGISTRY_ROOT", std::nullopt);
    const fs::path base = fs::canonical(IsolatedEnvironment::Root());
    const fs::path checked = base / "checked", other = base / "other", link = base / "cfg";
    const zelvanto::testing::ScopedRemoval removeChecked(checked), removeOther(other),
        removeLink(link);
    fs::create_directories(checked / "zelvanto");
    fs::create_directories(other / "zelvanto");
    // At first the configuration path leads to "checked", where WriteMine then creates the hive.
    fs::create_symlink(checked, link);
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", link.string());
    WriteMine("before");

    // The link is swapped inside the edit's callback, which runs after the path was checked and
    // before the save.
    Registry::Edit(RegistryHive::CurrentUser, [&](Registry& r) {
        fs::remove(link);
        fs::create_symlink(other, link);
        r.SetValue("Software\\Mine", "", std::string("after"));
    });

    // Nothing was written where the link leads after the swap.
    EXPECT_TRUE(fs::is_empty(other / "zelvanto"));
    // The save went into the folder that was checked, with the value set after the swap.
    EXPECT_NE(ReadWholeFile(checked / "zelvanto" / "HKEY_CURRENT_USER.reg").find("after"),
              std::string::npos);
    EXPECT_EQ(ReadMine(), std::nullopt);  // the link now leads to the other, empty folder
}

}  // namespace
