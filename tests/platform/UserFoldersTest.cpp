#include "platform/UserFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform {
namespace {

namespace fs = std::filesystem;
using testing::AnotherUser;
using testing::IsolatedEnvironment;

constexpr uid_t User = 1000;
constexpr uid_t OtherUser = 4321;
constexpr gid_t UsersGroup = 1000;
constexpr gid_t SharedGroup = 100;
constexpr uid_t Overflow = 65534;
constexpr gid_t OverflowGroup = 65534;

constexpr const char* UserName = "alice";

// What the look-ups answer of the user's account "alice" (User, primary group UsersGroup), of
// that group and of the accounts listed beside the user's, and in which user namespace.
struct Directory {
    const char* groupName;  // nullptr: the group's look-up fails
    std::vector<std::string> members;
    std::vector<gid_t> othersPrimaryGroups;  // one account for each
    bool listBreaksOff;                      // the list cannot be read to its end
    const char* uidMap = InitialIdMap;
    const char* gidMap = InitialIdMap;
};

// The user's group of their own, as useradd makes it.
const Directory Private{UserName, {}, {}, false};
// The same group with another member in it.
const Directory Shared{UserName, {UserName, "bob"}, {}, false};
// The user's group of their own as a rootless container shows it: its ids from 1 on are
// subordinate ids outside, the user's among them.
constexpr const char* ContainerMap =
    "         0       1000          1\n         1     100000      65536\n";
// A namespace that maps only the user's own ids, as they are (as bubblewrap does).
constexpr const char* OnlyTheUsersIds = "      1000       1000          1\n";

TAccountLookups LookupsOf(const Directory& directory) {
    const TAccount user{UserName, User, UsersGroup, "/home/alice"};
    TAccountLookups lookups;
    lookups.Account = [user](uid_t id) { return id == User ? std::optional(user) : std::nullopt; };
    lookups.Group = [&directory](gid_t id) -> std::optional<TGroup> {
        if (id != UsersGroup || !directory.groupName) return std::nullopt;
        return TGroup{directory.groupName, directory.members};
    };
    lookups.EachAccount = [&directory, user](const auto& visit) {
        if (!visit(user)) return true;
        uid_t other = OtherUser;
        for (const gid_t group : directory.othersPrimaryGroups)
            if (!visit(TAccount{"other", other++, group, "/"})) return true;
        return !directory.listBreaksOff;
    };
    lookups.UserIdMap = directory.uidMap;
    lookups.GroupIdMap = directory.gidMap;
    return lookups;
}

// The rules a check works by: the user's private group as the look-ups tell it, and whether the
// process runs in a namespace where root's folders show as the overflow user's.
TOwnershipRules Rules(const Directory& directory, bool inNamespace) {
    TOwnershipRules rules;
    rules.User = User;
    rules.PrivateGroup = PrivateGroupOf(User, LookupsOf(directory));
    if (inNamespace) rules.RootStandIn = Overflow;
    return rules;
}

constexpr TEntryFacts Entry(uid_t owner, gid_t group, mode_t mode) {
    return TEntryFacts{owner, group, mode};
}

struct ReasonCase {
    const char* name;
    Directory directory;
    bool inNamespace;
    TEntryFacts entry;
    TEntryPlace place;
    const char* reason;  // empty: nobody else could have put or changed it
};

void PrintTo(const ReasonCase& value, std::ostream* out) {
    *out << value.name;
}

constexpr const char* Foreign = "it belongs to another user";
constexpr const char* Writable = "other users may write to it";

class ForeignReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ForeignReasonTest, JudgesTheOwnerGroupAndMode) {
    const ReasonCase& c = GetParam();
    EXPECT_EQ(ForeignReason(Rules(c.directory, c.inNamespace), c.entry, c.place), c.reason);
}

using P = TEntryPlace;

