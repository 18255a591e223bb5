/*
 * Checks TZipper end to end. The caller points it at a base folder, AddFiles walks that folder,
 * and Save writes the archive, which is then read back through libzip and tested with the unzip
 * command. The fixture creates source and target folders under the isolated test root, and Zip
 * runs the usual call order: base folder, optional settings, AddFiles, Save. The tests cover
 * content across thread counts and compression levels, filtering through the confirm handler, the
 * cancel and progress callbacks, and failures. A failed Save must leave no new archive or
 * temporary file and must keep an existing archive unchanged.
 */
#include "platform/zip/Zipper.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/ZipReading.h"

namespace zelvanto::platform::zip {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, so a nested relative name can be written in one call.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

using zelvanto::testing::ReadWholeFile;

// Seeded, so each run yields the same bytes; random bytes barely shrink under deflate, unlike
// TextLike output.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Repeats XML-like lines until the size is reached, then cuts the last line short, so the result
// compresses well.
std::string TextLike(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "<element xmi:id=\"EAID_" + std::to_string(line * 7919 % 100003) +
                "\" name=\"Class " + std::to_string(line) + "\"/>\n";
    text.resize(size);
    return text;
}

bool UnzipTestPasses(const fs::path& archivePath) {
    // The path is single-quoted so spaces survive the shell, and all output is discarded; only a
    // zero exit status counts as a pass.
    const std::string command = "unzip -t -qq '" + archivePath.string() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Lists only the names directly in the folder, which shows whether any stray or temporary file was
// left.
std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

class ZipperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders sit under the isolated root and are created before each test.
        source = testing::IsolatedEnvironment::Root() / "source";
        target = testing::IsolatedEnvironment::Root() / "target";
        fs::create_directories(source);
        fs::create_directories(target);
    }

    // Zips `source` into target/out.zip with the given settings.
    fs::path Zip(const std::function<void(TZipper&)>& configure = {}) {
        // The archive name is always the same, so tests can look for it or for leftovers in the
        // target folder.
        const fs::path archive = target / "out.zip";
        TZipper zipper(archive);
        zipper.SetBaseDirectory(source);
        // Settings go on after the base folder and before AddFiles, the call that collects the
        // items.
        if (configure) configure(zipper);
        zipper.AddFiles();
        zipper.Save();
        return archive;
    }

    // A tree with nested folders, empty and non-ASCII names, and a large file.
    std::map<std::string, std::string> MakeTree() {
        // The map is also the expected archive content, keyed by relative name with forward
        // slashes. It includes non-ASCII and space-containing paths, empty files, and a large
        // entry of 3 MiB random plus 6 MiB text.
        std::map<std::string, std::string> files = {
            {"model.xmi", TextLike(300000)},
            {"empty.txt", ""},
            {"docs/readme.txt", "hello\n"},
            {"docs/deeper/still/deeper/leaf.bin", RandomBytes(5000, 1)},
            {"docs/empty/zero.dat", ""},
            {"Übersicht/Straße ✓.txt", "ünïcödé"},
            {"模型/图表.xml", TextLike(20000)},
            {"with space/a b.txt", "spaces"},
            {"large/big.bin", RandomBytes(3 * 1024 * 1024, 2) + TextLike(6 * 1024 * 1024)},
        };
        for (const auto& [name, content] : files) WriteFile(source / name, content);
        // This folder holds no file, so the equal maps show it adds no entry of its own.
        fs::create_directories(source / "only-folders" / "nothing");
        return files;
    }

    fs::path source;
    fs::path target;
};

