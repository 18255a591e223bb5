#include "jobs/JobArchive.h"

#include <zip.h>

#include <algorithm>
#include <vector>

#include "jobs/JobFiles.h"

namespace zelvanto {

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

[[noreturn]] void Fail(const std::filesystem::path& archive, const std::string& reason) {
    throw EJobArchiveError("Cannot write the archive \"" + archive.string() + "\": " + reason);
}

void AddFile(zip_t* archive, const std::filesystem::path& archivePath,
             const std::filesystem::path& file, const std::string& entryName) {
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    if (source == nullptr) Fail(archivePath, zip_strerror(archive));
    if (zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        Fail(archivePath, zip_strerror(archive));
    }
}

}  // namespace

std::filesystem::path CompressDirectory(const std::filesystem::path& DirectoryName,
                                        const std::filesystem::path& TargetDirectory,
                                        const TConfirmItem& OnConfirmEvent) {
    const std::filesystem::path archivePath = TargetDirectory / (RandomFileName() + ".zip");
    const std::filesystem::path partial = archivePath.string() + ".part";
    int error = 0;
    ZipHandle archive(zip_open(partial.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!archive) {
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        const std::string reason = zip_error_strerror(&detail);
        zip_error_fini(&detail);
        Fail(archivePath, reason);
    }
    for (const std::filesystem::path& file : FilesBelow(DirectoryName)) {
        if (OnConfirmEvent && !OnConfirmEvent(file)) continue;
        AddFile(archive.get(), archivePath, file,
                file.lexically_relative(DirectoryName).generic_string());
    }
    if (zip_close(archive.get()) != 0) {
        const std::string reason = zip_strerror(archive.get());
        std::filesystem::remove(partial);
        Fail(archivePath, reason);
    }
    archive.release();
    // without entries the library writes no file: then there is no archive either
    if (!std::filesystem::exists(partial)) return archivePath;
    std::error_code renamed;
    std::filesystem::rename(partial, archivePath, renamed);
    if (renamed) {
        std::filesystem::remove(partial);
        Fail(archivePath, renamed.message());
    }
    return archivePath;
}

}  // namespace zelvanto
