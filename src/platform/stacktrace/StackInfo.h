// Where a code address lies (unit, procedure, source file, line) and the text of a stack trace,
// from the build's debug information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zelvanto::platform::stacktrace {

struct TLocationInfo {
    std::string UnitName;                   // the source file's name without folder and extension
    std::string ProcedureName;              // the function, demangled
    std::string SourceName;                 // the source file's name without folder
    int LineNumber = 0;                     // 0 when the debug information tells nothing
    std::uintptr_t OffsetFromProcName = 0;  // bytes from the function's start
    int LineOffsetFromProcStart = 0;        // lines from the function's first line
    bool HasProcedure = false;
};

// Empty texts and 0 where the debug information tells nothing. A return address should be
// given as it is: the call instruction before it is looked up.
TLocationInfo GetLocationInfo(const void* address, bool isReturnAddress = true);

// One line per frame: "[ADDRESS] Unit.Procedure (Line N, "File" + L) + $OFFSET", the address as
// 16 upper-case hexadecimal digits, L the lines from the function's first line, OFFSET the bytes
// from its start; "[ADDRESS] Procedure + $OFFSET" without line information and "[ADDRESS]"
// alone without a symbol. Module names and module-relative addresses are not shown.
std::string FormatStackFrame(const void* address, bool isReturnAddress = true);
// Frames are return addresses, except the first when firstIsExact (a signal's faulting
// instruction).
std::vector<std::string> StackToStrings(std::span<void* const> frames, bool firstIsExact = false);

// An address as 16 upper-case hexadecimal digits.
std::string HexAddress(const void* address);

// Loads the debug information now, so that a later lookup (one in a signal handler above all)
// does not have to.
void PrepareStackInfo();

}  // namespace zelvanto::platform::stacktrace