TEST_F(ZipperTest, ArchiveHoldsEveryFileUnderItsRelativeNameWithItsContent) {
    const auto files = MakeTree();
    const auto archive = Zip();
    EXPECT_EQ(testing::ReadZipEntries(archive), files);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

class ThreadCounts : public ZipperTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(ThreadCounts, GiveTheSameContent) {
    const auto files = MakeTree();
    // Every thread count must give exactly the same entries, including 32 threads for fewer files
    // than that.
    const auto archive = Zip([](TZipper& zipper) { zipper.SetThreadCount(GetParam()); });
    EXPECT_EQ(testing::ReadZipEntries(archive), files);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

INSTANTIATE_TEST_SUITE_P(Parallelism, ThreadCounts, ::testing::Values(1u, 2u, 8u, 32u));

class CompressionLevels : public ZipperTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompressionLevels, GiveTheSameContent) {
    const auto files = MakeTree();
    // Only the content is compared; sizes are free to differ between levels.
    const auto archive = Zip([](TZipper& zipper) { zipper.SetCompressionLevel(GetParam()); });
    EXPECT_EQ(testing::ReadZipEntries(archive), files);
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressionLevels, ::testing::Values(1, 6, 9));

TEST_F(ZipperTest, CompressionLevelOutsideOneToNineIsRefused) {
    TZipper zipper(target / "out.zip");
    // Levels are accepted only from 1 to 9; 0 and 10 are the values just outside that range.
    EXPECT_THROW(zipper.SetCompressionLevel(0), EZipError);
    EXPECT_THROW(zipper.SetCompressionLevel(10), EZipError);
}

TEST_F(ZipperTest, TextIsCompressedAndNonAsciiNamesAreMarkedUtf8) {
    WriteFile(source / "Übersicht.txt", TextLike(1000000));
    const auto archive = Zip();
    int error = 0;
    zip_t* reader = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(reader, nullptr);
    zip_stat_t st;
    // The archive holds one file, so it is at index 0.
    ASSERT_EQ(zip_stat_index(reader, 0, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    // A million bytes of repeated lines must deflate to under a quarter of their size.
    EXPECT_LT(st.comp_size, st.size / 4);
    // Read as raw bytes: the name is stored as UTF-8 (and flagged so, or strict readers garble it).
    EXPECT_STREQ(zip_get_name(reader, 0, ZIP_FL_ENC_STRICT), "Übersicht.txt");
    zip_close(reader);
}

TEST_F(ZipperTest, ItemsCarryTheirFullPathAndRelativeName) {
    WriteFile(source / "a" / "b.txt", "b");
    std::vector<std::pair<std::string, TProcessType>> asked;
    TZipper zipper(target / "out.zip");
    // The base folder is given with a trailing slash, and the relative name must still come out as
    // "a/b.txt" with no leading slash.
    zipper.SetBaseDirectory(source.string() + "/");
    // The handler is asked once per file with the add type, and returning true keeps the item.
    zipper.SetOnConfirmProcessItem([&](const TZipItem& item, TProcessType type) {
        asked.emplace_back(item.DiskFileName + "|" + item.FileName, type);
        return true;
    });
    zipper.AddFiles();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (source / "a" / "b.txt").string() + "|a/b.txt");
    EXPECT_EQ(asked[0].second, TProcessType::ptAdd);
}

TEST_F(ZipperTest, ConfirmationHandlerLeavesItemsOut) {
    WriteFile(source / "modeldoc" / "A" / "a.html", "A");
    WriteFile(source / "modeldoc" / "AB" / "ab.html", "AB");
    WriteFile(source / "modeldoc" / "B" / "b.html", "B");
    WriteFile(source / "images" / "i.png", "I");
    const std::string left = (source / "modeldoc" / "B").string();
    const auto archive = Zip([&](TZipper& zipper) {
        zipper.SetOnConfirmProcessItem([&](const TZipItem& item, TProcessType) {
            // rfind from position 0 can only match at the start, so this keeps every item whose
            // disk path does not begin with the B folder's path.
            return item.DiskFileName.rfind(left, 0) != 0;
        });
    });
    const auto entries = testing::ReadZipEntries(archive);
    std::set<std::string> names;
    for (const auto& [name, content] : entries) names.insert(name);
    EXPECT_EQ(names,
              (std::set<std::string>{"images/i.png", "modeldoc/A/a.html", "modeldoc/AB/ab.html"}));
}

TEST_F(ZipperTest, FolderWithoutFilesGivesNoArchive) {
    fs::create_directories(source / "empty" / "folders");
    // Folders alone give nothing to add, so Save writes no file at all.
    const auto archive = Zip();
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(FilesIn(target).empty());
}

TEST_F(ZipperTest, EveryItemLeftOutGivesNoArchive) {
    WriteFile(source / "a.txt", "a");
    // Refusing every item likewise leaves nothing to write, so no archive appears.
    const auto archive = Zip([](TZipper& zipper) {
        zipper.SetOnConfirmProcessItem([](const TZipItem&, TProcessType) { return false; });
    });
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ZipperTest, MissingFolderIsReported) {
    TZipper zipper(target / "out.zip");
    zipper.SetBaseDirectory(source / "missing");
    try {
        // AddFiles itself checks the base folder and raises, before any Save.
        zipper.AddFiles();
        FAIL() << "nothing raised";
    } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("does not exist"), std::string::npos);
    }
}

