#include "platform/stacktrace/StackInfo.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace zelvanto::platform::stacktrace {

namespace {

void IgnoreError(void*, const char*, int) {}

// One state for the process: libbacktrace keeps the loaded debug information in it and is
// safe to share between threads when created "threaded".
backtrace_state* State() {
    static backtrace_state* const state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
    return state;
}

// Lookups are serialised: libbacktrace's lock-free loading of the debug information is not
// visible to the thread sanitizer, and lookups are rare (one exception's stack at a time). A
// lookup that cannot get the lock in time (a fatal signal while another thread holds it)
// answers nothing rather than wait for ever.
std::mutex gLookupLock;
constexpr int kLookupTries = 2000;  // of a millisecond each

// try_lock and nanosleep only: no timed wait, which a signal handler should not rely on.
bool LockForLookup() {
    for (int attempt = 0; attempt < kLookupTries; ++attempt) {
        if (gLookupLock.try_lock()) return true;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

std::string Demangled(const char* name) {
    if (!name) return {};
    if (std::strncmp(name, "_Z", 2) != 0) return name;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

struct TLineInfo {
    bool Found = false;
    std::string File;
    int Line = 0;
    std::string Function;
    bool Inlined = false;
};

// Called innermost first: an address in inlined code gets one call per level of inlining.
int TakeLines(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* info = static_cast<TLineInfo*>(data);
    if (!file && !function) return 0;
    if (!info->Found) {
        info->Found = true;
        info->File = file ? file : "";
        info->Line = line;
        info->Function = function ? function : "";
    } else {
        info->Inlined = true;
    }
    return 0;
}

TLineInfo LineAt(std::uintptr_t pc) {
    TLineInfo info;
    if (backtrace_state* state = State())
        backtrace_pcinfo(state, pc, TakeLines, IgnoreError, &info);
    return info;
}

struct TSymbolInfo {
    std::string Name;
    std::uintptr_t Start = 0;
};

void TakeSymbol(void* data, std::uintptr_t, const char* name, std::uintptr_t start,
                std::uintptr_t) {
    auto* info = static_cast<TSymbolInfo*>(data);
    if (name) info->Name = name;
    info->Start = start;
}

TSymbolInfo SymbolAt(std::uintptr_t pc) {
    TSymbolInfo info;
    if (backtrace_state* state = State())
        backtrace_syminfo(state, pc, TakeSymbol, IgnoreError, &info);
    return info;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string HexNumber(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

std::string HexAddress(const void* address) {
    char text[24];
    std::snprintf(text, sizeof text, "%016lX",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

void PrepareStackInfo() {
    (void)GetLocationInfo(reinterpret_cast<const void*>(&PrepareStackInfo), false);
}

TLocationInfo GetLocationInfo(const void* address, bool isReturnAddress) {
    TLocationInfo location;
    if (!address) return location;
    const auto pc = reinterpret_cast<std::uintptr_t>(address) - (isReturnAddress ? 1 : 0);
    if (!LockForLookup()) return location;
    std::lock_guard guard(gLookupLock, std::adopt_lock);
    const TLineInfo line = LineAt(pc);
    const TSymbolInfo symbol = SymbolAt(pc);
    if (line.Found && !line.File.empty()) {
        location.SourceName = BaseName(line.File);
        location.UnitName = StemOf(location.SourceName);
        location.LineNumber = line.Line;
    }
    // The symbol table's name is the qualified one (namespace, class, parameters); the debug
    // information's is the short name, but the only one for code inlined into another function.
    const bool useSymbol = !symbol.Name.empty() && !line.Inlined;
    const std::string& rawName = useSymbol || line.Function.empty() ? symbol.Name : line.Function;
    location.ProcedureName = Demangled(rawName.empty() ? nullptr : rawName.c_str());
    if (symbol.Start != 0) {
        location.HasProcedure = true;
        location.OffsetFromProcName = reinterpret_cast<std::uintptr_t>(address) - symbol.Start;
        const TLineInfo start = LineAt(symbol.Start);
        if (start.Found && start.Line > 0 && location.LineNumber >= start.Line &&
            start.File == line.File)
            location.LineOffsetFromProcStart = location.LineNumber - start.Line;
    }
    return location;
}

std::string FormatStackFrame(const void* address, bool isReturnAddress) {
    const TLocationInfo location = GetLocationInfo(address, isReturnAddress);
    std::string text = "[" + HexAddress(address) + "]";
    if (location.ProcedureName.empty()) return text;
    text += " ";
    if (!location.UnitName.empty()) text += location.UnitName + ".";
    text += location.ProcedureName;
    if (location.LineNumber > 0) {
        text +=
            " (Line " + std::to_string(location.LineNumber) + ", \"" + location.SourceName + "\"";
        text += " + " + std::to_string(location.LineOffsetFromProcStart) + ")";
    }
    if (location.HasProcedure) text += " + $" + HexNumber(location.OffsetFromProcName);
    return text;
}

std::vector<std::string> StackToStrings(std::span<void* const> frames, bool firstIsExact) {
    std::vector<std::string> lines;
    lines.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        lines.push_back(FormatStackFrame(frames[i], !(i == 0 && firstIsExact)));
    return lines;
}

}  // namespace zelvanto::platform::stacktrace
