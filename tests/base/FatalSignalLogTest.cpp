#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "base/ExceptionLog.h"
#include "base/Logger.h"
#include "platform/log/LogTestSupport.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

namespace st = platform::stacktrace;
using testing::IsolatedEnvironment;
using testing::ReadWholeFile;
using testing::StatusOfChild;

std::filesystem::path Folder() {
    return IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
}

// Fatal signals, each in a child process that configures the log and then fails.
void* gPage = nullptr;  // the page that WriteToAProtectedPage writes to

[[gnu::noinline]] void WriteToAProtectedPage() {
    gPage = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(gPage) = 1;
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
    const int status = StatusOfChild([&] {
        ConfigureLog(Folder());
        Log().Info("before the failure");
        ::signal(signalCase.Signal, SIG_DFL);  // no handler before ours (a sanitizer's, say)
        StartOSExceptionLogging();
        signalCase.Fail();
        ::_exit(99);  // still alive: the test fails below
    });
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

// The action in place before ours gets the signal after the entry is written, as the kernel
// would have delivered it. Each previous handler tells what it saw in the marker file.
int gMarker = -1;

void Mark(const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(gMarker, text, std::strlen(text));
}

void PlainHandler(int number) {
    Mark(number == SIGABRT ? "plain SIGABRT" : "plain other");
    ::_exit(42);
}

void SigInfoHandler(int number, siginfo_t* info, void* context) {
    const bool same = number == SIGSEGV && info && info->si_addr == gPage && context;
    Mark(same ? "siginfo SIGSEGV at the page" : "siginfo other");
    ::_exit(42);
}

// Makes the page writable: the faulting write is run again and succeeds.
void RepairingHandler(int, siginfo_t*, void*) {
    ::mprotect(gPage, 4096, PROT_READ | PROT_WRITE);
    Mark("repaired");
}

void OneShotHandler(int) {
    Mark("once");
}

enum class Previous { Ignored, Plain, SigInfo, Repairing, OneShot };

void InstallPrevious(Previous previous, int number) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (previous) {
        case Previous::Ignored:
            action.sa_handler = SIG_IGN;
            break;
        case Previous::Plain:
            action.sa_handler = PlainHandler;
            break;
        case Previous::OneShot:
            action.sa_handler = OneShotHandler;
            action.sa_flags = SA_RESETHAND;
            break;
        case Previous::SigInfo:
            action.sa_sigaction = SigInfoHandler;
            action.sa_flags = SA_SIGINFO;
            break;
        case Previous::Repairing:
            action.sa_sigaction = RepairingHandler;
            action.sa_flags = SA_SIGINFO;
            break;
    }
    ::sigaction(number, &action, nullptr);
}

struct ChainCase {
    const char* Name;
    Previous Before;
    int Signal;
    void (*Fail)();
    void (*Then)();  // after Fail, when the process goes on; nullptr: nothing
    int ExitStatus;  // -1: the process dies of `Signal`
    const char* Marked;
};

void PrintTo(const ChainCase& value, std::ostream* out) {
    *out << value.Name;
}

class FatalSignalChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FatalSignalChainTest, EntryIsLoggedThenTheSignalGoesToTheActionInstalledBefore) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not under the thread sanitizer";  // as above
#endif
    const ChainCase& c = GetParam();
    const testing::ScopedRemoval fresh(Folder());
    const std::filesystem::path marker = IsolatedEnvironment::Root() / "marker.txt";
    const testing::ScopedRemoval freshMarker(marker);
    const int status = StatusOfChild([&] {
        ConfigureLog(Folder());
        gMarker = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        InstallPrevious(c.Before, c.Signal);
        StartOSExceptionLogging();
        c.Fail();
        if (c.Then) c.Then();
    });
    if (c.ExitStatus < 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.Signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.ExitStatus);
    }
    EXPECT_EQ(ReadWholeFile(marker), c.Marked);
    // One entry: the handler before ours runs after it, and a one-shot one only once.
    const std::string text = ReadWholeFile(Folder() / "EAZelvantoAddin64.log");
    const auto first = text.find(" (OS Exception)\r\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(" (OS Exception)\r\n", first + 1), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Previous, FatalSignalChainTest,
    ::testing::Values(
        ChainCase{"SigInfoHandler", Previous::SigInfo, SIGSEGV, WriteToAProtectedPage, nullptr, 42,
                  "siginfo SIGSEGV at the page"},
        ChainCase{"PlainHandler", Previous::Plain, SIGABRT, AbortNow, nullptr, 42, "plain SIGABRT"},
        ChainCase{"HandlerThatRepairs", Previous::Repairing, SIGSEGV, WriteToAProtectedPage,
                  nullptr, 0, "repaired"},
        ChainCase{"OneShotHandler", Previous::OneShot, SIGBUS, RaiseBusError, RaiseBusError, -1,
                  "once"},
        ChainCase{"IgnoredSignal", Previous::Ignored, SIGBUS, RaiseBusError, nullptr, 0, ""},
        ChainCase{"IgnoredFault", Previous::Ignored, SIGSEGV, WriteToAProtectedPage, nullptr, -1,
                  ""}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.Name); });

// A writer that fails itself, or hangs until the watchdog cuts it short, is given up: the
// signal still goes on to the handler installed before.
void FaultingWriter(const st::TFatalSignal&) noexcept {
    WriteToAProtectedPage();
}

void HangingWriter(const st::TFatalSignal&) noexcept {
    for (;;) ::pause();
}

class FailingWriterTest : public ::testing::TestWithParam<st::TFatalSignalWriter> {};

TEST_P(FailingWriterTest, IsGivenUpAndTheSignalStillGoesToTheHandlerInstalledBefore) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "not under the thread sanitizer";  // as above
#endif
    const std::filesystem::path marker = IsolatedEnvironment::Root() / "marker.txt";
    const testing::ScopedRemoval freshMarker(marker);
    const int status = StatusOfChild([&] {
        gMarker = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        InstallPrevious(Previous::Plain, SIGABRT);
        st::InstallFatalSignalHandlers(GetParam());
        AbortNow();
    });
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(ReadWholeFile(marker), "plain SIGABRT");
}

INSTANTIATE_TEST_SUITE_P(Writers, FailingWriterTest,
                         ::testing::Values(FaultingWriter, HangingWriter),
                         [](const ::testing::TestParamInfo<st::TFatalSignalWriter>& info) {
                             return std::string(info.param == FaultingWriter ? "Faulting"
                                                                             : "Hanging");
                         });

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
