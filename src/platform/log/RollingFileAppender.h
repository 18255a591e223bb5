// Appenders write formatted events somewhere; the rolling file appender writes them to a file
// that it rolls over to numbered backups when it grows past its maximum size.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log/LogEvent.h"
#include "platform/log/PatternLayout.h"

namespace zelvanto::platform::log {

class TLogAppender {
  public:
    explicit TLogAppender(std::string name) : FName(std::move(name)) {}
    virtual ~TLogAppender() = default;
    TLogAppender(const TLogAppender&) = delete;
    TLogAppender& operator=(const TLogAppender&) = delete;

    const std::string& Name() const { return FName; }
    void SetLayout(std::unique_ptr<TLogLayout> layout);
    TLogLayout* Layout() const { return FLayout.get(); }

    // Writes one event; a failure is reported to the error handler, never thrown.
    virtual void Append(const TLogEvent& event) = 0;
    virtual void SetOption(std::string_view name, std::string_view value) = 0;
    // Called once every option is set.
    virtual void ActivateOptions() {}

  protected:
    std::string FormatEvent(const TLogEvent& event) const;

  private:
    std::string FName;
    std::unique_ptr<TLogLayout> FLayout;
};

// Reports only the first failure of its appender, to the logging library's own diagnostics
// (standard error), never into the log and never to the user.
class TLogOnlyOnceErrorHandler {
  public:
    void Error(std::string_view message);
    bool HasReported() const { return FReported.load(); }

  private:
    std::atomic<bool> FReported{false};
};

// Before each record is appended, the file's size when the first record was appended plus the
// bytes of every record since, this one included, is compared with MaxFileSize; when larger, the
// count restarts at 0 and the file rolls over first (".MaxBackupIndex" deleted, ".1".."n-1" moved
// up one, the file becomes ".1") and the record goes into a new file. Appends serialise on a lock.
class TLogRollingFileAppender : public TLogAppender {
  public:
    static constexpr std::uint64_t kDefaultMaxFileSize = 10 * 1024 * 1024;
    static constexpr int kDefaultMaxBackupIndex = 1;

    explicit TLogRollingFileAppender(std::string name) : TLogAppender(std::move(name)) {}
    ~TLogRollingFileAppender() override;

    void Append(const TLogEvent& event) override;
    void SetOption(std::string_view name, std::string_view value) override;
    void ActivateOptions() override;

    void SetFileName(std::filesystem::path fileName) { FFileName = std::move(fileName); }
    void SetAppend(bool append) { FAppend = append; }
    void SetMaxFileSize(std::uint64_t bytes) { FMaxFileSize = bytes; }
    void SetMaxBackupIndex(int count) { FMaxBackupIndex = count; }

    const std::filesystem::path& FileName() const { return FFileName; }
    std::uint64_t MaxFileSize() const { return FMaxFileSize; }
    int MaxBackupIndex() const { return FMaxBackupIndex; }
    bool AppendsToExisting() const { return FAppend; }
    const TLogOnlyOnceErrorHandler& ErrorHandler() const { return FErrorHandler; }

    // The descriptor of the open file (or -1), for writers that cannot take the lock, such as a
    // fatal-signal handler; it opens with O_APPEND, so such a write lands after whole records.
    int Descriptor() const { return FDescriptor.load(); }

  private:
    void OpenFile(bool truncate);
    void CloseFile();
    void RollOver();
    void WriteAll(std::string_view text);

    std::filesystem::path FFileName;
    bool FAppend = true;
    std::uint64_t FMaxFileSize = kDefaultMaxFileSize;
    int FMaxBackupIndex = kDefaultMaxBackupIndex;

    std::mutex FLock;
    std::atomic<int> FDescriptor{-1};
    bool FCounting = false;  // the size count starts with the first record
    std::uint64_t FCurrentSize = 0;
    TLogOnlyOnceErrorHandler FErrorHandler;
};

// "2MB", "512KB", "1GB" or a plain number of bytes; multiples of 1024.
std::uint64_t ParseFileSize(std::string_view text);

}  // namespace zelvanto::platform::log
