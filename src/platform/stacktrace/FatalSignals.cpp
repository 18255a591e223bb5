#include "platform/stacktrace/FatalSignals.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <iterator>
#include <memory>

#include "platform/stacktrace/StackInfo.h"

namespace zelvanto::platform::stacktrace {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = std::size(kSignals);
constexpr unsigned kWatchdogSeconds = 5;
constexpr std::size_t kMaxFrames = 64;
// Symbol lookup runs on this stack too: keep it roomy.
constexpr std::size_t kAlternateStackSize = 256 * 1024;

struct TSignalName {
    int Number;
    const char* Name;
    const char* Description;
};
constexpr TSignalName kSignalNames[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating-point exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
};

std::atomic<TFatalSignalWriter> gWriter{nullptr};
struct sigaction gPrevious[kSignalCount];
std::atomic<bool> gInstalled{false};
volatile sig_atomic_t gWriting = 0;  // the writer runs
sigjmp_buf gWriterEscape;            // where a writer that failed or hung is left
void* gFrames[kMaxFrames + 1];

// Ends the process by the signal, as its default action does.
void DieBy(int number) {
    ::signal(number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

void OnWatchdog(int) {
    if (gWriting) siglongjmp(gWriterEscape, 1);
}

void* InstructionAddress(void* context) {
    const auto* ucontext = static_cast<const ucontext_t*>(context);
    if (!ucontext) return nullptr;
#if defined(__x86_64__)
    return reinterpret_cast<void*>(ucontext->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(ucontext->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

// Only a signal that the kernel raised for a fault carries the faulting address; one sent
// with kill or raise does not.
bool RaisedForAFault(int number, const siginfo_t* info) {
    const bool faultSignal =
        number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE;
    return faultSignal && info && info->si_code > 0;
}

TFatalSignal DescribeSignal(int number, siginfo_t* info, void* context) {
    TFatalSignal signal;
    signal.Number = number;
    for (const TSignalName& name : kSignalNames)
        if (name.Number == number) {
            signal.Name = name.Name;
            signal.Description = name.Description;
        }
    signal.HasFaultAddress = RaisedForAFault(number, info);
    signal.FaultAddress = signal.HasFaultAddress ? info->si_addr : nullptr;
    signal.ExceptAddr = InstructionAddress(context);

    const std::size_t stored = boost::stacktrace::safe_dump_to(0, gFrames, sizeof gFrames);
    std::size_t count = stored > 0 ? stored - 1 : 0;
    void** first = gFrames;
    if (signal.ExceptAddr) {
        void** found = std::find(gFrames, gFrames + count, signal.ExceptAddr);
        if (found != gFrames + count) {
            count -= static_cast<std::size_t>(found - gFrames);
            first = found;
        }
    }
    signal.Frames = first;
    signal.FrameCount = count;
    return signal;
}

// Runs the writer under the watchdog, then gives SIGALRM's action and alarm back as they were.
// A writer that faults or hangs is left where it was, and its record given up.
void WriteRecord(int number, siginfo_t* info, void* context) {
    const TFatalSignalWriter writer = gWriter.load();
    if (!writer) return;
    struct sigaction watchdog {};
    watchdog.sa_handler = OnWatchdog;
    watchdog.sa_flags = SA_NODEFER;
    sigemptyset(&watchdog.sa_mask);
    struct sigaction alarmAction {};
    ::sigaction(SIGALRM, &watchdog, &alarmAction);
    const unsigned alarmLeft = ::alarm(kWatchdogSeconds);
    gWriting = 1;
    if (sigsetjmp(gWriterEscape, 1) == 0) writer(DescribeSignal(number, info, context));
    gWriting = 0;
    ::alarm(0);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    if (alarmLeft > 0) ::alarm(alarmLeft);
}

// Hands the signal to the action that was in place before ours, as the kernel would have
// delivered it: the default action ends the process; an ignored signal is ignored, unless a
// fault raised it (the instruction would only fault again); a handler runs with its own mask
// and flags (so, unless it asked for SA_NODEFER, a fault inside it ends the process by the
// signal), and when it returns, so does ours.
void PassOn(int number, siginfo_t* info, void* context) {
    const auto* found = std::find(std::begin(kSignals), std::end(kSignals), number);
    if (found == std::end(kSignals)) DieBy(number);
    const struct sigaction& previous = gPrevious[found - std::begin(kSignals)];
    if (previous.sa_handler == SIG_DFL) DieBy(number);
    if (previous.sa_handler == SIG_IGN) {
        if (RaisedForAFault(number, info)) DieBy(number);
        return;
    }
    if (previous.sa_flags & SA_RESETHAND) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        ::sigaction(number, &defaults, nullptr);
    }
    sigset_t blocked = previous.sa_mask;
    if (!(previous.sa_flags & SA_NODEFER)) sigaddset(&blocked, number);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(number, info, context);
    else
        previous.sa_handler(number);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void OnFatalSignal(int number, siginfo_t* info, void* context) {
    if (gWriting) siglongjmp(gWriterEscape, 1);  // the writer itself failed
    WriteRecord(number, info, context);
    PassOn(number, info, context);
}

struct TAlternateStack {
    std::unique_ptr<char[]> Memory;
    ~TAlternateStack() {
        if (!Memory) return;
        stack_t none{};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    }
};

thread_local TAlternateStack tAlternateStack;

}  // namespace

void EnsureAlternateSignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    const std::size_t size = std::max<std::size_t>(
        kAlternateStackSize, minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
    tAlternateStack.Memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = tAlternateStack.Memory.get();
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) tAlternateStack.Memory.reset();
}

void InstallFatalSignalHandlers(TFatalSignalWriter writer) {
    gWriter.store(writer);
    EnsureAlternateSignalStack();
    PrepareStackInfo();  // load the debug information now, not inside the handler
    if (gInstalled.exchange(true)) return;
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

void UninstallFatalSignalHandlers() {
    if (!gInstalled.exchange(false)) return;
    for (std::size_t i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gWriter.store(nullptr);
}

bool FatalSignalHandlersInstalled() {
    return gInstalled.load();
}

}  // namespace zelvanto::platform::stacktrace
