/*
 * Builds an uncompressed zip in memory. Each entry's local header and content go into archive,
 * while a matching central directory record, pointing back to that header's offset, goes into a
 * separate string. After the last entry the directory is appended and closed by the end record,
 * which gives its size and offset. Crc32 supplies the checksum that both headers carry.
 */
#include "StoredZip.h"

#include <array>
#include <cstdint>

namespace refservice {

namespace {

std::uint32_t Crc32(const std::string& bytes) {
    // Built once on first use as a function-local static. Entry n is n run through eight shift
    // steps of the reflected CRC-32.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The all-ones start and the final inversion belong to the standard CRC-32 that zip readers
    // check.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The fields that the local header and the central directory entry share, from "version
// needed" to the name's length.
void PutCommon(std::string& out, std::uint32_t crc, std::uint32_t size, std::size_t nameLength) {
    Put16(out, 20);      // version needed to extract
    Put16(out, 0x0800);  // names are UTF-8
    Put16(out, 0);       // stored
    Put16(out, 0);       // time
    Put16(out, 0x21);    // date: 1980-01-01
    Put32(out, crc);
    Put32(out, size);  // compressed
    Put32(out, size);  // uncompressed
    Put16(out, static_cast<std::uint32_t>(nameLength));
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string archive;
    std::string directory;
    for (const auto& [name, content] : entries) {
        const std::uint32_t crc = Crc32(content);
        const auto size = static_cast<std::uint32_t>(content.size());
        // Taken before the header is written, because the central directory record points here.
        const auto offset = static_cast<std::uint32_t>(archive.size());
        Put32(archive, 0x04034b50);
        PutCommon(archive, crc, size, name.size());
        Put16(archive, 0);  // extra field length
        archive += name;
        archive += content;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        PutCommon(directory, crc, size, name.size());
        Put16(directory, 0);  // extra field length
        Put16(directory, 0);  // comment length
        Put16(directory, 0);  // disk number
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054b50);
    // Disk numbers are 0 and both entry counts are equal, which describes a single-disk archive.
    // With no entries, the result is the 22-byte end record alone.
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment length
    return archive;
}

}  // namespace refservice