INSTANTIATE_TEST_SUITE_P(
    Facts, ForeignReasonTest,
    ::testing::Values(
        // The user's private group may write: harmless, for the own folder and above it.
        ReasonCase{"OwnFolderOfThePrivateGroup", Private, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, ""},
        ReasonCase{"FolderAboveOfThePrivateGroup", Private, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Above, ""},
        ReasonCase{"RootsFolderOfThePrivateGroup", Private, false,
                   Entry(0, UsersGroup, S_IFDIR | 0775), P::Above, ""},
        ReasonCase{"FileOfThePrivateGroup", Private, false, Entry(User, UsersGroup, S_IFREG | 0664),
                   P::Own, ""},
        // The same group with another member in it, or another group: others may write.
        ReasonCase{"OwnFolderOfTheUsersSharedGroup", Shared, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"OwnFolderOfAnotherGroup", Private, false,
                   Entry(User, SharedGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"PrivateGroupButEveryoneMayWrite", Private, false,
                   Entry(User, UsersGroup, S_IFDIR | 0777), P::Own, Writable},
        // The user's primary group is theirs alone only where it bears the user's name, lists
        // nobody else and is no other listed account's primary group; where a look-up fails or
        // the accounts' list breaks off, others may be in it.
        ReasonCase{"GroupNamedOtherwiseThanTheUser", Directory{"users", {}, {}, false}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"GroupListingOnlyTheUser", Directory{UserName, {UserName}, {}, false}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, ""},
        ReasonCase{"GroupThatIsAnotherAccountsPrimary",
                   Directory{UserName, {}, {UsersGroup}, false}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"OtherAccountsOfOtherGroups", Directory{UserName, {}, {SharedGroup}, false},
                   false, Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, ""},
        ReasonCase{"AccountsListBreaksOff", Directory{UserName, {}, {SharedGroup}, true}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"GroupLookUpFails", Directory{nullptr, {}, {}, false}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        // Where a namespace shows the user's ids under other numbers, the names are its own.
        ReasonCase{"PrivateGroupInANamespaceThatRenumbersTheIds",
                   Directory{UserName, {}, {}, false, ContainerMap, ContainerMap}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"PrivateGroupInANamespaceThatRenumbersTheGroup",
                   Directory{UserName, {}, {}, false, OnlyTheUsersIds, ContainerMap}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, Writable},
        ReasonCase{"PrivateGroupInANamespaceThatMapsTheIdsAsTheyAre",
                   Directory{UserName, {}, {}, false, OnlyTheUsersIds, OnlyTheUsersIds}, false,
                   Entry(User, UsersGroup, S_IFDIR | 0775), P::Own, ""},
        ReasonCase{"OwnFolderOfTheUser", Shared, false, Entry(User, UsersGroup, S_IFDIR | 0755),
                   P::Own, ""},
        // Root's folders above; root's own is never the user's own folder.
        ReasonCase{"RootsFolderAbove", Shared, false, Entry(0, 0, S_IFDIR | 0755), P::Above, ""},
        ReasonCase{"RootsStickyFolderAbove", Shared, false, Entry(0, 0, S_IFDIR | 01777), P::Above,
                   ""},
        ReasonCase{"RootsOwnFolder", Shared, false, Entry(0, 0, S_IFDIR | 0755), P::Own, Foreign},
        ReasonCase{"AnotherUsersStickyFolderAbove", Shared, false,
                   Entry(OtherUser, 0, S_IFDIR | 01777), P::Above, Foreign},
        // In a namespace that leaves root's ids out, the overflow user stands for root.
        ReasonCase{"OverflowFolderAboveInANamespace", Shared, true,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 0755), P::Above, ""},
        ReasonCase{"OverflowStickyFolderAboveInANamespace", Shared, true,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 01777), P::Above, ""},
        ReasonCase{"OverflowFolderOthersMayWriteInANamespace", Shared, true,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 0777), P::Above, Writable},
        ReasonCase{"OverflowFolderItsGroupMayWriteInANamespace", Private, true,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 0775), P::Above, Writable},
        ReasonCase{"OverflowOwnFolderInANamespace", Shared, true,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 0700), P::Own, Foreign},
        ReasonCase{"OverflowFolderAboveOutsideANamespace", Shared, false,
                   Entry(Overflow, OverflowGroup, S_IFDIR | 0755), P::Above, Foreign},
        // A link: only its owner counts (its mode is always 0777).
        ReasonCase{"LinkOfTheUser", Shared, false, Entry(User, UsersGroup, S_IFLNK | 0777), P::Link,
                   ""},
        ReasonCase{"LinkOfRoot", Shared, false, Entry(0, 0, S_IFLNK | 0777), P::Link, ""},
        ReasonCase{"OverflowLinkInANamespace", Shared, true,
                   Entry(Overflow, OverflowGroup, S_IFLNK | 0777), P::Link, ""},
        ReasonCase{"LinkOfAnotherUser", Private, true, Entry(OtherUser, 0, S_IFLNK | 0777), P::Link,
                   Foreign}),
    [](const auto& info) { return std::string(info.param.name); });

