/*
 * Implements the appender base's formatting, the report-once error handler, file size parsing and
 * the rolling file appender. Options set through SetOption or the setters take effect at
 * ActivateOptions, which reopens the file. Append formats the record outside the lock. Under FLock
 * it then counts the bytes, rolls the file over when the count passes the maximum, and writes.
 * Open, roll and write failures go to the error handler, which prints only its first message.
 */
#include "platform/log/RollingFileAppender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "platform/win/OwnFolders.h"

namespace zelvanto::platform::log {

namespace {

// Appends ".N" to the whole name, extension included: app.log with 2 gives app.log.2.
std::filesystem::path BackupName(const std::filesystem::path& file, int index) {
    std::filesystem::path backup = file;
    backup += "." + std::to_string(index);
    return backup;
}

// Anything other than "true" in any case, or "1", is false, so "yes" turns appending off.
bool IsTrue(std::string_view value) {
    return SameText(value, "true") || value == "1";
}

}  // namespace

void TLogAppender::SetLayout(std::unique_ptr<TLogLayout> layout) {
    FLayout = std::move(layout);
}

// Without a layout, the record is the message followed by CR LF.
std::string TLogAppender::FormatEvent(const TLogEvent& event) const {
    if (FLayout) return FLayout->Format(event);
    return event.Message + "\r\n";
}

void TLogOnlyOnceErrorHandler::Error(std::string_view message) {
    // exchange returns the previous value, so only one caller ever prints, even among racing
    // threads.
    if (FReported.exchange(true)) return;
    std::fprintf(stderr, "log: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Leading spaces, then digits, then an optional unit compared after UpperCase with nothing in
// between. "2MB" gives 2097152 and "512kb" gives 524288, while "2 MB" and text without digits
// throw.
std::uint64_t ParseFileSize(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t digitsStart = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (i == digitsStart)
        throw platform::Exception("Invalid file size \"" + std::string(text) + "\"");
    const std::string unit = UpperCase(text.substr(i));
    if (unit.empty() || unit == "B") return value;
    if (unit == "KB") return value * 1024;
    if (unit == "MB") return value * 1024 * 1024;
    if (unit == "GB") return value * 1024 * 1024 * 1024;
    throw platform::Exception("Invalid file size \"" + std::string(text) + "\"");
}

TLogRollingFileAppender::~TLogRollingFileAppender() {
    CloseFile();
}

// Names are compared case-insensitively and unknown names are ignored; new values take effect at
// the next ActivateOptions. std::stoi throws on text that has no number.
void TLogRollingFileAppender::SetOption(std::string_view name, std::string_view value) {
    if (SameText(name, "fileName"))
        FFileName = std::filesystem::path(std::string(value));
    else if (SameText(name, "append"))
        FAppend = IsTrue(value);
    else if (SameText(name, "maxFileSize"))
        FMaxFileSize = ParseFileSize(value);
    else if (SameText(name, "maxBackupIndex"))
        FMaxBackupIndex = std::stoi(std::string(value));
}

// Clearing FCounting makes the next Append read the reopened file's size with fstat. The file is
// truncated unless appending was asked for.
void TLogRollingFileAppender::ActivateOptions() {
    std::lock_guard guard(FLock);
    CloseFile();
    FCounting = false;
    FCurrentSize = 0;
    OpenFile(!FAppend);
}

// With an empty name no file is opened, and every Append goes to the error handler instead. A
// failed folder creation is reported but the open is still tried. Mode 0600 applies only when the
// file is created, and -1 is stored when the open fails.
void TLogRollingFileAppender::OpenFile(bool truncate) {
    if (FFileName.empty()) return;
    // The log may name what the user works on: the file and its folder are the user's alone.
    try {
        if (FFileName.has_parent_path()) win::MakePrivateFolder(FFileName.parent_path());
    } catch (const win::EFolderException& error) {
        FErrorHandler.Error(error.what());
    }
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    const int fd = ::open(FFileName.c_str(), flags, 0600);
    if (fd < 0)
        FErrorHandler.Error("Cannot open the log file \"" + FFileName.string() +
                            "\": " + std::strerror(errno));
    FDescriptor.store(fd);
}

void TLogRollingFileAppender::CloseFile() {
    // Swapping in -1 makes a second CloseFile, such as the destructor's after a roll, do nothing.
    const int fd = FDescriptor.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// Example with MaxBackupIndex 3: ".3" is removed, ".2" becomes ".3", ".1" becomes ".2" and the
// file becomes ".1", then a fresh truncated file opens. With 0, no backup is kept and the file is
// only truncated. Each filesystem call resets error, so the check sees only the final rename.
void TLogRollingFileAppender::RollOver() {
    CloseFile();
    std::error_code error;
    if (FMaxBackupIndex > 0) {
        std::filesystem::remove(BackupName(FFileName, FMaxBackupIndex), error);
        for (int index = FMaxBackupIndex - 1; index >= 1; --index) {
            const auto from = BackupName(FFileName, index);
            if (std::filesystem::exists(from, error))
                std::filesystem::rename(from, BackupName(FFileName, index + 1), error);
        }
        std::filesystem::rename(FFileName, BackupName(FFileName, 1), error);
        if (error)
            FErrorHandler.Error("Cannot roll over the log file \"" + FFileName.string() + "\"");
    }
    OpenFile(true);
}

// Reports instead of throwing, as Append promises. errno is read right after WriteWhole fails.
void TLogRollingFileAppender::WriteAll(std::string_view text) {
    const int fd = FDescriptor.load();
    if (fd < 0) {
        FErrorHandler.Error("The log file \"" + FFileName.string() + "\" is not open");
        return;
    }
    if (!WriteWhole(fd, text))
        FErrorHandler.Error("Cannot write to the log file \"" + FFileName.string() +
                            "\": " + std::strerror(errno));
}

// Example with the default 10485760-byte maximum: a file holding 10485700 bytes at the first
// Append, plus a 100-byte record, makes 10485800. That is larger, so the file rolls first and the
// count restarts at 0 before this record is written into the new file.
void TLogRollingFileAppender::Append(const TLogEvent& event) {
    const std::string record = FormatEvent(event);
    std::lock_guard guard(FLock);
    // The size is read from the file only once per activation; after that it is tracked by
    // counting. Writes made through Descriptor outside the lock are not counted.
    if (!FCounting) {
        struct stat info {};
        const int fd = FDescriptor.load();
        FCurrentSize =
            fd >= 0 && ::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
        FCounting = true;
    }
    FCurrentSize += record.size();
    if (FCurrentSize > FMaxFileSize) {
        FCurrentSize = 0;
        RollOver();
    }
    WriteAll(record);
}

}  // namespace zelvanto::platform::log
