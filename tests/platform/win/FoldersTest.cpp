/*
 * Checks how the roaming data folder and the temporary directory are found from XDG-style
 * environment variables on a POSIX system, and how stored Windows-style paths become file-system
 * paths. Each test sets variables through scoped objects on top of an isolated environment that
 * provides the home, config home and temp folder. The cache fixture gives each test its own cache
 * folder, named after the test, so that the private temporary folder GetTempDirectory makes there
 * can be checked for mode and ownership. Tests that must give a folder to another user are skipped
 * when that cannot be done.
 */
#include "platform/win/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/OwnFolders.h"
#include "platform/win/Paths.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ScopedEnvironment.h"

namespace zelvanto::platform::win {
namespace {

using zelvanto::testing::GiveToAnotherUser;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ModeOf;
using zelvanto::testing::NeedsRootToGiveAway;
using zelvanto::testing::ScopedEnvironmentVariable;

TEST(FoldersTest, RoamingAppDataIsTheConfigHome) {
    // With the isolated environment's variables in place, CSIDL_APPDATA resolves to its config
    // home.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), IsolatedEnvironment::ConfigHome().string());
}

TEST(FoldersTest, RoamingAppDataDropsTrailingSeparator) {
    // Both trailing slashes of "/some/where//" are dropped, not just one.
    const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", "/some/where//");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), "/some/where");
}

TEST(FoldersTest, RoamingAppDataFallsBackToDotConfigUnderHome) {
    {
        const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA),
                  (IsolatedEnvironment::Home() / ".config").string());
    }
    // A relative XDG_CONFIG_HOME is treated like an unset one, so the result matches the block
    // above, where the variable is removed.
    const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", "relative/path");  // ignored
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA),
              (IsolatedEnvironment::Home() / ".config").string());
}

TEST(FoldersTest, UnknownFolderIdGivesEmptyText) {
    // Ids other than CSIDL_APPDATA, negative ones included, give an empty string rather than an
    // error, so callers must check for empty.
    EXPECT_EQ(GetSpecialFolderPath(5), "");
    EXPECT_EQ(GetSpecialFolderPath(-1), "");
}

TEST(FoldersTest, TempDirectoryIsTmpdirWhenItIsTheUsersOwn) {
    EXPECT_EQ(GetTempDirectory(), IsolatedEnvironment::TempDir().string());
    // A trailing slash on TMPDIR is dropped, so both reads equal the bare temp folder.
    const ScopedEnvironmentVariable trailing("TMPDIR",
                                             IsolatedEnvironment::TempDir().string() + "/");
    EXPECT_EQ(GetTempDirectory(), IsolatedEnvironment::TempDir().string());
}

// The user's cache folder of one test, and the temporary folder that the add-in makes in it.
class CacheTempFolderTest : public ::testing::Test {
  protected:
    // Cache is declared before CacheHome, so it is built first and can be used in CacheHome's
    // initializer. XDG_CACHE_HOME points at the per-test folder while the fixture lives.
    CacheTempFolderTest()
        : Cache(IsolatedEnvironment::Root() / "cache-tests" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name() / "cache"),
          CacheHome("XDG_CACHE_HOME", Cache.string()) {
        // Leftovers of an earlier run are cleared before the test. The destructor ignores errors
        // so that a failed removal never throws out of it.
        std::filesystem::remove_all(Cache.parent_path());
    }
    ~CacheTempFolderTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(Cache.parent_path(), ignored);
    }
    std::string Expected() const { return (Cache / "tmp").string(); }

    const std::filesystem::path Cache;
    ScopedEnvironmentVariable CacheHome;
};

TEST_F(CacheTempFolderTest, WithoutTmpdirItIsAFolderOfTheUsersInTheCacheMadeForTheUserAlone) {
    const ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(GetTempDirectory(), Expected());
    // Both the tmp folder and the cache folder holding it end at 0700, so missing parents are also
    // made private. The repeated call gives the same path, so an existing private folder is
    // accepted.
    EXPECT_EQ(ModeOf(Cache / "tmp"), 0700u);
    EXPECT_EQ(ModeOf(Cache), 0700u);
    EXPECT_EQ(GetTempDirectory(), Expected());
}

