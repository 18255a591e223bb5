/*
 * Tests reading a four-part file version from a loaded module and from the host program, parsing
 * version text, and naming the operating system from an os-release file. Module versions are
 * compared with the build settings the test program was compiled with. os-release content is
 * written into the isolated root so that each fallback can be tried.
 */
#include "platform/win/Version.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "BuildSettings.h"
#include "platform/win/WinError.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto::platform::win {
namespace {

TEST(VersionTest, OwnModuleGivesTheBuildVersion) {
    // The nonzero starting values show that the call overwrote all four fields, and with nullptr
    // they must match the build settings.
    TFileVersion version{9, 9, 9, 9};
    ASSERT_TRUE(GetModuleFileVersion(nullptr, version));
    EXPECT_EQ(version.Major, build::VersionMajor);
    EXPECT_EQ(version.Minor, build::VersionMinor);
    EXPECT_EQ(version.Release, build::VersionRelease);
    EXPECT_EQ(version.Build, build::VersionBuild);
}

TEST(VersionTest, ModuleWithoutVersionGivesFalseAndZeros) {
    // dlopen(nullptr) gives a handle to the main program, which declares no module version. The
    // call must return false and clear the fields it had been given.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    TFileVersion version{1, 2, 3, 4};
    EXPECT_FALSE(GetModuleFileVersion(self, version));
    EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0);
    dlclose(self);
}

// The test program declares "16.1.0.1628" as the host program does.
TEST(VersionTest, ProgramVersionIsReadFromTheHostProgram) {
    const TFileVersion version = GetProgramFileVersion();
    EXPECT_EQ(version.Major, 16);
    EXPECT_EQ(version.Minor, 1);
    EXPECT_EQ(version.Release, 0);
    EXPECT_EQ(version.Build, 1628);
}

TEST(VersionTest, ParseFileVersionAcceptsOnlyFourWords) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Exactly four dot-separated fields, each from 0 to 65535, are required. Empty fields, signs,
    // a leading blank, letters and a null pointer are refused.
    const Case cases[] = {{"1.2.3.4", true},      {"0.0.0.0", true},   {"65535.0.0.1", true},
                          {"65536.0.0.1", false}, {"1.2.3", false},    {"1.2.3.4.5", false},
                          {"1.2.3.x", false},     {"", false},         {"-1.2.3.4", false},
                          {"1..3.4", false},      {" 1.2.3.4", false}, {nullptr, false}};
    for (const auto& c : cases) {
        TFileVersion version;
        EXPECT_EQ(ParseFileVersion(c.text, version), c.ok) << (c.text ? c.text : "(null)");
    }
}

std::string WriteOsRelease(const std::string& content) {
    const auto path = zelvanto::testing::IsolatedEnvironment::Root() / "os-release";
    std::ofstream(path) << content;
    return path.string();
}

TEST(VersionTest, OsProductNameIsThePrettyName) {
    const auto path = WriteOsRelease(
        "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // PRETTY_NAME wins over NAME, and its surrounding double quotes are removed.
    EXPECT_EQ(GetOsProductName(path), "Debian GNU/Linux 12 (bookworm)");
}

TEST(VersionTest, OsProductNameFallsBackToNameThenLinux) {
    // Without PRETTY_NAME, NAME is used with its single quotes removed, and a file that cannot be
    // read gives "Linux".
    EXPECT_EQ(GetOsProductName(WriteOsRelease("NAME='Alpine Linux'\nID=alpine\n")), "Alpine Linux");
    EXPECT_EQ(GetOsProductName("/nonexistent/os-release"), "Linux");
}

TEST(VersionTest, SystemOsReleaseGivesAName) {
    // The default path reads the system's own os-release, whose content varies, so only a
    // non-empty result is required.
    EXPECT_FALSE(GetOsProductName().empty());
}

}  // namespace
}  // namespace zelvanto::platform::win
