// Levels and the event that a logger hands to its appenders.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zelvanto::platform::log {

enum class TLogLevel { All, Trace, Debug, Info, Warn, Error, Fatal, Off };

// The level's name in lower case, as records show it ("info", "warn", "error").
std::string_view LevelName(TLogLevel level);
// A level from its name in any case; nothing for an unknown name.
std::optional<TLogLevel> LevelFromName(std::string_view name);

// The kernel's numeric id of the calling thread (what gettid answers).
long CurrentThreadId();

struct TLogEvent {
    TLogLevel Level = TLogLevel::Info;
    std::chrono::system_clock::time_point Time;
    long ThreadId = 0;
    std::string LoggerName;
    std::string Message;
};

// An event stamped now, on the calling thread.
TLogEvent MakeLogEvent(TLogLevel level, std::string loggerName, std::string message);

}  // namespace zelvanto::platform::log
