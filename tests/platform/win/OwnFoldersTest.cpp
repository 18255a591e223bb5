// Folders of the user's own: made private, and emptied without ever leaving them.
#include "platform/win/OwnFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::win {
namespace {

namespace fs = std::filesystem;
using zelvanto::testing::GiveToAnotherUser;
using zelvanto::testing::IsolatedEnvironment;
using zelvanto::testing::ModeOf;
using zelvanto::testing::NeedsRootToGiveAway;
using zelvanto::testing::ReadWholeFile;
using zelvanto::testing::WriteWholeFile;

// A fresh folder for one test, removed after it.
class OwnFoldersTest : public ::testing::Test {
  protected:
    OwnFoldersTest()
        : Root(IsolatedEnvironment::Root() / "own-folders" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
        fs::remove_all(Root);
        fs::create_directories(Root);
        // Outside is created after Root is cleared. It lies inside Root, so the destructor removes
        // it too. Outside is declared after Root, so its initializer "Root / outside" sees a built
        // Root.
        fs::create_directories(Outside);
        WriteWholeFile(Outside / "precious", "not the removal's to delete");
    }
    ~OwnFoldersTest() override {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

    // tree/{a/{one,two},b/c/three,four}
    fs::path MakeTree() {
        const fs::path tree = Root / "tree";
        fs::create_directories(tree / "a");
        fs::create_directories(tree / "b" / "c");
        for (const fs::path& file :
             {tree / "a" / "one", tree / "a" / "two", tree / "b" / "c" / "three", tree / "four"})
            WriteWholeFile(file, "x");
        return tree;
    }
    bool OutsideIntact() const { return fs::exists(Outside / "precious"); }

    const fs::path Root;
    const fs::path Outside = Root / "outside";
};

TEST_F(OwnFoldersTest, TreeIsRemovedWithEverythingInIt) {
    const fs::path tree = MakeTree();
    // Removing a tree that is already gone, or one whose parent is missing, is no error.
    RemoveFolderTree(tree);
    EXPECT_FALSE(fs::exists(tree));
    RemoveFolderTree(tree);  // missing: nothing to do
    RemoveFolderTree(Root / "no" / "parent");
}

TEST_F(OwnFoldersTest, KeptEntriesStayWithTheFoldersThatHoldThem) {
    const fs::path tree = MakeTree();
    // The callback returns true for entries to keep. The folders holding the kept file are named
    // too, and "a/two", "four" and all of "b" are removed.
    RemoveFolderTree(tree, [&](const fs::path& path) {
        return path == tree / "a" / "one" || path == tree / "a" || path == tree;
    });
    EXPECT_TRUE(fs::exists(tree / "a" / "one"));
    EXPECT_FALSE(fs::exists(tree / "a" / "two"));
    EXPECT_FALSE(fs::exists(tree / "b"));
    EXPECT_FALSE(fs::exists(tree / "four"));
}

TEST_F(OwnFoldersTest, LinksInsideStayAndWhatTheyPointAtIsNotTouched) {
    const fs::path tree = MakeTree();
    // Links inside the tree stay and their targets are untouched. "b/c" is removed, while "b" is
    // not checked because it still holds the link.
    fs::create_directory_symlink(Outside, tree / "b" / "folder-link");
    fs::create_symlink(Outside / "precious", tree / "file-link");
    RemoveFolderTree(tree);
    EXPECT_TRUE(OutsideIntact());
    EXPECT_TRUE(fs::is_symlink(tree / "b" / "folder-link"));
    EXPECT_TRUE(fs::is_symlink(tree / "file-link"));
    EXPECT_FALSE(fs::exists(tree / "a"));
    EXPECT_FALSE(fs::exists(tree / "b" / "c"));
}

TEST_F(OwnFoldersTest, ATreeThatIsALinkIsLeftAlone) {
    // When the tree path itself is a link, nothing is removed: neither the link nor the folder it
    // points at.
    fs::create_directory_symlink(Outside, Root / "tree");
    RemoveFolderTree(Root / "tree");
    EXPECT_TRUE(fs::is_symlink(Root / "tree"));
    EXPECT_TRUE(OutsideIntact());
}

TEST_F(OwnFoldersTest, AFolderSwappedForALinkDuringTheRemovalDoesNotRedirectIt) {
    const fs::path tree = MakeTree();
    bool swapped = false;
    // While the removal is inside "a", "a" is renamed away and a link to the outside folder
    // takes its name, as another process could do between two steps.
    RemoveFolderTree(tree, [&](const fs::path& path) {
        // The callback also serves as a hook here: on the first entry seen inside "a" it swaps "a"
        // for a link, and it keeps nothing. The removal must go on in the folder it already
        // opened, now "a-moved", leaving it empty, and must not follow the new link, so the
        // outside files survive.
        if (!swapped && path.parent_path() == tree / "a") {
            fs::rename(tree / "a", tree / "a-moved");
            fs::create_directory_symlink(Outside, tree / "a");
            WriteWholeFile(Outside / "one", "x");
            WriteWholeFile(Outside / "two", "x");
            swapped = true;
        }
        return false;
    });
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(OutsideIntact());
    EXPECT_TRUE(fs::exists(Outside / "one"));
    EXPECT_TRUE(fs::exists(Outside / "two"));
    EXPECT_TRUE(fs::is_symlink(tree / "a"));
    EXPECT_TRUE(fs::is_empty(tree / "a-moved"));
}

TEST_F(OwnFoldersTest, WhatBelongsToAnotherUserStays) {
    const fs::path tree = MakeTree();
    fs::create_directories(tree / "theirs" / "deep");
    WriteWholeFile(tree / "theirs" / "deep" / "data", "theirs");
    WriteWholeFile(tree / "their-file", "theirs");
    if (!GiveToAnotherUser(tree / "theirs") || !GiveToAnotherUser(tree / "their-file"))
        GTEST_SKIP() << NeedsRootToGiveAway;
    RemoveFolderTree(tree);
    // Another user's files, and everything inside another user's folder, stay, while the user's
    // own entries around them are removed.
    EXPECT_EQ(ReadWholeFile(tree / "theirs" / "deep" / "data"), "theirs");
    EXPECT_EQ(ReadWholeFile(tree / "their-file"), "theirs");
    EXPECT_FALSE(fs::exists(tree / "a"));
    EXPECT_FALSE(fs::exists(tree / "b"));
}

TEST_F(OwnFoldersTest, ATreeOfAnotherUserIsLeftWhole) {
    const fs::path tree = MakeTree();
    // A tree owned by another user is not emptied at all.
    if (!GiveToAnotherUser(tree)) GTEST_SKIP() << NeedsRootToGiveAway;
    RemoveFolderTree(tree);
    EXPECT_TRUE(fs::exists(tree / "a" / "one"));
    EXPECT_TRUE(fs::exists(tree / "four"));
}

TEST_F(OwnFoldersTest, SubFolderRemovalKeepsTheFilesAndLinksDirectlyInTheFolder) {
    const fs::path tree = MakeTree();
    fs::create_directory_symlink(Outside, tree / "link");
    // OpenOwnFolder returns the handle that RemoveSubFolders works through. Only sub-folders go;
    // files and links directly in the folder stay, and the link's target is untouched.
    RemoveSubFolders(OpenOwnFolder(tree));
    EXPECT_EQ(ReadWholeFile(tree / "four"), "x");
    EXPECT_TRUE(fs::is_symlink(tree / "link"));
    EXPECT_TRUE(OutsideIntact());
    EXPECT_FALSE(fs::exists(tree / "a"));
    EXPECT_FALSE(fs::exists(tree / "b"));
}

TEST_F(OwnFoldersTest, OwnFolderIsMadeOrNarrowedToTheUserAlone) {
    // A missing folder is created at mode 0700, and the handle has a non-negative descriptor and
    // the path as given.
    const TFolderHandle made = OpenOwnFolder(Root / "made");
    EXPECT_GE(made.Descriptor(), 0);
    EXPECT_EQ(made.Path(), Root / "made");
    EXPECT_EQ(ModeOf(Root / "made"), 0700u);
    fs::create_directory(Root / "open");
    fs::permissions(Root / "open", fs::perms::all);
    // A trailing separator is accepted, and the existing world-open folder is narrowed to 0700.
    OpenOwnFolder(Root / "open" / "");
    EXPECT_EQ(ModeOf(Root / "open"), 0700u);
}

TEST_F(OwnFoldersTest, OwnFolderRefusesALinkAFileAndAnotherUsersFolder) {
    fs::create_directory_symlink(Outside, Root / "link");
    WriteWholeFile(Root / "file", "x");
    // A link, a regular file, a path whose parent is missing and a folder owned by another user
    // are all refused. Unlike MakePrivateFolder, OpenOwnFolder does not create missing parents.
    EXPECT_THROW(OpenOwnFolder(Root / "link"), EFolderException);
    EXPECT_THROW(OpenOwnFolder(Root / "file"), EFolderException);
    EXPECT_THROW(OpenOwnFolder(Root / "no" / "parent"), EFolderException);
    fs::create_directory(Root / "theirs");
    if (!GiveToAnotherUser(Root / "theirs")) GTEST_SKIP() << NeedsRootToGiveAway;
    EXPECT_THROW(OpenOwnFolder(Root / "theirs"), EFolderException);
}

TEST_F(OwnFoldersTest, PrivateFolderIsMadeWithItsParentsAndAnExistingOneNarrowed) {
    // MakePrivateFolder creates missing parents, each at 0700, and returns true. It narrows an
    // existing wider folder, and it throws for a path below a regular file.
    EXPECT_TRUE(MakePrivateFolder(Root / "x" / "y"));
    EXPECT_EQ(ModeOf(Root / "x"), 0700u);
    EXPECT_EQ(ModeOf(Root / "x" / "y"), 0700u);
    fs::create_directory(Root / "wide");
    fs::permissions(Root / "wide", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    EXPECT_TRUE(MakePrivateFolder(Root / "wide"));
    EXPECT_EQ(ModeOf(Root / "wide"), 0700u);
    WriteWholeFile(Root / "file", "x");
    EXPECT_THROW(MakePrivateFolder(Root / "file" / "below"), EFolderException);
}

TEST_F(OwnFoldersTest, PrivateFolderOfAnotherUserKeepsItsMode) {
    fs::create_directory(Root / "theirs");
    fs::permissions(Root / "theirs", fs::perms::all);
    if (!GiveToAnotherUser(Root / "theirs")) GTEST_SKIP() << NeedsRootToGiveAway;
    // For another user's folder it returns false instead of throwing, and the folder keeps mode
    // 0777.
    EXPECT_FALSE(MakePrivateFolder(Root / "theirs"));
    EXPECT_EQ(ModeOf(Root / "theirs"), 0777u);
}

}  // namespace
}  // namespace zelvanto::platform::win
