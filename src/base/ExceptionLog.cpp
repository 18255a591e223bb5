/*
 * Builds the log's exception entries and writes fatal-signal entries through the log's lock-free
 * writer. Each entry is a headline, a location line and any stack lines, each ended by a CR LF
 * pair through AddLine. FormatExceptionEntry takes its frames from the thread's last exception
 * when frame tracking is on. FormatOSExceptionEntry takes them from the signal record itself.
 */
#include "base/ExceptionLog.h"

#include "base/Logger.h"
#include "platform/stacktrace/StackInfo.h"

namespace zelvanto {

namespace st = platform::stacktrace;

namespace {

constexpr std::string_view kLineBreak = "\r\n";

void AddLine(std::string& text, std::string_view line) {
    text += line;
    text += kLineBreak;
}

// firstIsExact is passed through to the stack formatter. FormatOSExceptionEntry sets it only when
// the first captured frame is the faulting address.
void AddStack(std::string& text, std::span<void* const> frames, bool firstIsExact = false) {
    for (const std::string& line : st::StackToStrings(frames, firstIsExact)) AddLine(text, line);
}

// Runs inside the fatal-signal handler, so nothing may escape. If formatting throws, a fixed
// headline is written instead, so a record is still left.
void WriteOSException(const st::TFatalSignal& signal) noexcept {
    try {
        WriteFatalRecord(FormatOSExceptionEntry(signal));
    } catch (...) {
        WriteFatalRecord("Exception (OS Exception)");
    }
}

}  // namespace

std::string ExceptionHeadline(std::string_view className, const std::string* message, bool isOS) {
    std::string line = "Exception ";
    line += className;
    // A null message leaves the class name alone. An empty message still adds ": ".
    if (message) line += ": " + *message;
    if (isOS) line += " (OS Exception)";
    return line;
}

std::string ExceptionLocationLine(const void* exceptAddr, bool isReturnAddress) {
    const st::TLocationInfo info = st::GetLocationInfo(exceptAddr, isReturnAddress);
    return "  Exception occured at $" + st::HexAddress(exceptAddr) + " (Module \"" + info.UnitName +
           "\", Procedure \"" + info.ProcedureName + "\", Unit \"" + info.SourceName + "\", Line " +
           std::to_string(info.LineNumber) + ")";
}

std::string FormatExceptionEntry(const st::TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS) {
    std::string entry;
    std::string message;
    const std::exception* exception = ExceptObj.AsException();
    if (exception) message = exception->what();
    // Only objects that are std::exception give a message. Any other thrown object gives
    // "Exception <class>" alone.
    AddLine(entry, ExceptionHeadline(ExceptObj.ClassName(), exception ? &message : nullptr, IsOS));
    // The default isReturnAddress of true applies: the address of a throw is a return address.
    AddLine(entry, ExceptionLocationLine(ExceptAddr));
    if (st::TrackingOptions() & st::toExceptionFrames) AddStack(entry, st::LastExceptStack());
    return entry;
}

std::string FormatOSExceptionEntry(const st::TFatalSignal& signal) {
    std::string message = signal.Description;
    if (signal.HasFaultAddress) message += " at address " + st::HexAddress(signal.FaultAddress);
    std::string entry;
    AddLine(entry, ExceptionHeadline(signal.Name, &message, true));
    // False: a signal's address is the faulting instruction itself, not a return address.
    AddLine(entry, ExceptionLocationLine(signal.ExceptAddr, false));
    const std::span<void* const> frames(signal.Frames, signal.FrameCount);
    // Frames {ExceptAddr, a, b} set firstIsExact. An empty frame list gives no stack lines and
    // false.
    AddStack(entry, frames, !frames.empty() && frames.front() == signal.ExceptAddr);
    return entry;
}

void StartOSExceptionLogging() {
    st::InstallFatalSignalHandlers(WriteOSException);
}
void StopOSExceptionLogging() {
    st::UninstallFatalSignalHandlers();
}

}  // namespace zelvanto
