#include "platform/win/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/Paths.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::win {
namespace {

using zelvanto::testing::IsolatedEnvironment;

TEST(FoldersTest, RoamingAppDataIsTheConfigHome) {
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), IsolatedEnvironment::ConfigHome().string());
}

TEST(FoldersTest, RoamingAppDataDropsTrailingSeparator) {
    setenv("XDG_CONFIG_HOME", "/some/where//", 1);
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), "/some/where");
}

TEST(FoldersTest, RoamingAppDataFallsBackToDotConfigUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA),
              (IsolatedEnvironment::Home() / ".config").string());
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA),
              (IsolatedEnvironment::Home() / ".config").string());
}

TEST(FoldersTest, UnknownFolderIdGivesEmptyText) {
    EXPECT_EQ(GetSpecialFolderPath(5), "");
    EXPECT_EQ(GetSpecialFolderPath(-1), "");
}

TEST(FoldersTest, TempDirectoryIsTmpdirElseTmp) {
    EXPECT_EQ(GetTempDirectory(), IsolatedEnvironment::TempDir().string());
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDirectory(), "/tmp");
}

struct PathCase {
    const char* stored;
    std::string expected;  // "@" stands for the roaming folder
};

std::string WithRoaming(std::string text) {
    const auto at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, GetSpecialFolderPath(CSIDL_APPDATA));
    return text;
}

TEST(PathsTest, StoredPathsBecomeFileSystemPaths) {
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
    EXPECT_EQ(ExpandAppData("%APPDATA%\\Sub"), GetSpecialFolderPath(CSIDL_APPDATA) + "\\Sub");
    EXPECT_EQ(ExpandAppData("D:\\data\\ünïcode"), "D:\\data\\ünïcode");
}

}  // namespace
}  // namespace zelvanto::platform::win
