// The fatal-signal handler when a fault comes on a worker thread, or on two threads at once, and
// the process's own alarm beside its watchdog. Each run is a child process with real threads;
// the SIGSEGV handler installed before ours tells what it saw.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>

#include "platform/stacktrace/FatalSignals.h"
#include "support/ChildProcess.h"

namespace zelvanto {
namespace {

namespace st = platform::stacktrace;
using testing::DescribeStatus;
using testing::StatusOfChild;

constexpr long long kWatchdogMilliseconds = 5000;  // how long the handler lets a writer run
constexpr long long kMarginMilliseconds = 3000;    // generous: the machines are shared

long long NowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

void* NewProtectedPage() {
    return ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

[[gnu::noinline]] void WriteTo(void* page) {
    *static_cast<volatile int*>(page) = 1;
}

void InstallPreviousHandler(void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
}

// A pipe from the child process to the test; the test reads it once the child has ended.
class ChildPipe {
  public:
    ChildPipe() {
        int ends[2];
        if (::pipe(ends) == 0) {
            FRead = ends[0];
            FWrite = ends[1];
        }
    }
    ~ChildPipe() {
        CloseWriteEnd();
        if (FRead >= 0) ::close(FRead);
    }
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;

    int WriteEnd() const { return FWrite; }

    // Everything the child wrote (at most a pipe's buffer, which the child cannot outgrow
    // without blocking).
    std::string ReadAll() {
        CloseWriteEnd();
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while (FRead >= 0 && (got = ::read(FRead, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

  private:
    void CloseWriteEnd() {
        if (FWrite >= 0) ::close(FWrite);
        FWrite = -1;
    }
    int FRead = -1;
    int FWrite = -1;
};

void WriteAll(int fd, const void* data, std::size_t size) {
    [[maybe_unused]] const ssize_t written = ::write(fd, data, size);
}

// A worker faults and the writer hangs until the watchdog cuts it short.
struct PassedOn {
    pid_t FaultingThread = 0;
    pid_t HandlerThread = 0;
    void* Page = nullptr;
    void* Address = nullptr;  // the handler's si_addr
    long long AfterMilliseconds = -1;
};
PassedOn gPassedOn;
long long gFaultedAt = 0;
int gTell = -1;

void TellAndExit(int, siginfo_t* info, void*) {
    gPassedOn.HandlerThread = ::gettid();
    gPassedOn.Address = info ? info->si_addr : nullptr;
    gPassedOn.AfterMilliseconds = NowMilliseconds() - gFaultedAt;
    WriteAll(gTell, &gPassedOn, sizeof gPassedOn);
    ::_exit(42);
}

void HangingWriter(const st::TFatalSignal&) noexcept {
    for (;;) ::pause();
}

TEST(FatalSignalsTest, AWorkerFaultWithAHangingWriterGoesToThePreviousHandlerOnThatWorker) {
    ChildPipe pipe;
    const int status = StatusOfChild([&] {
        gTell = pipe.WriteEnd();
        InstallPreviousHandler(TellAndExit);
        st::InstallFatalSignalHandlers(HangingWriter);
        std::thread worker([] {
            st::EnsureAlternateSignalStack();
            gPassedOn.FaultingThread = ::gettid();
            gPassedOn.Page = NewProtectedPage();
            gFaultedAt = NowMilliseconds();
            WriteTo(gPassedOn.Page);
        });
        worker.join();
        ::_exit(99);  // the fault was lost
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << DescribeStatus(status);
    const std::string told = pipe.ReadAll();
    ASSERT_EQ(told.size(), sizeof(PassedOn));
    PassedOn seen;
    told.copy(reinterpret_cast<char*>(&seen), sizeof seen);
    EXPECT_EQ(seen.HandlerThread, seen.FaultingThread) << "passed on on another thread";
    EXPECT_EQ(seen.Address, seen.Page) << "passed on with another signal's information";
    EXPECT_LT(seen.AfterMilliseconds, kWatchdogMilliseconds + kMarginMilliseconds);
    ::testing::Test::RecordProperty("PassedOnAfterMilliseconds",
                                    std::to_string(seen.AfterMilliseconds));
}

// Two threads fault at once; the writer takes long enough that the second fault comes while
// the first is being written. The handler before ours notes where it ran and what it was given,
// then leaves to the faulting thread's own recovery point, so that the process goes on.
constexpr int kRuns = 20;
constexpr int kFaultingThreads = 2;
constexpr long kWriterNanoseconds = 100'000'000;

struct FaultingThread {
    pid_t Thread = 0;
    void* Page = nullptr;
    pid_t HandlerThread = 0;
    void* Address = nullptr;  // the handler's si_addr
};
FaultingThread gThreads[kFaultingThreads];
std::atomic<int> gReady{0};
std::atomic<int> gRecordCount{0};
void* gRecords[kFaultingThreads * 2];  // the fault address of each record written
thread_local int tThreadIndex = -1;
thread_local sigjmp_buf tRecovery;

void NoteAndRecover(int, siginfo_t* info, void*) {
    FaultingThread& self = gThreads[tThreadIndex];
    self.HandlerThread = ::gettid();
    self.Address = info ? info->si_addr : nullptr;
    siglongjmp(tRecovery, 1);
}

void SlowWriter(const st::TFatalSignal& signal) noexcept {
    const timespec writing{0, kWriterNanoseconds};
    ::nanosleep(&writing, nullptr);
    const int at = gRecordCount.fetch_add(1);
    if (at < static_cast<int>(std::size(gRecords))) gRecords[at] = signal.FaultAddress;
}

void FaultWithTheOthers(int index) {
    st::EnsureAlternateSignalStack();
    tThreadIndex = index;
    gThreads[index].Thread = ::gettid();
    gThreads[index].Page = NewProtectedPage();
    gReady.fetch_add(1);
    while (gReady.load() < kFaultingThreads) {  // the child's time limit bounds the wait
    }
    if (sigsetjmp(tRecovery, 1) == 0) WriteTo(gThreads[index].Page);
}

int RecordsOf(const void* page) {
    const int count = std::min(gRecordCount.load(), static_cast<int>(std::size(gRecords)));
    return static_cast<int>(std::count(gRecords, gRecords + count, page));
}

// One line per faulting thread.
std::string Outcome() {
    std::string text;
    for (const FaultingThread& thread : gThreads) {
        text += thread.HandlerThread == thread.Thread ? "own thread" : "another thread";
        text += thread.Address == thread.Page ? ", own address, " : ", another address, ";
        text += std::to_string(RecordsOf(thread.Page)) + " record(s)\n";
    }
    return text;
}

TEST(FatalSignalsTest, TwoThreadsFaultingAtOnceEachPassOnTheirOwnSignalOnTheirOwnThread) {
    std::string expected;
    for (int i = 0; i < kFaultingThreads; ++i) expected += "own thread, own address, 1 record(s)\n";
    std::string failures;
    for (int run = 1; run <= kRuns; ++run) {
        ChildPipe pipe;
        const int status = StatusOfChild(
            [&] {
                InstallPreviousHandler(NoteAndRecover);
                st::InstallFatalSignalHandlers(SlowWriter);
                std::thread first(FaultWithTheOthers, 0);
                std::thread second(FaultWithTheOthers, 1);
                first.join();
                second.join();
                const std::string outcome = Outcome();
                WriteAll(pipe.WriteEnd(), outcome.data(), outcome.size());
            },
            std::chrono::seconds(30));
        const std::string outcome = pipe.ReadAll();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || outcome != expected)
            failures +=
                "run " + std::to_string(run) + ", " + DescribeStatus(status) + ":\n" + outcome;
    }
    EXPECT_EQ(failures, "");
}

// The process's own alarm, due while a record is being written, still reaches its handler,
// once the record is written.
std::atomic<int> gRecordsWhenAlarmed{-1};

void OnProcessAlarm(int) {
    gRecordsWhenAlarmed.store(gRecordCount.load());
}

void Recover(int, siginfo_t*, void*) {
    siglongjmp(tRecovery, 1);
}

TEST(FatalSignalsTest, TheProcessAlarmDueDuringAWriteReachesItsHandlerAfterTheWrite) {
    ChildPipe pipe;
    const int status = StatusOfChild([&] {
        ::signal(SIGALRM, OnProcessAlarm);
        InstallPreviousHandler(Recover);
        st::InstallFatalSignalHandlers(SlowWriter);
        const itimerval halfwayThroughTheWrite{{0, 0}, {0, kWriterNanoseconds / 1000 / 2}};
        ::setitimer(ITIMER_REAL, &halfwayThroughTheWrite, nullptr);
        if (sigsetjmp(tRecovery, 1) == 0) WriteTo(NewProtectedPage());
        const long long deadline = NowMilliseconds() + kMarginMilliseconds;
        while (gRecordsWhenAlarmed.load() < 0 && NowMilliseconds() < deadline) ::usleep(10'000);
        const std::string seen = std::to_string(gRecordsWhenAlarmed.load());
        WriteAll(pipe.WriteEnd(), seen.data(), seen.size());
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    EXPECT_EQ(pipe.ReadAll(), "1") << "records written when the alarm came (-1: it never came)";
}

}  // namespace
}  // namespace zelvanto
