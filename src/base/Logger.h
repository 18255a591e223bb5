// The process-wide logger "Addin". Records written before the log is configured are kept
// and written once it is, so start-up warnings are not lost.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/log/LogEvent.h"

namespace zelvanto {

using TLogLevel = platform::log::TLogLevel;

// The log file's name in the per-user folder.
inline constexpr std::string_view LogFileName = "EAZelvantoAddin64.log";

class TLogger {
  public:
    void Trace(std::string_view message) { Write(TLogLevel::Trace, message); }
    void Debug(std::string_view message) { Write(TLogLevel::Debug, message); }
    void Info(std::string_view message) { Write(TLogLevel::Info, message); }
    void Warn(std::string_view message) { Write(TLogLevel::Warn, message); }
    void Error(std::string_view message) { Write(TLogLevel::Error, message); }
    void Fatal(std::string_view message) { Write(TLogLevel::Fatal, message); }
    // A record about an exception holds the message only: the exception itself has been
    // logged by the exception notifier when it was raised.
    void Debug(std::string_view message, const std::exception&) {
        Write(TLogLevel::Debug, message);
    }
    void Info(std::string_view message, const std::exception&) { Write(TLogLevel::Info, message); }
    void Warn(std::string_view message, const std::exception&) { Write(TLogLevel::Warn, message); }
    void Error(std::string_view message, const std::exception&) {
        Write(TLogLevel::Error, message);
    }

    // Never throws: a failure to write is reported once to standard error.
    void Write(TLogLevel level, std::string_view message);
};

// The logger named "Addin".
TLogger& Log();

// The property lines that configure the log to the given file: threshold and root level info,
// one rolling file appender "ROOT" that appends, 2 MB per file, 10 backups, and the record
// "%d [%p] %c (%t) - %m%n" with the date format "yyyy-mm-dd hh:MM:ss,zzz".
std::string LogConfiguration(const std::filesystem::path& logFile);

// Configures the log to LogFileName in the given per-user folder (created when missing) and
// writes the records kept until now. Raises platform::Exception for an unusable folder name.
void ConfigureLog(const std::filesystem::path& folder);
bool LogConfigured();
// The log file's full path, empty before ConfigureLog.
std::filesystem::path LogFilePath();

// Writes one record at level error without taking any lock, for a handler of a fatal signal:
// to the log file when the log is configured, else to standard error.
void WriteFatalRecord(std::string_view message) noexcept;

// A URL as it may appear in a log record or a message: without user name and password,
// and with the values of query parameters that carry a password replaced by "***".
std::string RedactUrl(std::string_view url);

}  // namespace zelvanto
