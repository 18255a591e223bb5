#include "platform/log/LogEvent.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <utility>

#include "platform/Text.h"

namespace zelvanto::platform::log {

namespace {
constexpr std::array<std::pair<TLogLevel, std::string_view>, 8> kLevelNames{{
    {TLogLevel::All, "all"},
    {TLogLevel::Trace, "trace"},
    {TLogLevel::Debug, "debug"},
    {TLogLevel::Info, "info"},
    {TLogLevel::Warn, "warn"},
    {TLogLevel::Error, "error"},
    {TLogLevel::Fatal, "fatal"},
    {TLogLevel::Off, "off"},
}};
}  // namespace

std::string_view LevelName(TLogLevel level) {
    for (const auto& [value, name] : kLevelNames)
        if (value == level) return name;
    return "unknown";
}

std::optional<TLogLevel> LevelFromName(std::string_view name) {
    for (const auto& [value, levelName] : kLevelNames)
        if (SameText(levelName, name)) return value;
    return std::nullopt;
}

long CurrentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

TLogEvent MakeLogEvent(TLogLevel level, std::string loggerName, std::string message) {
    return TLogEvent{level, std::chrono::system_clock::now(), CurrentThreadId(),
                     std::move(loggerName), std::move(message)};
}

}  // namespace zelvanto::platform::log