// Which user namespace maps make the overflow user stand for root.
struct MapCase {
    const char* name;
    const char* uidMap;
    bool standsIn;
};

void PrintTo(const MapCase& value, std::ostream* out) {
    *out << value.name;
}

class RootStandInTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(RootStandInTest, OnlyWhereRootsIdsAndTheOverflowUserAreUnmapped) {
    const std::optional<uid_t> standIn = RootStandInOf(GetParam().uidMap, Overflow);
    EXPECT_EQ(standIn, GetParam().standsIn ? std::optional<uid_t>(Overflow) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, RootStandInTest,
    ::testing::Values(
        MapCase{"InitialNamespace", "         0          0 4294967295\n", false},
        MapCase{"OnlyTheUser", "      1000       1000          1\n", true},
        MapCase{"TheUserAsRootInside", "         0       1000          1\n", true},
        MapCase{"SubordinateIdsThatCoverTheOverflowUser",
                "         0       1000          1\n         1     100000      65536\n", false},
        MapCase{"RootMappedBesideTheUser", "0 0 1\n1000 1000 1\n", false},
        MapCase{"NoMapWritten", "", false}, MapCase{"Unreadable", "not a map", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk through real folders judges them by the rules it is given.
class OwnFileWalkTest : public ::testing::Test {
  protected:
    OwnFileWalkTest() {
        fs::create_directories(Own);
        fs::permissions(Above, fs::perms::owner_all);
        fs::permissions(Own, fs::perms::owner_all);
        testing::WriteWholeFile(File, "hive");
    }
    TOwnershipRules ThisUser() const {
        TOwnershipRules rules;
        rules.User = geteuid();
        return rules;
    }

    const fs::path Above = IsolatedEnvironment::Root() / "above";
    const testing::ScopedRemoval Removal{Above};  // what an earlier test left goes
    const fs::path Own = Above / "own";
    const fs::path File = Own / "hive.reg";
};

TEST_F(OwnFileWalkTest, AFolderOfThePrivateGroupIsUsedAnotherGroupsIsNot) {
    fs::permissions(Above, fs::perms::group_write, fs::perm_options::add);
    fs::permissions(Own, fs::perms::group_write, fs::perm_options::add);
    struct stat info {};
    ASSERT_EQ(stat(Own.c_str(), &info), 0);
    TOwnershipRules rules = ThisUser();
    rules.PrivateGroup = info.st_gid;
    const TOwnFileOpening used = OpenOwnFile(File, TMissingFolder::Missing, rules);
    EXPECT_EQ(used.Outcome, TOwnFileOpening::TOutcome::Opened) << used.Reason;
    EXPECT_TRUE(used.Folder.IsOpen());
    EXPECT_EQ(used.FolderPath, fs::canonical(Own));

    rules.PrivateGroup = info.st_gid + 1;
    const TOwnFileOpening refused = OpenOwnFile(File, TMissingFolder::Missing, rules);
    EXPECT_EQ(refused.Outcome, TOwnFileOpening::TOutcome::Refused);
    EXPECT_EQ(refused.Entry, TOwnFileOpening::TEntry::FolderAbove);
    EXPECT_EQ(refused.Path, fs::canonical(Above));
    EXPECT_EQ(refused.Reason, Writable);
}

TEST_F(OwnFileWalkTest, AFolderAboveOfTheUserThatStandsForRootIsUsed) {
    if (!testing::GiveToAnotherUser(Above)) GTEST_SKIP() << testing::NeedsRootToGiveAway;
    TOwnershipRules rules = ThisUser();
    const TOwnFileOpening refused = OpenOwnFile(File, TMissingFolder::Missing, rules);
    EXPECT_EQ(refused.Outcome, TOwnFileOpening::TOutcome::Refused);
    EXPECT_EQ(refused.Reason, Foreign);
    rules.RootStandIn = AnotherUser;
    const TOwnFileOpening used = OpenOwnFile(File, TMissingFolder::Missing, rules);
    EXPECT_EQ(used.Outcome, TOwnFileOpening::TOutcome::Opened) << used.Reason;
}

TEST_F(OwnFileWalkTest, MissingFoldersAreMadeOnlyWhenAskedAndOnlyInCheckedOnes) {
    const fs::path deeper = Own / "a" / "b" / "hive.reg";
    EXPECT_EQ(OpenOwnFile(deeper, TMissingFolder::Missing, ThisUser()).Outcome,
              TOwnFileOpening::TOutcome::Missing);
    EXPECT_FALSE(fs::exists(Own / "a"));
    const TOwnFileOpening made = OpenOwnFile(deeper, TMissingFolder::Made, ThisUser());
    EXPECT_EQ(made.Outcome, TOwnFileOpening::TOutcome::Missing);  // the file itself
    EXPECT_TRUE(made.Folder.IsOpen());
    EXPECT_EQ(testing::ModeOf(Own / "a" / "b") & 0022, 0u);

    fs::permissions(Own, fs::perms::all);
    const fs::path below = Own / "c" / "hive.reg";
    EXPECT_EQ(OpenOwnFile(below, TMissingFolder::Made, ThisUser()).Outcome,
              TOwnFileOpening::TOutcome::Refused);
    EXPECT_FALSE(fs::exists(Own / "c"));
}

// A file where a folder of the path should be, named as it is or through a link: the file
// sought is missing there, and where missing folders are to be made the walk fails at it,
// leaving it as it is.
TEST_F(OwnFileWalkTest, AFileWhereAFolderShouldBeEndsTheWalkThere) {
    const fs::path blocker = Own / "blocker";
    testing::WriteWholeFile(blocker, "no folder");
    fs::create_symlink("blocker", Own / "link");
    const fs::path reached = fs::canonical(Own) / "blocker";
    for (const fs::path& step : {blocker, Own / "link"}) {
        const fs::path file = step / "deeper" / "hive.reg";
        const TOwnFileOpening missing = OpenOwnFile(file, TMissingFolder::Missing, ThisUser());
        EXPECT_EQ(missing.Outcome, TOwnFileOpening::TOutcome::Missing) << step;
        EXPECT_EQ(missing.Path, reached);
        const TOwnFileOpening made = OpenOwnFile(file, TMissingFolder::Made, ThisUser());
        EXPECT_EQ(made.Outcome, TOwnFileOpening::TOutcome::Failed) << step;
        EXPECT_EQ(made.Entry, TOwnFileOpening::TEntry::FolderAbove);
        EXPECT_EQ(made.Path, reached);
        EXPECT_EQ(made.Reason, std::strerror(ENOTDIR));
    }
    EXPECT_EQ(testing::ReadWholeFile(blocker), "no folder");
}

}  // namespace
}  // namespace zelvanto::platform
