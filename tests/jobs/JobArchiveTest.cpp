/*
 * Tests CompressDirectory, which packs each file under a source folder into a new .zip in a target
 * folder and returns its path. Entries are named by their relative path with forward slashes, and
 * the archive gets an eight-character stem. An optional filter sees full paths and leaves out
 * files for which it returns false. A source with no files yields no archive, and a missing target
 * raises EJobArchiveError without creating it.
 */
#include "jobs/JobArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/IsolatedEnvironment.h"
#include "support/ZipReading.h"

namespace zelvanto {
namespace {

namespace fs = std::filesystem;

// Creates parent folders first so nested paths can be written; an empty string gives a zero-byte
// file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class JobArchiveTest : public ::testing::Test {
  protected:
    // Source is created only when WriteFile first writes into it; Target is created in SetUp for
    // each test.
    fs::path Source = testing::IsolatedEnvironment::TempDir() / "source";
    fs::path Target = testing::IsolatedEnvironment::TempDir() / "target";
    void SetUp() override { fs::create_directories(Target); }
};

TEST_F(JobArchiveTest, EntriesAreRelativePathsWithSlashes) {
    WriteFile(Source / "Model.xmi", "<xmi/>");
    WriteFile(Source / "sub" / "deeper" / "Ünïcode.txt", "text");
    WriteFile(Source / "empty.bin", "");

    const fs::path archive = CompressDirectory(Source, Target);

    EXPECT_EQ(archive.parent_path(), Target);
    EXPECT_EQ(archive.extension(), ".zip");
    EXPECT_EQ(archive.stem().string().size(), 8u);
    EXPECT_EQ(testing::ReadZipEntries(archive),
              (std::map<std::string, std::string>{
                  {"Model.xmi", "<xmi/>"}, {"empty.bin", ""}, {"sub/deeper/Ünïcode.txt", "text"}}));
    // nothing but the archive is left in the target folder
    EXPECT_EQ(std::distance(fs::directory_iterator(Target), fs::directory_iterator()), 1);
}

TEST_F(JobArchiveTest, TheFilterSeesFullPathsAndLeavesFilesOut) {
    WriteFile(Source / "keep.txt", "k");
    WriteFile(Source / "drop" / "gone.txt", "g");
    std::vector<fs::path> seen;

    const fs::path archive = CompressDirectory(Source, Target, [&](const fs::path& item) {
        seen.push_back(item);
        // Returning false leaves the file out; the match relies on "/" separators in the full
        // path.
        return item.string().find("/drop/") == std::string::npos;
    });

    EXPECT_THAT(seen,
                ::testing::UnorderedElementsAre(Source / "keep.txt", Source / "drop/gone.txt"));
    EXPECT_EQ(testing::ReadZipEntries(archive),
              (std::map<std::string, std::string>{{"keep.txt", "k"}}));
}

// Folders alone give a returned path that does not exist and leave the target folder empty.
TEST_F(JobArchiveTest, AFolderWithoutFilesGivesNoArchiveFile) {
    fs::create_directories(Source / "only" / "folders");
    const fs::path archive = CompressDirectory(Source, Target);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(fs::is_empty(Target));
}

TEST_F(JobArchiveTest, AMissingTargetFolderRaisesAndLeavesNothing) {
    WriteFile(Source / "a.txt", "a");
    // The target folder is not created, so the missing folder stays absent after the throw.
    EXPECT_THROW(CompressDirectory(Source, Target / "missing"), EJobArchiveError);
    EXPECT_FALSE(fs::exists(Target / "missing"));
}

}  // namespace
}  // namespace zelvanto
