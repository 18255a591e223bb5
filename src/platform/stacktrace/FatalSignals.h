// Operating-system exceptions: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is
// handed to one writer on an alternate signal stack, then passed on to the action that was in
// place before the handler was installed, as the kernel would have delivered it: a handler of
// the host's is called with the signal's information and context (with its own mask and flags;
// when it returns, the process goes on), an ignored signal stays ignored unless a fault raised
// it, and the default action ends the process by the signal.
#pragma once

#include <cstddef>

namespace zelvanto::platform::stacktrace {

struct TFatalSignal {
    int Number = 0;
    const char* Name = "";         // "SIGSEGV"
    const char* Description = "";  // "Segmentation fault"
    void* FaultAddress = nullptr;  // the address that was accessed, where the signal has one
    bool HasFaultAddress = false;
    void* ExceptAddr = nullptr;     // the instruction that raised the signal
    void* const* Frames = nullptr;  // the stack from ExceptAddr outwards
    std::size_t FrameCount = 0;
};

// Runs inside the signal handler: should do as little as it can, and must not throw.
using TFatalSignalWriter = void (*)(const TFatalSignal& signal) noexcept;

// Installs the handler for the five signals (replacing a previous writer) and gives the calling
// thread an alternate signal stack. A writer that faults itself, or hangs (cut short by a
// watchdog that signals its own thread only), is given up, and the signal still goes on to the
// previous action. One thread writes at a time: a thread that faults while another writes waits
// for that writer, at most the watchdog's time and a second, then writes its own record, or
// passes its signal on without one when the wait runs out.
void InstallFatalSignalHandlers(TFatalSignalWriter writer);
// Restores the actions that were in place before.
void UninstallFatalSignalHandlers();
bool FatalSignalHandlersInstalled();

// Gives the calling thread an alternate signal stack if it has none, so that a stack overflow
// on it can still be reported.
void EnsureAlternateSignalStack();

}  // namespace zelvanto::platform::stacktrace
