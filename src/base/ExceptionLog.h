// The exception entry of the log: one record at level error whose message has the exception's
// class and message, the place where it was raised and its stack trace, each line followed by
// a line break. The add-in's exception notifier is: format the entry, then Log().Error(entry).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/stacktrace/ExceptionTracking.h"
#include "platform/stacktrace/FatalSignals.h"

namespace zelvanto {

// "Exception " + class name, then ": " + message when there is one, then " (OS Exception)".
std::string ExceptionHeadline(std::string_view className, const std::string* message, bool isOS);

// "  Exception occured at $ADDRESS (Module "unit", Procedure "procedure", Unit "file", Line n)".
// A return address (that of a throw) is looked up at the call before it.
std::string ExceptionLocationLine(const void* exceptAddr, bool isReturnAddress = true);

// The whole entry for a thrown object; the stack lines are those of the calling thread's last
// exception, when the tracking options capture frames.
std::string FormatExceptionEntry(const platform::stacktrace::TExceptObject& ExceptObj,
                                 void* ExceptAddr, bool IsOS);

// The entry for a fatal signal: class the signal's name, message its description (with the
// address accessed, where there is one), " (OS Exception)", the faulting instruction's place.
std::string FormatOSExceptionEntry(const platform::stacktrace::TFatalSignal& signal);

// A fatal signal writes its entry to the log and the process then ends by the signal.
void StartOSExceptionLogging();
void StopOSExceptionLogging();

}  // namespace zelvanto
