/*
 * Keeps one process-wide log state behind a mutex. Before ConfigureLog, records are queued in
 * Pending up to a limit, and later ones are only counted. ConfigureLog builds the hierarchy from
 * property text, then flushes the queue in order and reports the dropped count. After that, Write
 * sends each record straight to the "Addin" logger. WriteFatalRecord takes no lock and reads only
 * the atomic FatalFile pointer, writing through the file appender's layout and descriptor, or to
 * standard error.
 */
#include "base/Logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "platform/http/Url.h"
#include "platform/log/LogLogger.h"
#include "platform/log/PropertyConfigurator.h"
#include "platform/log/RollingFileAppender.h"
#include "platform/stacktrace/ExceptionTracking.h"

namespace zelvanto {

namespace log = platform::log;

namespace {

constexpr std::string_view kLoggerName = "Addin";
// Records kept before configuration; a start-up that never configures the log must not grow
// without bound.
constexpr std::size_t kMaxPendingRecords = 1000;

struct TLogState {
    std::mutex Lock;
    log::TLogHierarchy Hierarchy;
    log::TLogLogger* Addin = nullptr;  // set once configured
    std::shared_ptr<log::TLogRollingFileAppender> File;
    // A copy of File.get() that can be read without the lock. It is cleared while the
    // configuration is replaced.
    std::atomic<log::TLogRollingFileAppender*> FatalFile{nullptr};
    std::vector<log::TLogEvent> Pending;
    std::size_t DroppedPending = 0;
    std::filesystem::path FilePath;
};

// A function-local static is built on first use, so records written before other units'
// initializers run still find it.
TLogState& State() {
    static TLogState state;
    return state;
}

void WritePending(TLogState& state) {
    // Queued records go out in the order they were written, and the dropped-count warning follows
    // them.
    for (const log::TLogEvent& event : state.Pending) state.Addin->Log(event);
    if (state.DroppedPending > 0)
        state.Addin->Warn(std::to_string(state.DroppedPending) +
                          " log records written before the log was configured were dropped");
    state.Pending.clear();
    // Releases the buffer, because once Addin is set, Write never queues again.
    state.Pending.shrink_to_fit();
    state.DroppedPending = 0;
}

}  // namespace

void TLogger::Write(TLogLevel level, std::string_view message) {
    // A throw inside the log must not reach the exception notifier, which logs too.
    platform::stacktrace::TSuppressExceptNotification quiet;
    try {
        log::TLogEvent event =
            log::MakeLogEvent(level, std::string(kLoggerName), std::string(message));
        TLogState& state = State();
        std::lock_guard guard(state.Lock);
        // The check is under the lock, so a record cannot be queued after WritePending has emptied
        // Pending.
        if (state.Addin) {
            state.Addin->Log(event);
        } else if (state.Pending.size() < kMaxPendingRecords) {
            state.Pending.push_back(std::move(event));
        } else {
            // For example, the 1001st record before configuration only raises the count that is
            // reported later.
            ++state.DroppedPending;
        }
    } catch (const std::exception& error) {
        // Only std::exception is caught, and its text goes to standard error.
        std::fprintf(stderr, "log: %s\n", error.what());
    }
}

TLogger& Log() {
    static TLogger logger;
    return logger;
}

std::string LogConfiguration(const std::filesystem::path& logFile) {
    return "log4d.configDebug=false\n"
           "log4d.threshold=info\n"
           "log4d.loggerFactory=TLogDefaultLoggerFactory\n"
           "log4d.rootLogger=INFO,ROOT\n"
           "log4d.appender.ROOT=TLogRollingFileAppender\n"
           "log4d.appender.ROOT.append=TRUE\n"
           "log4d.appender.ROOT.fileName=" +
           logFile.string() +
           "\n"
           "log4d.appender.ROOT.errorHandler=TLogOnlyOnceErrorHandler\n"
           "log4d.appender.ROOT.layout=TLogPatternLayout\n"
           "log4d.appender.ROOT.layout.dateFormat=yyyy-mm-dd hh:MM:ss,zzz\n"
           "log4d.appender.ROOT.layout.pattern=%d [%p] %c (%t) - %m%n\n"
           "log4d.appender.ROOT.maxBackupIndex=10\n"
           "log4d.appender.ROOT.maxFileSize=2MB\n";
}

void ConfigureLog(const std::filesystem::path& folder) {
    // For folder "/x/y", the file is "/x/y/EAZelvantoAddin64.log".
    const std::filesystem::path file = folder / std::string(LogFileName);
    // The path goes into a line of the configuration text: a line break would add lines.
    if (file.string().find_first_of("\r\n") != std::string::npos)
        throw platform::Exception("The log folder \"" + folder.string() +
                                  "\" has a line break in its name");
    platform::stacktrace::TSuppressExceptNotification quiet;
    TLogState& state = State();
    std::lock_guard guard(state.Lock);
    // Cleared first, so a fatal record written while the appender is being replaced goes to
    // standard error.
    state.FatalFile.store(nullptr);
    log::TLogPropertyConfigurator::Configure(state.Hierarchy, LogConfiguration(file));
    state.Addin = &state.Hierarchy.GetLogger(kLoggerName);
    // The cast gives null if ROOT is not a rolling file appender. FatalFile then stays null, and
    // fatal records go to standard error.
    state.File = std::dynamic_pointer_cast<log::TLogRollingFileAppender>(
        state.Hierarchy.Root().Appender("ROOT"));
    state.FatalFile.store(state.File.get());
    state.FilePath = file;
    // Still under the lock, so queued records are written before any record from a later Write.
    WritePending(state);
}

bool LogConfigured() {
    TLogState& state = State();
    std::lock_guard guard(state.Lock);
    return state.Addin != nullptr;
}

std::filesystem::path LogFilePath() {
    TLogState& state = State();
    std::lock_guard guard(state.Lock);
    return state.FilePath;
}

void WriteFatalRecord(std::string_view message) noexcept {
    try {
        const log::TLogEvent event =
            log::MakeLogEvent(TLogLevel::Error, std::string(kLoggerName), std::string(message));
        log::TLogRollingFileAppender* file = State().FatalFile.load();
        log::TLogLayout* layout = file ? file->Layout() : nullptr;
        const int fd = file ? file->Descriptor() : -1;
        // Both the layout and an open descriptor are needed. Otherwise the bare message goes to
        // standard error with a line break added.
        if (layout && fd >= 0) {
            platform::WriteWhole(fd, layout->Format(event));
            return;
        }
        platform::WriteWhole(STDERR_FILENO, std::string(message) + "\n");
    } catch (...) {
        // The last resort writes the message without a line break.
        platform::WriteWhole(STDERR_FILENO, message);
    }
}

std::string RedactUrl(std::string_view url) {
    return platform::http::RedactUrl(url);
}

}  // namespace zelvanto