TEST_F(CacheTempFolderTest, ASharedTmpdirSuchAsTmpItselfIsNeverUsed) {
    // A shared, relative or world-open TMPDIR is passed over in favour of the cache folder.
    for (const std::string shared : {"/tmp", "/var/tmp", "relative/tmp"}) {
        const ScopedEnvironmentVariable tmpdir("TMPDIR", shared);
        EXPECT_EQ(GetTempDirectory(), Expected()) << shared;
    }
    const auto open = IsolatedEnvironment::Root() / "cache-tests" / "open-to-all";
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const ScopedEnvironmentVariable tmpdir("TMPDIR", open.string());
    EXPECT_EQ(GetTempDirectory(), Expected());
}

TEST_F(CacheTempFolderTest, WithoutCacheHomeItLiesInDotCacheUnderHome) {
    const ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
    const ScopedEnvironmentVariable noCache("XDG_CACHE_HOME", std::nullopt);
    // HOME is pointed at the fixture's own folder so that .cache is made inside the test area and
    // removed with it.
    const ScopedEnvironmentVariable home("HOME", Cache.parent_path().string());
    EXPECT_EQ(GetTempDirectory(), (Cache.parent_path() / ".cache" / "tmp").string());
}

TEST_F(CacheTempFolderTest, AnExistingFolderOfTheUsersIsClosedToOthers) {
    const ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
    std::filesystem::create_directories(Cache / "tmp");
    // perms::all leaves the existing folder at 0777, and the call narrows it to 0700 instead of
    // refusing it.
    std::filesystem::permissions(Cache / "tmp", std::filesystem::perms::all);
    EXPECT_EQ(GetTempDirectory(), Expected());
    EXPECT_EQ(ModeOf(Cache / "tmp"), 0700u);
}

TEST_F(CacheTempFolderTest, ALinkOrAnotherUsersFolderInItsPlaceIsRefused) {
    const ScopedEnvironmentVariable tmpdir("TMPDIR", std::nullopt);
    const auto elsewhere = Cache.parent_path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(Cache);
    // A link at cache/tmp is refused even though it points at a folder the user owns. The link is
    // then replaced by a real folder given to another user, which must be refused as well.
    std::filesystem::create_directory_symlink(elsewhere, Cache / "tmp");
    EXPECT_THROW(GetTempDirectory(), EFolderException);
    std::filesystem::remove(Cache / "tmp");
    std::filesystem::create_directory(Cache / "tmp");
    if (!GiveToAnotherUser(Cache / "tmp")) GTEST_SKIP() << NeedsRootToGiveAway;
    EXPECT_THROW(GetTempDirectory(), EFolderException);
}

struct PathCase {
    const char* stored;
    std::string expected;  // "@" stands for the roaming folder
};

// Only the first "@" is replaced, which is why the mixed case below builds its second expansion by
// hand.
std::string WithRoaming(std::string text) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, GetSpecialFolderPath(CSIDL_APPDATA));
    return text;
}

TEST(PathsTest, StoredPathsBecomeFileSystemPaths) {
    // %APPDATA% in any letter case is expanded, backslashes become forward slashes, a misspelled
    // variable stays as written, and empty text stays empty.
    const PathCase cases[] = {
        {"%appdata%\\TessivarSolutions\\EAZelvantoAddin\\Results",
         "@/TessivarSolutions/EAZelvantoAddin/Results"},
        {"%APPDATA%\\Sub", "@/Sub"},
        {"%AppData%/Sub", "@/Sub"},
        {"x%appdata%y%APPDATA%", "x@y" + GetSpecialFolderPath(CSIDL_APPDATA)},
        {"C:\\temp\\SampleApplication.1.properties", "C:/temp/SampleApplication.1.properties"},
        {"/already/posix", "/already/posix"},
        {"%appdat%\\x", "%appdat%/x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredPathToFileSystem(c.stored), WithRoaming(c.expected)) << c.stored;
}

TEST(PathsTest, ExpandAppDataKeepsBackslashesAndOtherText) {
    // Unlike StoredPathToFileSystem, ExpandAppData only substitutes the variable; backslashes and
    // non-ASCII text are left as they were.
    EXPECT_EQ(ExpandAppData("%APPDATA%\\Sub"), GetSpecialFolderPath(CSIDL_APPDATA) + "\\Sub");
    EXPECT_EQ(ExpandAppData("D:\\data\\ünïcode"), "D:\\data\\ünïcode");
}

}  // namespace
}  // namespace zelvanto::platform::win
