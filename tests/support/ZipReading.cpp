/*
 * Reads zip archives back with libzip. OpenZip wraps the opened archive in a handle that discards
 * it on every exit path. ReadZipEntries copies each entry whole into a map keyed by name, and
 * ZipEntryNames lists the names in index order.
 */
#include "support/ZipReading.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace zelvanto::testing {
namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back, which suits archives opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

ZipHandle OpenZip(const std::filesystem::path& archive, int flags) {
    int error = 0;
    ZipHandle zip(zip_open(archive.c_str(), flags, &error));
    if (!zip)
        throw std::runtime_error("cannot open " + archive.string() + " (libzip error " +
                                 std::to_string(error) + ")");
    return zip;
}

}  // namespace

std::map<std::string, std::string> ReadZipEntries(const std::filesystem::path& archive) {
    const ZipHandle zip = OpenZip(archive, ZIP_RDONLY | ZIP_CHECKCONS);
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(zip.get(), index, 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(zip.get(), index, 0);
        // An empty entry skips zip_fread: read stays 0, which equals its size of 0, so the entry
        // is stored as an empty string.
        const zip_int64_t read =
            file == nullptr || content.empty() ? 0 : zip_fread(file, content.data(), stat.size);
        if (file != nullptr) zip_fclose(file);
        // A failed open or a short read, say 3 of 5 bytes, raises. The file is closed just before,
        // so no entry handle is left open when the exception leaves.
        if (file == nullptr || read != static_cast<zip_int64_t>(stat.size))
            throw std::runtime_error(std::string("cannot read entry ") + stat.name + " of " +
                                     archive.string());
        entries[stat.name] = std::move(content);
    }
    return entries;
}

std::vector<std::string> ZipEntryNames(const std::filesystem::path& archive) {
    const ZipHandle zip = OpenZip(archive, ZIP_RDONLY);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i)
        names.emplace_back(zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0));
    return names;
}

}  // namespace zelvanto::testing
