#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>

#include "base/ExceptionLog.h"
#include "base/Logger.h"
#include "platform/log/LogTestSupport.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

namespace st = platform::stacktrace;
using testing::IsolatedEnvironment;
using testing::ReadWholeFile;

std::filesystem::path Folder() {
    return IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}

// Fatal signals, each in a child process that configures the log and then fails.
[[gnu::noinline]] void WriteToAProtectedPage() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

[[gnu::noinline]] void AbortNow() {
    std::abort();
}

[[gnu::noinline]] void RaiseBusError() {
    ::raise(SIGBUS);
}

struct SignalCase {
    const char* Name;
    void (*Fail)();
    int Signal;
    const char* Headline;
    const char* Procedure;
};

void PrintTo(const SignalCase& value, std::ostream* out) {
    *out << value.Name;
}

class FatalSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(FatalSignalTest, EntryIsLoggedAndTheProcessDiesOfTheSignal) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer stops a process whose signal handler allocates, which this one does
    // to name the frames; the entry is checked by the other builds.
    GTEST_SKIP() << "not under the thread sanitizer";
#endif
    const SignalCase& signalCase = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ConfigureLog(Folder());
        Log().Info("before the failure");
        StartOSExceptionLogging();
        signalCase.Fail();
        ::_exit(99);  // still alive: the test fails below
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signalCase.Signal);

    const std::string text = ReadWholeFile(Folder() / "EAZelvantoAddin64.log");
    const std::regex entry(
        std::string(R"(\[error\] Addin \(\d+\) - )") + signalCase.Headline +
        R"( \(OS Exception\)\r\n  Exception occured at \$[0-9A-F]{16} \(Module "[^"]*", Procedure ")" +
        R"([^"]*)" + signalCase.Procedure +
        R"([^"]*", Unit "[^"]*", Line \d+\)\r\n(\[[0-9A-F]{16}\][^\r\n]*\r\n)*\r\n$)");
    EXPECT_TRUE(std::regex_search(text, entry)) << text;
    EXPECT_NE(text.find(" - before the failure\r\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignalTest,
    ::testing::Values(SignalCase{"segv", WriteToAProtectedPage, SIGSEGV,
                                 R"(Exception SIGSEGV: Segmentation fault at address [0-9A-F]{16})",
                                 "WriteToAProtectedPage"},
                      SignalCase{"abort", AbortNow, SIGABRT, "Exception SIGABRT: Aborted", ""},
                      SignalCase{"bus", RaiseBusError, SIGBUS, "Exception SIGBUS: Bus error", ""}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.Name); });

TEST(OSExceptionLoggingTest, StoppingRestoresThePreviousActions) {
    struct sigaction before {};
    ::sigaction(SIGSEGV, nullptr, &before);
    StartOSExceptionLogging();
    EXPECT_TRUE(st::FatalSignalHandlersInstalled());
    StopOSExceptionLogging();
    struct sigaction after {};
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_FALSE(st::FatalSignalHandlersInstalled());
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_handler),
              reinterpret_cast<void*>(before.sa_handler));
}

}  // namespace
}  // namespace zelvanto
