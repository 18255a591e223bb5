// The zip writer: every file under a base folder into one archive, entries named by their
// path relative to that folder with "/", each item confirmed by an optional handler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zelvanto::platform::zip {

// What the writer is doing with an item when it asks for confirmation.
enum class TProcessType {
    ptAdd,
    ptDelete,
    ptExtract,
    ptFreshen,
    ptMove,
    ptReplace,
    ptFoundUnhandled
};

struct TZipItem {
    std::string DiskFileName;  // the file's full path: the base folder joined with FileName
    std::string FileName;      // the entry's name: the relative path with "/"
};

// Answers whether the item is processed; false leaves it out.
using TConfirmProcessItemEvent =
    std::function<bool(const TZipItem& Item, TProcessType ProcessType)>;
// The share of the archive written so far, 0 to 1, on the thread that saves.
using TArchiveProgressEvent = std::function<void(double Fraction)>;
// Asked now and then on the thread that saves; true stops the save.
using TArchiveCancelEvent = std::function<bool()>;

class EZipError : public Exception {
  public:
    using Exception::Exception;
};

class EZipCancelled : public EZipError {
  public:
    using EZipError::EZipError;
};

class TZipper {
  public:
    explicit TZipper(std::filesystem::path FileName);

    const std::filesystem::path& FileName() const { return FFileName; }
    void SetBaseDirectory(std::filesystem::path value);
    void SetOnConfirmProcessItem(TConfirmProcessItemEvent handler) {
        FOnConfirmProcessItem = std::move(handler);
    }
    void SetOnArchiveProgress(TArchiveProgressEvent handler) {
        FOnArchiveProgress = std::move(handler);
    }
    void SetOnCancel(TArchiveCancelEvent handler) { FOnCancel = std::move(handler); }
    // Deflate level 1 to 9 (6 by default).
    void SetCompressionLevel(int level);
    // Threads that compress; 0 (the default) uses one per processor, at most 8.
    void SetThreadCount(unsigned count) { FThreadCount = count; }

    // Adds every regular file under the base folder, subfolders included (folder links are
    // not followed), in name order; the confirmation handler may leave items out.
    void AddFiles();
    const std::vector<TZipItem>& Items() const { return FItems; }

    // Writes the archive. The files are compressed on several threads and streamed, never
    // read whole; the archive is written to a temporary file beside FileName and renamed
    // over it only when complete, so a failure or a cancel leaves no archive behind (an
    // existing file of that name stays as it was). With no items no archive is written.
    // Raises EZipCancelled when cancelled, EZipError on any other failure.
    void Save();

  private:
    std::filesystem::path FFileName;
    std::filesystem::path FBaseDirectory;
    TConfirmProcessItemEvent FOnConfirmProcessItem;
    TArchiveProgressEvent FOnArchiveProgress;
    TArchiveCancelEvent FOnCancel;
    int FCompressionLevel = 6;
    unsigned FThreadCount = 0;
    std::vector<TZipItem> FItems;
    std::vector<std::uint32_t> FModes;  // each item's permission bits, for the archive
};

}  // namespace zelvanto::platform::zip
