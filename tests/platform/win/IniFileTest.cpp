/*
 * Exercises TIniFile, which reads values from an INI file, keeps writes in memory until
 * UpdateFile, and then replaces the file. The cases pin down parsing (names in any case, the first
 * duplicate wins, trimming and quote removal, comments and lines outside sections), reading
 * numbers and booleans, where new keys and sections go, the line endings and byte order mark kept
 * on write, and how refused writes are reported. Each test works in its own emptied folder under
 * the isolated root. The fixture writes and reads the file as raw bytes, so line endings are
 * compared exactly.
 */
#include "platform/win/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/WinError.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::win {
namespace {

namespace fs = std::filesystem;
using zelvanto::testing::IsolatedEnvironment;

class IniFileTest : public ::testing::Test {
  protected:
    fs::path Folder() const { return IsolatedEnvironment::Root() / "ini"; }
    fs::path Path() const { return Folder() / "test.ini"; }
    // Each test starts with an empty folder and leaves none behind.
    void SetUp() override {
        fs::remove_all(Folder());
        fs::create_directories(Folder());
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are restored first, because a test may leave the folder read-only,
        // which would make remove_all fail. Errors are ignored so that teardown never throws.
        fs::permissions(Folder(), fs::perms::owner_all, ignored);
        fs::remove_all(Folder(), ignored);
    }

    void WriteFile(const std::string& content) const {
        // Binary mode keeps "\r\n" and every other byte exactly as given, so the tests control the
        // line endings.
        std::ofstream(Path(), std::ios::binary) << content;
    }
    std::string ReadFile() const {
        std::ifstream file(Path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Counting entries catches any temporary file that a write leaves beside the INI file.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
    }
};

TEST_F(IniFileTest, MissingFileReadsDefaults) {
    TIniFile ini(Path().string());
    // A missing file gives every default, and reading it creates no file.
    EXPECT_EQ(ini.ReadString("s", "k", "fallback"), "fallback");
    EXPECT_EQ(ini.ReadInteger("s", "k", 42), 42);
    EXPECT_TRUE(ini.ReadBool("s", "k", true));
    EXPECT_FALSE(ini.SectionExists("s"));
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase) {
    WriteFile("[App-Settings]\r\nUserName=anna\r\n");
    TIniFile ini(Path().string());
    EXPECT_EQ(ini.ReadString("app-settings", "username", ""), "anna");
    EXPECT_EQ(ini.ReadString("APP-SETTINGS", "USERNAME", ""), "anna");
    EXPECT_TRUE(ini.ValueExists("app-SETTINGS", "userNAME"));
}

TEST_F(IniFileTest, FirstOfDuplicateKeysAndSectionsWins) {
    // "K=second" repeats "k" in another case, and "[S]" repeats "[s]", so "other", which lies only
    // under the repeat, cannot be read.
    WriteFile("[s]\nk=first\nK=second\n[S]\nk=third\nother=x\n");
    TIniFile ini(Path().string());
    EXPECT_EQ(ini.ReadString("s", "k", ""), "first");
    // Keys of a repeated section are not seen, as with the profile functions.
    EXPECT_EQ(ini.ReadString("s", "other", "none"), "none");
}

TEST_F(IniFileTest, ValuesAreTrimmedAndLoseOnePairOfMatchingQuotes) {
    struct Case {
        const char* stored;
        const char* read;
    };
    // Trimming comes before quote removal, so " \" blanks \" " loses its outer blanks, then its
    // quotes, and keeps the inner blanks. Only one pair is removed, and only when the first and
    // last characters are the same quote, so "\"unmatched'" and a lone quote stay whole.
    const Case cases[] = {
        {"plain", "plain"},
        {"  padded  ", "padded"},
        {"\tx y\t", "x y"},
        {"\"quoted\"", "quoted"},
        {"'single'", "single"},
        {" \" blanks \" ", " blanks "},
        {"\"\"twice\"\"", "\"twice\""},
        {"\"unmatched'", "\"unmatched'"},
        {"\"", "\""},
        {"\"\"", ""},
        {"", ""},
        {"a=b", "a=b"},
        {"ünïcödé €", "ünïcödé €"},
    };
    std::string content = "[s]\n";
    // Each case gets its own key (k0, k1 and so on), so one file covers them all and a failure
    // names the stored text.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        content += "k" + std::to_string(i) + "=" + cases[i].stored + "\n";
    WriteFile(content);
    TIniFile ini(Path().string());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadString("s", "k" + std::to_string(i), "default"), cases[i].read)
            << cases[i].stored;
}

TEST_F(IniFileTest, KeysAreTrimmedAndCommentsAndStrayLinesAreNoKeys) {
    // A key above every section cannot be read even with an empty section name. A leading ';'
    // makes a comment, and a line without '=' is no key.
    WriteFile("orphan=before any section\n[s]\n  spaced key  = v\n;k=commented\nnoequals\n");
    TIniFile ini(Path().string());
    EXPECT_EQ(ini.ReadString("s", "spaced key", ""), "v");
    EXPECT_EQ(ini.ReadString("s", "k", "none"), "none");
    EXPECT_EQ(ini.ReadString("", "orphan", "none"), "none");
}

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexElseDefault) {
    struct Case {
        const char* stored;
        std::int32_t read;
    };
    // The default of -1 marks refusal. Partial numbers, decimals, words, "0x" without digits and
    // values wider than 32 bits all give it. Hex takes either case in its prefix and digits,
    // blanks around a number are trimmed, and INT32_MIN is read exactly.
    const Case cases[] = {{"8157", 8157},   {"0x1FDD", 8157},
                          {"0X1fdd", 8157}, {"-12", -12},
                          {" 7 ", 7},       {"$10", 16},
                          {"abc", -1},      {"12abc", -1},
                          {"", -1},         {"true", -1},
                          {"1.5", -1},      {"99999999999", -1},
                          {"0x", -1},       {"-2147483648", INT32_MIN}};
    std::string content = "[s]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        content += "k" + std::to_string(i) + "=" + cases[i].stored + "\n";
    WriteFile(content);
    TIniFile ini(Path().string());
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("s", "k" + std::to_string(i), -1), cases[i].read)
            << cases[i].stored;
}

