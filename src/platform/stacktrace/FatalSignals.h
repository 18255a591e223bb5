// Operating-system exceptions: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is
// handed to one writer on an alternate signal stack, then the process ends as it would have
// without the handler (the signal is raised again with its default action).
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
// thread an alternate signal stack. A writer that hangs or faults itself is cut short by a
// watchdog, and the process still ends by the original signal.
void InstallFatalSignalHandlers(TFatalSignalWriter writer);
// Restores the actions that were in place before.
void UninstallFatalSignalHandlers();
bool FatalSignalHandlersInstalled();

// Gives the calling thread an alternate signal stack if it has none, so that a stack overflow
// on it can still be reported.
void EnsureAlternateSignalStack();

}  // namespace zelvanto::platform::stacktrace
