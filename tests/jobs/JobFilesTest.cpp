/*
 * Tests the job file helpers and the path registry. SanitizeFileName and PropertiesFileContent are
 * checked as pure functions over tables of cases, and DecodeTextFile over byte strings in several
 * encodings. WritePropertiesFile is checked by reading back the files it writes into the isolated
 * temporary directory. JobTempFolder is checked by the permission bits and the kind of entry it
 * finds or makes there. The registry tests keep TJobPathLease objects alive in scopes and
 * containers, then ask the singleton TJobPathRegistry and MayRemoveJobPath which paths count as in
 * use while the leases live and after they end.
 */
#include "jobs/JobFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "jobs/JobPathRegistry.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

namespace fs = std::filesystem;

using zelvanto::testing::ReadWholeFile;

// Writes the bytes in binary mode, so no line ending is translated. The temporary stream closes
// the file at the end of the statement, before any caller reads it back.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One row of the sanitizing table: the name as given and the name expected back.
struct SanitizeCase {
    std::string Unsafe;
    std::string Safe;
};

class SanitizeFileNameTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFileNameTest, ReplacesWhatWindowsForbids) {
    EXPECT_EQ(SanitizeFileName(GetParam().Unsafe), GetParam().Safe);
}

// In the third case the explicit length 10 takes in the literal's terminating zero byte, so the
// tab, the last visible byte and that zero each become '-' in "tab-here--". The later cases expect
// blanks and points, letters outside ASCII and the empty name to come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeFileNameTest,
    ::testing::Values(SanitizeCase{"Orders: Sales/2024", "Orders- Sales-2024"},
                      SanitizeCase{"a\\b|c?d*e<f>g\"h", "a-b-c-d-e-f-g-h"},
                      SanitizeCase{std::string("tab\there\x01", 10), "tab-here--"},
                      SanitizeCase{" blanks . and points. ", " blanks . and points. "},
                      SanitizeCase{"Gemeente Súdwest-Fryslân", "Gemeente Súdwest-Fryslân"},
                      SanitizeCase{"", ""}));

// One row of the properties table: the application name and the exact text expected for it when
// the default content is empty.
struct PropertiesCase {
    std::string Name;
    std::string Lines;
};

class PropertiesFileContentTest : public ::testing::TestWithParam<PropertiesCase> {};

TEST_P(PropertiesFileContentTest, LinesFollowTheNamesParts) {
    EXPECT_EQ(PropertiesFileContent("", GetParam().Name), GetParam().Lines);
}

// The expected lines split the name at ':' and trim each part. "Orders: Sales/2024" gives owner
// "Orders" and project "Sales/2024". An empty part gives no line, so "Sales::X" has an owner only
// and " : Project " a project only. A third part is dropped, as in "A:B:C", and ":" yields only
// the application line, which keeps the name untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Names, PropertiesFileContentTest,
    ::testing::Values(
        PropertiesCase{"Orders: Sales/2024",
                       "\r\napplication = Orders: Sales/2024\r\nowner = Orders\r\nproject = "
                       "Sales/2024"},
        PropertiesCase{"Sales", "\r\napplication = Sales"},
        PropertiesCase{"Sales::X", "\r\napplication = Sales::X\r\nowner = Sales"},
        PropertiesCase{" : Project ", "\r\napplication =  : Project \r\nproject = Project"},
        PropertiesCase{"A:B:C", "\r\napplication = A:B:C\r\nowner = A\r\nproject = B"},
        PropertiesCase{":", "\r\napplication = :"}));

// A non-empty default is followed by exactly one "\r\n" before the application line; with empty
// default content that break opens the text instead.
TEST(PropertiesFileContent, DefaultContentComesFirstWithoutExtraBreak) {
    EXPECT_EQ(PropertiesFileContent("key = value", "P"), "key = value\r\napplication = P");
}

// One decoding row: the case's name, which also names the instantiated test, the file's bytes and
// the text expected.
struct DecodeCase {
    const char* Name;
    std::string Bytes;
    std::string Text;
};

// Prints only the case's name, so a failing case is reported by name and not by its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.Name;
}

class DecodeTextFileTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextFileTest, ReadsByByteOrderMarkElseAsUtf8WhenItIsElseAsWindows1252) {
    EXPECT_EQ(DecodeTextFile(GetParam().Bytes), GetParam().Text);
}

