// The process-wide logger "Addin". Records written before the log is configured are kept
// and written once it is, so start-up warnings are not lost.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace zelvanto {

enum class TLogLevel { Debug, Info, Warn, Error, Fatal };

class TLogger {
public:
    void Debug(std::string_view message) { Write(TLogLevel::Debug, message); }
    void Info(std::string_view message) { Write(TLogLevel::Info, message); }
    void Warn(std::string_view message) { Write(TLogLevel::Warn, message); }
    void Error(std::string_view message) { Write(TLogLevel::Error, message); }
    // A record about an exception holds the message only.
    void Error(std::string_view message, const std::exception&) { Write(TLogLevel::Error, message); }
    void Fatal(std::string_view message) { Write(TLogLevel::Fatal, message); }

    void Write(TLogLevel level, std::string_view message);
};

// The logger named "Addin".
TLogger& Log();

// A URL as it may appear in a log record or a message: without user name and password,
// and with the values of query parameters that carry a password replaced by "***".
std::string RedactUrl(std::string_view url);

}  // namespace zelvanto