TEST_F(ZipperTest, UnreadableFileFailsTheSaveAndLeavesNoArchiveOrTemporaryFile) {
    WriteFile(source / "a.txt", TextLike(100000));
    WriteFile(source / "vanishing.txt", "soon gone");
    TZipper zipper(target / "out.zip");
    zipper.SetBaseDirectory(source);
    zipper.AddFiles();
    // The file is removed after AddFiles has listed it, so the failure comes while Save reads it,
    // and the error must name the file.
    fs::remove(source / "vanishing.txt");
    try {
        zipper.Save();
        FAIL() << "nothing raised";
    } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find("vanishing.txt"), std::string::npos) << e.what();
    }
    // The target folder must be empty: no partial archive and no temporary file.
    EXPECT_TRUE(FilesIn(target).empty());
}

TEST_F(ZipperTest, FailedSaveLeavesAnExistingArchiveAsItWas) {
    WriteFile(target / "out.zip", "previous archive");
    WriteFile(source / "vanishing.txt", "soon gone");
    TZipper zipper(target / "out.zip");
    zipper.SetBaseDirectory(source);
    zipper.AddFiles();
    fs::remove(source / "vanishing.txt");
    EXPECT_THROW(zipper.Save(), EZipError);
    // The old archive is replaced only on success, so its content and the lone file name are
    // unchanged.
    EXPECT_EQ(ReadWholeFile(target / "out.zip"), "previous archive");
    EXPECT_EQ(FilesIn(target), std::set<std::string>{"out.zip"});
}

TEST_F(ZipperTest, ArchiveInAMissingFolderIsReported) {
    WriteFile(source / "a.txt", "a");
    TZipper zipper(target / "no" / "such" / "out.zip");
    zipper.SetBaseDirectory(source);
    zipper.AddFiles();
    // Save does not create missing parent folders for the archive; it raises instead.
    EXPECT_THROW(zipper.Save(), EZipError);
}

TEST_F(ZipperTest, CancelStopsTheSaveAndLeavesNoArchive) {
    MakeTree();
    int asked = 0;
    TZipper zipper(target / "out.zip");
    zipper.SetBaseDirectory(source);
    // The handler answers false on its first call and true from its second, so Save must ask more
    // than once and stop when told.
    zipper.SetOnCancel([&] { return ++asked >= 2; });
    zipper.AddFiles();
    // Cancelling raises EZipCancelled, a type of its own, and the cleanup still removes the
    // partial output.
    EXPECT_THROW(zipper.Save(), EZipCancelled);
    EXPECT_GE(asked, 2);
    EXPECT_TRUE(FilesIn(target).empty());
}

TEST_F(ZipperTest, ProgressRisesToOne) {
    MakeTree();
    std::vector<double> fractions;
    Zip([&](TZipper& zipper) {
        zipper.SetOnArchiveProgress([&](double f) { fractions.push_back(f); });
    });
    ASSERT_FALSE(fractions.empty());
    // The reported fractions must never fall and must end at exactly 1.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(ZipperTest, FailingProgressHandlerEndsTheSaveWithItsException) {
    MakeTree();
    TZipper zipper(target / "out.zip");
    zipper.SetBaseDirectory(source);
    // An exception from the handler leaves Save unchanged in type, and the partial output is still
    // removed.
    zipper.SetOnArchiveProgress([](double) { throw std::logic_error("progress failed"); });
    zipper.AddFiles();
    EXPECT_THROW(zipper.Save(), std::logic_error);
    EXPECT_TRUE(FilesIn(target).empty());
}

TEST_F(ZipperTest, FolderLinksAreNotFollowed) {
    WriteFile(source / "real" / "a.txt", "a");
    // The link points back at the source folder, so following it would loop; only the real file is
    // expected.
    fs::create_directory_symlink(source, source / "real" / "loop");
    const auto entries = testing::ReadZipEntries(Zip());
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"real/a.txt", "a"}}));
}

TEST_F(ZipperTest, ExecutableBitSurvives) {
    WriteFile(source / "run.sh", "#!/bin/sh\n");
    // owner_all gives read, write and execute to the owner only, so the stored mode should read
    // 0700.
    fs::permissions(source / "run.sh", fs::perms::owner_all);
    const auto archive = Zip();
    int error = 0;
    zip_t* reader = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(reader, nullptr);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    ASSERT_EQ(zip_file_get_external_attributes(reader, 0, 0, &system, &attributes), 0);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    // By ZIP convention, Unix mode bits sit in the upper 16 bits of the external attributes.
    EXPECT_EQ((attributes >> 16) & 0777, 0700u);
    zip_close(reader);
}

}  // namespace
}  // namespace zelvanto::platform::zip