TEST_F(IniFileTest, ReadBoolIsNonZeroInteger) {
    // Unlike TryStrToBool, which accepts "True", ReadBool here only takes integers, so a word
    // falls back to whichever default is passed.
    WriteFile("[s]\none=1\nzero=0\nminus=-1\nword=true\n");
    TIniFile ini(Path().string());
    EXPECT_TRUE(ini.ReadBool("s", "one", false));
    EXPECT_FALSE(ini.ReadBool("s", "zero", true));
    EXPECT_TRUE(ini.ReadBool("s", "minus", false));
    EXPECT_FALSE(ini.ReadBool("s", "word", false));  // not an integer: the default
    EXPECT_TRUE(ini.ReadBool("s", "word", true));
}

TEST_F(IniFileTest, WritingReplacesInPlaceAndKeepsCommentsAndUnknownKeys) {
    // The rewrite keeps the comment, the blank line, the other section, the unknown key and the
    // "\r\n" endings. The replaced line is written as "a=new", with the key as spelled in the
    // write and no blanks around '='.
    WriteFile("; settings\r\n[s]\r\nA = old\r\nunknown=keep\r\n\r\n[t]\r\nx=1\r\n");
    TIniFile ini(Path().string());
    ini.WriteString("s", "a", "new");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "; settings\r\n[s]\r\na=new\r\nunknown=keep\r\n\r\n[t]\r\nx=1\r\n");
}

TEST_F(IniFileTest, NewKeyGoesToTheEndOfItsSectionBeforeBlankLines) {
    // New keys go after the section's last key and before the blank line that separates sections.
    // The section name "S" matches "[s]" regardless of case.
    WriteFile("[s]\na=1\n\n[t]\nx=1\n");
    TIniFile ini(Path().string());
    ini.WriteString("S", "b", "2");
    ini.WriteString("t", "y", "2");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[s]\na=1\nb=2\n\n[t]\nx=1\ny=2\n");
}

TEST_F(IniFileTest, MissingSectionIsAppended) {
    // Starting without a file, sections are appended in the order they are first written, lines
    // end with "\r\n", and WriteBool stores true as "1".
    TIniFile ini(Path().string());
    ini.WriteString("first", "a", "1");
    ini.WriteString("second", "b", "2");
    ini.WriteString("first", "c", "3");
    ini.WriteInteger("second", "n", -5);
    ini.WriteBool("second", "flag", true);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "[first]\r\na=1\r\nc=3\r\n[second]\r\nb=2\r\nn=-5\r\nflag=1\r\n");
}

TEST_F(IniFileTest, ByteOrderMarkIsKept) {
    // The UTF-8 byte order mark does not become part of the first section's name, and it is
    // written back at the start of the file.
    WriteFile("\xEF\xBB\xBF[s]\r\na=1\r\n");
    TIniFile ini(Path().string());
    EXPECT_EQ(ini.ReadString("s", "a", ""), "1");
    ini.WriteString("s", "a", "2");
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(), "\xEF\xBB\xBF[s]\r\na=2\r\n");
}