// The UTF-16 cases give their length 8 explicitly because their bytes hold zeros, which would
// otherwise end the literal at the first of them.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTextFileTest,
    ::testing::Values(
        DecodeCase{"Utf8Mark", "\xEF\xBB\xBFk = \xC3\xA9", "k = é"},
        DecodeCase{"Utf16LittleEndian", std::string("\xFF\xFEk\0=\0\xE9\0", 8), "k=é"},
        DecodeCase{"Utf16BigEndian", std::string("\xFE\xFF\0k\0=\0\xE9", 8), "k=é"},
        // what editors here write: UTF-8 without a mark
        DecodeCase{"Utf8WithoutMark", "k = Caf\xC3\xA9\r\nn = \xC3\x89\xC3\xA9n",
                   "k = Café\r\nn = Één"},
        DecodeCase{"Windows1252", "k = Caf\xE9 \x80", "k = Café €"},
        // one byte that UTF-8 cannot hold makes the whole file Windows-1252
        DecodeCase{"MixedIsWindows1252", "a = \xC3\xA9\r\nb = \xE9", "a = Ã©\r\nb = é"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A retry starts from the job's own generated file: its text comes through any number of
// generations unchanged, followed by the lines of each generation.
TEST(WritePropertiesFile, TheJobsOwnFileRoundTripsThroughRetries) {
    const fs::path defaults = testing::IsolatedEnvironment::TempDir() / "defaults.properties";
    const std::string original = "omschrijving = Café\r\nnaam = Één";
    WriteFile(defaults, original);

    std::string expected = original;
    fs::path previous = defaults;
    // Each generation reads the file the one before it wrote and writes a new one, and the
    // expected text is folded the same way. After four generations it holds the original followed
    // by four sets of application, owner and project lines.
    for (int generation = 1; generation <= 4; ++generation) {
        const fs::path written = WritePropertiesFile(previous.string(), "Één: Café");
        expected = PropertiesFileContent(expected, "Één: Café");
        EXPECT_EQ(ReadWholeFile(written), expected) << "generation " << generation;
        previous = written;
    }
    EXPECT_THAT(expected, ::testing::StartsWith(original + "\r\napplication = Één: Café\r\n"
                                                           "owner = Één\r\nproject = Café\r\n"));
    // Had any generation read its UTF-8 input as Windows-1252, each "é" would have turned into
    // "Ã©", as the MixedIsWindows1252 decoding case shows.
    EXPECT_THAT(expected, ::testing::Not(::testing::HasSubstr("Ã")));
}

TEST(WritePropertiesFile, WritesUtf8InTheTemporaryDirectoryStartingFromTheDefaultFile) {
    const fs::path defaults = testing::IsolatedEnvironment::TempDir() / "defaults.properties";
    // The default file starts with the same two bytes as the Utf16LittleEndian decoding case, and
    // the length 6 keeps its zero bytes. The written file must hold that text as "a=é" before the
    // generated lines.
    WriteFile(defaults, "\xFF\xFE" + std::string("a\0=\0\xE9\0", 6));

    const fs::path written = WritePropertiesFile(defaults.string(), "Pakket: Één");

    // The file goes straight into the temporary directory, not into a subfolder of it.
    EXPECT_EQ(written.parent_path(), testing::IsolatedEnvironment::TempDir());
    EXPECT_EQ(ReadWholeFile(written),
              "a=é\r\napplication = Pakket: Één\r\nowner = Pakket\r\nproject = Één");
}

TEST(WritePropertiesFile, WithoutDefaultFileBeginsWithTheLineBreak) {
    // An empty path and a path to a missing file both start from empty default content.
    const fs::path first = WritePropertiesFile("", "P");
    const fs::path missing = WritePropertiesFile("/no/such/file.properties", "P");
    EXPECT_EQ(ReadWholeFile(first), "\r\napplication = P");
    EXPECT_EQ(ReadWholeFile(missing), "\r\napplication = P");
    // Each call writes its own file, even for the same application name.
    EXPECT_NE(first, missing);
}

// Reads the permission bits of the path itself, since lstat does not follow a link. A failed call
// leaves the zero-initialized mode, so 0 comes back.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Each test starts without the job folder and leaves none.
class JobTempFolderTest : public ::testing::Test {
    // "elsewhere" is the target of the link that ALinkPlacedByAnotherIsRefused plants, so it is
    // removed along with the job folder.
    testing::ScopedRemoval FFolder{testing::IsolatedEnvironment::TempDir() / "EAZelvanto"};
    testing::ScopedRemoval FElsewhere{testing::IsolatedEnvironment::TempDir() / "elsewhere"};
};

TEST_F(JobTempFolderTest, IsMadeForTheUserOnly) {
    const fs::path folder = JobTempFolder();
    EXPECT_EQ(folder, testing::IsolatedEnvironment::TempDir() / "EAZelvanto");
    // 0700 is read, write and search for the owner and nothing for group or others.
    EXPECT_EQ(ModeOf(folder), 0700u);
    // A second call finds the folder it made and returns the same path.
    EXPECT_EQ(JobTempFolder(), folder);
}

TEST_F(JobTempFolderTest, AnOpenExistingFolderIsClosedToOthers) {
    const fs::path folder = testing::IsolatedEnvironment::TempDir() / "EAZelvanto";
    fs::create_directory(folder);
    // chmod is needed because create_directory applies the process's umask and may not give 0777.
    chmod(folder.c_str(), 0777);
    // Only the side effect is checked: the existing folder's mode is narrowed to 0700.
    JobTempFolder();
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(JobTempFolderTest, ALinkPlacedByAnotherIsRefused) {
    const fs::path elsewhere = testing::IsolatedEnvironment::TempDir() / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, testing::IsolatedEnvironment::TempDir() / "EAZelvanto");
    // A symbolic link in the folder's place makes JobTempFolder throw, even when the link leads to
    // a real directory.
    EXPECT_THROW(JobTempFolder(), EJobFileError);
}

TEST_F(JobTempFolderTest, AFileInItsPlaceIsRefused) {
    WriteFile(testing::IsolatedEnvironment::TempDir() / "EAZelvanto", "x");
    EXPECT_THROW(JobTempFolder(), EJobFileError);
}

TEST(JobPathRegistry, KnowsLeasedPathsTheirContentAndTheirFolders) {
    const fs::path root = testing::IsolatedEnvironment::TempDir() / "EAZelvanto";
    TJobPathRegistry& registry = TJobPathRegistry::Instance();
    {
        // Each lease registers its path for as long as it lives; the end of the block destroys
        // both leases and so unregisters them.
        TJobPathLease exportFolder(root / "abcd1234");
        TJobPathLease archive(root / "efgh5678.zip");
        EXPECT_TRUE(registry.IsInUse(root / "abcd1234"));
        EXPECT_TRUE(registry.IsInUse(root / "abcd1234" / "Model.xmi"));
        EXPECT_TRUE(registry.IsInUse(root / "efgh5678.zip"));
        EXPECT_TRUE(registry.IsInUse(root));  // removing the folder would remove them
        // A name that only extends a leased name as a string is not in use: "abcd12345" is a
        // sibling of "abcd1234", not inside it.
        EXPECT_FALSE(registry.IsInUse(root / "abcd12345"));
        EXPECT_FALSE(registry.IsInUse(root / "other.zip"));
        // MayRemoveJobPath is false for the leased folder even when written with a trailing
        // separator, and true for an archive no lease names.
        EXPECT_FALSE(MayRemoveJobPath(root / "abcd1234/"));
        EXPECT_TRUE(MayRemoveJobPath(root / "other.zip"));
    }
    // With both leases gone, not even their parent folder counts as in use.
    EXPECT_FALSE(registry.IsInUse(root));
}

TEST(JobPathRegistry, ALeaseMovedKeepsOneRegistration) {
    const fs::path path = testing::IsolatedEnvironment::TempDir() / "x.zip";
    std::vector<TJobPathLease> leases;
    leases.emplace_back(path);
    leases.reserve(16);  // moves the lease
    // The reallocation destroyed the moved-from element, yet the path is still in use, so that
    // destruction did not remove the registration.
    EXPECT_TRUE(TJobPathRegistry::Instance().IsInUse(path));
    leases.clear();
    // Clearing destroys the one live lease and the path is free, so the move left no second
    // registration behind.
    EXPECT_FALSE(TJobPathRegistry::Instance().IsInUse(path));
}

}  // namespace
}  // namespace zelvanto
