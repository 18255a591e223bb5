#include "platform/stacktrace/FatalSignals.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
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
// A thread that faults while another writes waits this long for that writer (which the
// watchdog cuts short), then passes its signal on without a record.
constexpr long long kWriterWaitMilliseconds = kWatchdogSeconds * 1000LL + 1000;
constexpr long kWaitStepNanoseconds = 10'000'000;
constexpr int kWatchdogTag = 0x7a65;  // the watchdog's signal value, told from other SIGALRMs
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

// One thread writes at a time: the writer slot holds the kernel id of the thread that owns it
// (0: free). Only the owner uses the escape, the frames and the SIGALRM action below.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler's atomics must be lock-free to be signal-safe");
std::atomic<pid_t> gWriterThread{0};
std::atomic<bool> gEscapeReady{false};  // gWriterEscape holds the owner's writer state
sigjmp_buf gWriterEscape;               // where a writer that failed or hung is left
void* gFrames[kMaxFrames + 1];
std::atomic<bool> gAlarmHeld{false};  // a SIGALRM not of the watchdog came during a write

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

long long MonotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1'000'000;
}

bool OwnsWriterSlot() {
    return gWriterThread.load() == ::gettid();
}

bool IsWatchdogTick(const siginfo_t* info) {
    return info && info->si_code == SI_TIMER && info->si_value.sival_int == kWatchdogTag;
}

// Cuts short only the writer that runs on this thread. Any other SIGALRM (the host's own) is
// held, and raised again once the host's action is back.
void OnAlarm(int, siginfo_t* info, void*) {
    if (!IsWatchdogTick(info)) {
        gAlarmHeld.store(true);
        return;
    }
    if (OwnsWriterSlot() && gEscapeReady.load()) siglongjmp(gWriterEscape, 1);
}

// The writer slot, taken for the calling thread: a thread that finds it taken waits for the
// other writer, which its watchdog bounds, then gives up.
class TWriterSlot {
  public:
    explicit TWriterSlot(pid_t thread) {
        const long long deadline = MonotonicMilliseconds() + kWriterWaitMilliseconds;
        for (;;) {
            pid_t free = 0;
            if (gWriterThread.compare_exchange_strong(free, thread)) {
                FHeld = true;
                return;
            }
            if (MonotonicMilliseconds() >= deadline) return;
            const timespec step{0, kWaitStepNanoseconds};
            ::nanosleep(&step, nullptr);
        }
    }
    ~TWriterSlot() {
        if (FHeld) gWriterThread.store(0);
    }
    TWriterSlot(const TWriterSlot&) = delete;
    TWriterSlot& operator=(const TWriterSlot&) = delete;

    bool Taken() const { return FHeld; }

  private:
    bool FHeld = false;
};

// Hands SIGALRM to OnAlarm; answers the action it had. A host's alarm that OnAlarm holds
// returns into the writer, whose interrupted calls the kernel makes again where it can.
struct sigaction HandleAlarmsByWatchdog() {
    struct sigaction onAlarm {};
    onAlarm.sa_sigaction = OnAlarm;
    onAlarm.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset(&onAlarm.sa_mask);
    struct sigaction previous {};
    ::sigaction(SIGALRM, &onAlarm, &previous);
    return previous;
}

// Lets SIGALRM reach the calling thread, which may block it; answers the mask it had.
sigset_t UnblockAlarmOnThisThread() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t previous;
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, &previous);
    return previous;
}

// A timer that sends the watchdog's SIGALRM to `thread` only, once, after kWatchdogSeconds.
// Raw system calls: the library's timer_create is not signal-safe.
bool ArmThreadTimer(pid_t thread, int& timer) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event.sigev_value.sival_int = kWatchdogTag;
    event._sigev_un._tid = thread;
    if (::syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    itimerspec expiry{};
    expiry.it_value.tv_sec = kWatchdogSeconds;
    if (::syscall(SYS_timer_settime, timer, 0, &expiry, nullptr) == 0) return true;
    ::syscall(SYS_timer_delete, timer);
    return false;
}

// Cuts short a writer that hangs on this thread; no other thread, and not the process's own
// alarm, is touched. SIGALRM's action and this thread's mask go back as they were after.
class TWatchdog {
  public:
    explicit TWatchdog(pid_t thread)
        : FPreviousAction(HandleAlarmsByWatchdog()),
          FPreviousMask(UnblockAlarmOnThisThread()),
          FArmed(ArmThreadTimer(thread, FTimer)) {}
    ~TWatchdog() {
        if (FArmed) ::syscall(SYS_timer_delete, FTimer);
        ::pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
        ::sigaction(SIGALRM, &FPreviousAction, nullptr);
        if (gAlarmHeld.exchange(false)) ::kill(::getpid(), SIGALRM);
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

    bool IsArmed() const { return FArmed; }

  private:
    const struct sigaction FPreviousAction;
    const sigset_t FPreviousMask;
    int FTimer = -1;  // the kernel's timer id
    const bool FArmed;
};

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

// Runs the writer on this thread once it holds the writer slot, under its own watchdog. A
// writer that faults or hangs is left where it was, and its record given up.
void WriteRecord(pid_t thread, int number, siginfo_t* info, void* context) {
    const TFatalSignalWriter writer = gWriter.load();
    if (!writer) return;
    const TWriterSlot slot(thread);
    if (!slot.Taken()) return;
    const TWatchdog watchdog(thread);
    if (!watchdog.IsArmed()) return;  // a writer that could hang for good is not run
    if (sigsetjmp(gWriterEscape, 1) == 0) {
        gEscapeReady.store(true);
        writer(DescribeSignal(number, info, context));
    }
    gEscapeReady.store(false);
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

// Each thread passes its own signal on, with its own information and context; it never jumps
// into state that another thread saved.
void OnFatalSignal(int number, siginfo_t* info, void* context) {
    const pid_t thread = ::gettid();
    if (gWriterThread.load() != thread)
        WriteRecord(thread, number, info, context);
    else if (gEscapeReady.load())
        siglongjmp(gWriterEscape, 1);  // this thread's own writer failed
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
