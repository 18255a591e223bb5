// The library's start-up and shut-down in this process, as the module runs them when it is
// loaded: what they make, and what a failure while loading tells, and where. Start-up runs
// once per process, so each case runs it in a child process of its own.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "addin/EAZelvantoAddin.h"
#include "addin/MainPanelClass.h"
#include "base/Logger.h"
#include "platform/com/ErrorInfo.h"
#include "service/OAuth2.h"
#include "service/Settings.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "typelib/EAZelvantoAddin_TLB.h"

namespace zelvanto {
namespace {

namespace com = platform::com;
namespace fs = std::filesystem;
using testing::IsolatedEnvironment;
using testing::ReadWholeFile;

fs::path AddinFolder() {
    return IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}
fs::path LogFile() {
    return AddinFolder() / "EAZelvantoAddin64.log";
}
fs::path BrowserDataFolder() {
    return IsolatedEnvironment::TempDir() / "EAZelvantoAddIn";
}

// Runs `body` in a child process, whose failed expectations fail the test; the files the
// start-up uses are removed before and after.
void InChild(const std::function<void()>& body) {
    const testing::ScopedRemoval settings(IsolatedEnvironment::ConfigHome() / "TessivarSolutions");
    const testing::ScopedRemoval browser(BrowserDataFolder());
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// What start-up wrote to standard error.
std::string StartupWithStandardErrorCaptured() {
    const fs::path captured = IsolatedEnvironment::Root() / "startup-stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    LibraryStartup();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    return ReadWholeFile(captured);
}

TEST(LibraryStartupTest, StartUpReadsTheSettingsFileAndShutDownFreesTheProcessWideObjects) {
    InChild([] {
        fs::create_directories(AddinFolder());
        testing::WriteWholeFile(AddinFolder() / "EAZelvantoAddin.ini",
                                "[app-settings]\r\nzelvantoURL=http://service.example/z/\r\n");
        // Nothing exists before the library starts.
        EXPECT_EQ(ZelvantoSettings, nullptr);
        EXPECT_EQ(OAuth2Authentication, nullptr);
        EXPECT_EQ(StartupWithStandardErrorCaptured(), "");
        EXPECT_TRUE(LibraryStarted());
        ASSERT_NE(ZelvantoSettings, nullptr);
        EXPECT_EQ(ZelvantoSettings->ZelvantoURL(), "http://service.example/z/");
        EXPECT_NE(OAuth2Authentication, nullptr);
        EXPECT_EQ(LogFilePath(), LogFile());
        LibraryShutdown();
        EXPECT_EQ(ZelvantoSettings, nullptr);
        EXPECT_EQ(OAuth2Authentication, nullptr);
    });
}

// A unit that fails while the library loads: start-up stops, the reason goes to standard error
// at once and into the log where its folder can be written, and the class factory and the
// registration answer with it.
struct UnitFailureCase {
    const char* Name;
    std::function<void()> Arrange;
    std::string Reason;  // what the failure's text holds
    bool LogWritable;
};

void PrintTo(const UnitFailureCase& value, std::ostream* out) {
    *out << value.Name;
}

class UnitFailureTest : public ::testing::TestWithParam<UnitFailureCase> {};

TEST_P(UnitFailureTest, StopsStartUpAndTellsItsReasonOnStandardErrorTheLogAndTheFactory) {
    const UnitFailureCase& c = GetParam();
    InChild([&] {
        c.Arrange();
        const std::string output = StartupWithStandardErrorCaptured();
        EXPECT_FALSE(LibraryStarted());
        const std::string failure = "The add-in could not start: ";
        const auto told = output.find("EAZelvantoAddin: " + failure);
        ASSERT_NE(told, std::string::npos) << output;
        const std::string text = output.substr(told + 17, output.find('\n', told) - told - 17);
        EXPECT_NE(text.find(c.Reason), std::string::npos) << text;

        com::TakeErrorInfo();
        void* factory = nullptr;
        EXPECT_EQ(GetClassObject(CLASS_Addin64, com::IClassFactory::iid, &factory),
                  com::CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(factory, nullptr);
        auto info = com::TakeErrorInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->description, text);
        EXPECT_EQ(RegisterServer(com::RegistrationScope::User), com::E_FAIL);
        info = com::TakeErrorInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->description, text);

        const std::string log = ReadWholeFile(LogFile());
        if (c.LogWritable) {
            EXPECT_NE(log.find("[error] Addin ("), std::string::npos) << log;
            EXPECT_NE(log.find(") - " + text + "\r\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        LibraryShutdown();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitFailureTest,
    ::testing::Values(
        // The folder of the settings and the log cannot be made: nothing can be logged.
        UnitFailureCase{"SettingsFolderIsAFile",
                        [] {
                            testing::WriteWholeFile(
                                IsolatedEnvironment::ConfigHome() / "TessivarSolutions", "x");
                        },
                        "TessivarSolutions/EAZelvantoAddin\": Not a directory", false},
        // The settings file cannot be read, but the log's folder is usable.
        UnitFailureCase{"SettingsFileIsAFolder",
                        [] { fs::create_directories(AddinFolder() / "EAZelvantoAddin.ini"); },
                        "Is a directory", true}),
    [](const ::testing::TestParamInfo<UnitFailureCase>& info) {
        return std::string(info.param.Name);
    });

// What the module's browser unit was handed.
std::vector<std::string> LoaderCalls;

TEST(LibraryStartupTest, AFailedMainBlockIsToldAndItsReasonHandedToTheBrowsersLoader) {
    InChild([] {
        testing::WriteWholeFile(BrowserDataFolder(), "no folder");
        SetWebViewLoaderUnit(
            [](const std::string& folder) { LoaderCalls.push_back("start " + folder); },
            [](const std::string& reason) { LoaderCalls.push_back(reason); }, nullptr);
        const std::string output = StartupWithStandardErrorCaptured();
        // The library loads all the same.
        EXPECT_TRUE(LibraryStarted());
        const std::string text = "The embedded browser cannot start: The folder \"" +
                                 BrowserDataFolder().string() +
                                 "\" is not a folder of this user's own (a link, a file or "
                                 "another user's folder stands in its place)";
        EXPECT_EQ(output, "EAZelvantoAddin: " + text + "\n");
        EXPECT_EQ(LoaderCalls, std::vector<std::string>{text});
        const std::string log = ReadWholeFile(LogFile());
        EXPECT_LT(log.find("Using temporary directory"), log.find("[error] Addin (")) << log;
        EXPECT_NE(log.find(") - " + text + "\r\n"), std::string::npos) << log;
        LibraryShutdown();
    });
}

}  // namespace
}  // namespace zelvanto
