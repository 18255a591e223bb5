// Zips every file under a folder into a new archive with a random name, entries named by
// their path relative to the folder with "/", files streamed from disk.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/Exception.h"

namespace zelvanto {

class EJobArchiveError : public platform::Exception {
  public:
    using Exception::Exception;
};

// Answers whether the file (its full path on disk) goes into the archive.
using TConfirmItem = std::function<bool(const std::filesystem::path& item)>;

// The archive's path: `TargetDirectory` + eight random letters and digits + ".zip". The
// archive is written beside its name and renamed once complete; a failure raises and leaves
// no archive behind. A folder without files (after the filter) gives no archive file.
// `OnCancel` is asked now and then; true stops the zipping with an error.
std::filesystem::path CompressDirectory(const std::filesystem::path& DirectoryName,
                                        const std::filesystem::path& TargetDirectory,
                                        const TConfirmItem& OnConfirmEvent = {},
                                        const std::function<bool()>& OnCancel = {});

}  // namespace zelvanto