TEST_F(IniFileTest, LongValuesSurviveWriteAndRead) {
    // A value of 100000 characters checks that no fixed-size buffer limits writing or reading.
    const std::string longValue(100000, 'x');
    {
        TIniFile ini(Path().string());
        ini.WriteString("s", "long", longValue);
        ini.UpdateFile();
    }
    EXPECT_EQ(TIniFile(Path().string()).ReadString("s", "long", ""), longValue);
}

TEST_F(IniFileTest, WritesReachTheFileOnlyOnUpdate) {
    TIniFile ini(Path().string());
    // The new value can be read from the same object at once, while the file still does not exist.
    ini.WriteString("s", "a", "1");
    EXPECT_EQ(ini.ReadString("s", "a", ""), "1");
    EXPECT_FALSE(fs::exists(Path()));
    ini.UpdateFile();
    EXPECT_EQ(TIniFile(Path().string()).ReadString("s", "a", ""), "1");
}

// Stray carriage returns at a line's end used to survive reading while the written file read
// them as part of the line break, so writing a file unchanged changed its values.
TEST_F(IniFileTest, StrayCarriageReturnsAtLineEndsReadTheSameAfterAWrite) {
    // Each content is read, written back unchanged and read again, and both reads must give "v"
    // without any stray carriage return.
    for (const std::string content :
         {"[a]\nk=v\r\r", "[a]\r\nk=v\r\r\r\nx=1\r\n", "[a]\nk=v\r\n"}) {
        WriteFile(content);
        TIniFile ini(Path().string());
        EXPECT_EQ(ini.ReadString("a", "k", ""), "v") << content;
        ini.UpdateFile();
        EXPECT_EQ(TIniFile(Path().string()).ReadString("a", "k", ""), "v") << content;
    }
}

TEST_F(IniFileTest, LineBreaksAndSeparatorsThatWouldBreakTheFileAreRefused) {
    TIniFile ini(Path().string());
    // Line breaks in a value, ']' in a section name, '=' in a key and an empty key all throw. None
    // of the refused writes creates the section in memory.
    EXPECT_THROW(ini.WriteString("s", "a", "one\ntwo=2"), EIniFileException);
    EXPECT_THROW(ini.WriteString("s", "a", "one\rtwo"), EIniFileException);
    EXPECT_THROW(ini.WriteString("s]x", "a", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("s", "a=b", "v"), EIniFileException);
    EXPECT_THROW(ini.WriteString("s", "", "v"), EIniFileException);
    EXPECT_FALSE(ini.SectionExists("s"));
}

TEST_F(IniFileTest, WrittenFileHasOwnerOnlyMode) {
    WriteFile("[s]\na=1\n");
    // The file starts at mode 0777 and the rewritten file ends at 0600, so the old mode is not
    // carried over.
    fs::permissions(Path(), fs::perms::all);
    TIniFile ini(Path().string());
    ini.WriteString("s", "a", "2");
    ini.UpdateFile();
    struct stat info {};
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(IniFileTest, RefusedWriteInReadOnlyFolderLeavesOldFileAndNamesIt) {
    // Root can still write into a read-only folder, so this refusal cannot be produced as root.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    WriteFile("[s]\na=old\n");
    TIniFile ini(Path().string());
    ini.WriteString("s", "a", "new");
    // With only read and search left on the folder, nothing can be created in it. The old file
    // must stay unchanged, and the error must contain the file's path.
    fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "expected EIniFileException";
    } catch (const EIniFileException& error) {
        EXPECT_NE(std::string(error.what()).find(Path().string()), std::string::npos);
    }
    fs::permissions(Folder(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile(), "[s]\na=old\n");
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(IniFileTest, RefusedWriteOfFullFileLeavesOldFileAndNamesIt) {
    // A file-size limit refuses the write even for root, like a full disk.
    WriteFile("[s]\na=old\n");
    TIniFile ini(Path().string());
    // A 64 KiB value against a 4096-byte file size limit makes the write fail partway through. The
    // old file must remain, and the message must name it after "Unable to write to".
    ini.WriteString("s", "a", std::string(64 * 1024, 'n'));
    const testing::ScopedFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Active());
    try {
        ini.UpdateFile();
        ADD_FAILURE() << "expected EIniFileException";
    } catch (const EIniFileException& error) {
        EXPECT_NE(std::string(error.what()).find("Unable to write to " + Path().string()),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFile(), "[s]\na=old\n");
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(IniFileTest, MissingFolderIsARefusedWrite) {
    // The missing parent folder is not created, so UpdateFile throws.
    TIniFile ini((Folder() / "absent" / "x.ini").string());
    ini.WriteString("s", "a", "1");
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
}

}  // namespace
}  // namespace zelvanto::platform::win
