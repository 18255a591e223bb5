/*
 * Prepares a job's local files: file names made safe for Windows, the temporary job folder, and
 * the generated properties file. WritePropertiesFile reads the optional default properties file
 * through DecodeTextFile and adds the package lines from PropertiesFileContent. It writes the
 * result into a new file made by mkstemps. Each read, create or write failure raises
 * EJobFileError.
 */
#include "jobs/JobFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/Utils.h"
#include "platform/Text.h"
#include "platform/win/Folders.h"
#include "platform/win/OwnFolders.h"

namespace zelvanto {

namespace {

// A character is forbidden when it is a control code below 32 or one of the listed characters.
bool IsForbiddenInFileName(unsigned char c) {
    return c < 32 || std::strchr("\"*/:<>?\\|", c) != nullptr;
}

// Blanks and control characters, as the trim of the name's parts drops them.
std::string_view Trim(std::string_view text) {
    // Every byte up to and including the space counts as blank, so tabs and CR LF are trimmed too.
    auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    // Pairs bytes into UTF-16 code units in the given order, dropping an odd last byte; e.g. bytes
    // 41 00 read little-endian give (0x00 << 8) | 0x41 = 0x0041.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return platform::Utf16ToUtf8(units);
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EJobFileError("Cannot read the file \"" + file.string() + "\"");
    // Read in binary mode so CR LF and byte-order marks reach DecodeTextFile unchanged.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SystemError() {
    // Reads errno, so it must run before any call that could change it; the write loop fetches it
    // before close.
    return std::strerror(errno);
}

}  // namespace

std::string SanitizeFileName(std::string_view UnsafeName) {
    std::string safe(UnsafeName);
    for (char& c : safe)
        if (IsForbiddenInFileName(static_cast<unsigned char>(c))) c = '-';
    return safe;
}

std::filesystem::path JobTempFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(platform::win::GetTempDirectory()) / "EAZelvanto";
    try {
        platform::win::OpenOwnFolder(folder);
    } catch (const platform::win::EFolderException& error) {
        throw EJobFileError(error.what());
    }
    return folder;
}

std::string DecodeTextFile(std::string_view bytes) {
    // A UTF-8 mark is only stripped; the rest is already UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16BytesToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return Utf16BytesToUtf8(bytes.substr(2), true);
    return platform::Utf8OrWindows1252ToUtf8(bytes);
}

std::string PropertiesFileContent(std::string_view defaultContent, std::string_view packageName) {
    std::string content(defaultContent);
    content += "\r\napplication = ";
    content += packageName;
    // E.g. "Sales: Orders" gives parts "Sales" and " Orders", so owner = Sales and project =
    // Orders; a name without ":" adds only the application line.
    const std::vector<std::string> parts = SplitString(":", packageName, 0);
    if (parts.size() >= 2) {
        if (const std::string_view owner = Trim(parts[0]); !owner.empty())
            content.append("\r\nowner = ").append(owner);
        if (const std::string_view project = Trim(parts[1]); !project.empty())
            content.append("\r\nproject = ").append(project);
    }
    return content;
}

std::filesystem::path WritePropertiesFile(const std::string& defaultPropertiesFile,
                                          std::string_view packageName) {
    std::string defaultContent;
    // An empty or missing default path leaves the default content empty instead of raising.
    if (!defaultPropertiesFile.empty() && std::filesystem::is_regular_file(defaultPropertiesFile))
        defaultContent = DecodeTextFile(ReadWholeFile(defaultPropertiesFile));
    const std::string content = PropertiesFileContent(defaultContent, packageName);

    std::string pattern = platform::win::GetTempDirectory() + "/EAZelvanto-XXXXXX.properties";
    // mkstemps keeps the ".properties" suffix, replaces the XXXXXX in place and creates the file
    // exclusively, so `pattern` holds the real path afterwards.
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(".properties")));
    if (fd < 0) throw EJobFileError("Cannot create a properties file: " + SystemError());
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        // An interrupted write is retried; a zero-byte write is treated as a failure so the loop
        // cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Taken before close, which could overwrite errno.
            const std::string reason = SystemError();
            close(fd);
            throw EJobFileError("Cannot write the properties file \"" + pattern + "\": " + reason);
        }
        written += static_cast<std::size_t>(n);
    }
    // A failing close is reported as a write failure as well.
    if (close(fd) != 0)
        throw EJobFileError("Cannot write the properties file \"" + pattern +
                            "\": " + SystemError());
    return pattern;
}

}  // namespace zelvanto
