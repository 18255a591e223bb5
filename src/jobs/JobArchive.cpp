/*
 * Builds a job's zip archive: CompressDirectory picks a fresh archive name in the target folder,
 * gives the zipper the source folder, the optional file filter and the optional cancel check, and
 * turns any zip failure into an EJobArchiveError naming that archive.
 */
#include "jobs/JobArchive.h"

#include "platform/RandomName.h"
#include "platform/zip/Zipper.h"

namespace zelvanto {

std::filesystem::path CompressDirectory(const std::filesystem::path& DirectoryName,
                                        const std::filesystem::path& TargetDirectory,
                                        const TConfirmItem& OnConfirmEvent,
                                        const std::function<bool()>& OnCancel) {
    const std::filesystem::path archivePath =
        TargetDirectory / (platform::RandomFileName() + ".zip");
    try {
        platform::zip::TZipper zipper(archivePath);
        zipper.SetBaseDirectory(DirectoryName);
        if (OnConfirmEvent)
            zipper.SetOnConfirmProcessItem(
                [&](const platform::zip::TZipItem& item, platform::zip::TProcessType type) {
                    // Only additions are filtered; every other processing step passes, and the
                    // filter sees each file's full disk path.
                    return type != platform::zip::TProcessType::ptAdd ||
                           OnConfirmEvent(item.DiskFileName);
                });
        if (OnCancel) zipper.SetOnCancel(OnCancel);
        zipper.AddFiles();
        zipper.Save();
    } catch (const platform::zip::EZipError& failure) {
        throw EJobArchiveError("Cannot write the archive \"" + archivePath.string() +
                               "\": " + failure.what());
    }
    return archivePath;
}

}  // namespace zelvanto
