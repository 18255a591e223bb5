/*
 * Holds the file as a vector of its lines. The constructor loads them once, remembering a UTF-8
 * byte order mark and whether the file breaks lines with a bare "\n"; every later read and write
 * works only on that vector. A read finds the first header whose name matches, takes the section
 * up to the next header line, and finds the first matching key inside it. A write replaces or
 * inserts one line. UpdateFile rebuilds the text with the remembered mark and line break and puts
 * it in place through a temporary file and a rename.
 */
#include "platform/win/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/FileDescriptor.h"
#include "platform/Text.h"
#include "platform/win/WinError.h"

namespace zelvanto::platform::win {

namespace {

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t";

// Only spaces and tabs count as blanks; an all-blank text gives an empty view, and " \ta b " gives
// "a b".
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(Blanks);
    return text.substr(first, last - first + 1);
}

// Removes one pair only, and only when the first and last characters are the same quote: "'x'"
// gives "x", while "\"x'" and a lone "\"" stay as they are.
std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    // Text after the first ']' is ignored, and a missing ']' keeps the rest of the line, so "[ a
    // ]x" and "[a" both name "a"; any line starting with '[' therefore ends a section.
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    const std::string_view inner = trimmed.substr(1);
    return Trim(inner.substr(0, inner.find(']')));
}

// The key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    // A line beginning with ';' after blanks is a comment even when it holds '='; otherwise the
    // key is the trimmed text before the line's first '=', so "k = a=b" has the key "k".
    if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, equals));
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Made beside the INI file so the rename stays on one file system; the destructor unlinks it
// unless RenameTo succeeded, so a failed update leaves no temporary file behind.
class TTemporaryFile {
  public:
    explicit TTemporaryFile(const std::string& besides) : FPath(besides + ".XXXXXX") {
        // mkstemp creates the file with mode 0600.
        FDescriptor = mkstemp(FPath.data());
    }
    ~TTemporaryFile() {
        if (FDescriptor >= 0) close(FDescriptor);
        if (!FKept) unlink(FPath.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    bool Opened() const { return FDescriptor >= 0; }
    bool WriteAll(std::string_view data) { return WriteWhole(FDescriptor, data); }
    bool Close() {
        // Both steps always run. fsync comes first so the content is on disk before the rename
        // makes it the file; the descriptor is then marked closed so the destructor does not close
        // it again.
        const bool synced = fsync(FDescriptor) == 0;
        const bool closed = close(FDescriptor) == 0;
        FDescriptor = -1;
        return synced && closed;
    }
    bool RenameTo(const std::string& target) {
        FKept = rename(FPath.c_str(), target.c_str()) == 0;
        return FKept;
    }

  private:
    std::string FPath;
    int FDescriptor = -1;
    bool FKept = false;
};

void SyncFolderOf(const std::string& fileName) {
    const auto slash = fileName.rfind('/');
    // The folder keeps its trailing slash: "conf/a.ini" gives "conf/", "/a.ini" gives "/", and a
    // bare "a.ini" gives ".".
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    fsync(descriptor);  // best effort: the rename has happened already
    close(descriptor);
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
    Load();
}

void TIniFile::Load() {
    std::ifstream file(FFileName, std::ios::binary);
    // A missing or unreadable file leaves no lines, no mark and the "\r\n" line break, so a new
    // file is written with Windows line breaks.
    if (!file) return;
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (content.rfind(Utf8ByteOrderMark, 0) == 0) {
        FByteOrderMark = true;
        content.erase(0, Utf8ByteOrderMark.size());
    }
    // A bare "\n" is kept only when the file has no "\r\n" at all and at least one "\n"; a mixed
    // file, or one of a single line, is written with "\r\n".
    if (content.find("\r\n") == std::string::npos && content.find('\n') != std::string::npos)
        FLineBreak = "\n";
    std::istringstream lines(content);
    std::string line;
    while (std::getline(lines, line)) {
        // Every carriage return at the end goes: a written line ends in the line break only,
        // so what is read here reads the same once the file is written again.
        while (!line.empty() && line.back() == '\r') line.pop_back();
        FLines.push_back(line);
    }
}

// The range runs from the matching header to the next header: for the lines "[a]", "x=1", "",
// "[b]", the section "a" gives {0, 3}.
std::optional<TIniFile::TSectionRange> TIniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const auto name = SectionName(FLines[i]);
        if (!name || !SameText(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < FLines.size() && !SectionName(FLines[end])) ++end;
        return TSectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> TIniFile::FindKey(const TSectionRange& range,
                                             std::string_view ident) const {
    for (std::size_t i = range.Header + 1; i < range.End; ++i) {
        const auto key = KeyName(FLines[i]);
        if (key && SameText(*key, ident)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> TIniFile::RawValue(std::string_view section,
                                              std::string_view ident) const {
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto index = FindKey(*range, ident);
    if (!index) return std::nullopt;
    const std::string& line = FLines[*index];
    // Everything after the first '=', untrimmed: "k = a=b " gives " a=b ".
    return line.substr(line.find('=') + 1);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) const {
    const auto raw = RawValue(section, ident);
    if (!raw) return std::string(defaultValue);
    // Trimming comes before unquoting, so blanks inside the quotes stay: " \" x \" " reads as " x
    // ".
    return std::string(WithoutQuotes(Trim(*raw)));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                   std::int32_t defaultValue) const {
    std::int32_t value = 0;
    return TryStrToInt(ReadString(section, ident, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const {
    // The default goes in as 1 or 0, so it comes back unchanged when ReadInteger falls back; "2"
    // and "-1" read as true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section).has_value();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
    return RawValue(section, ident).has_value();
}

void TIniFile::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
    // A line break would split the entry, ']' would end the header early, '=' would cut the key at
    // the first '=' on reading, and a blank section or key could not be found again. The value may
    // hold '=', since only the first one splits.
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value) ||
        section.find(']') != std::string_view::npos || ident.find('=') != std::string_view::npos ||
        Trim(section).empty() || Trim(ident).empty())
        throw EIniFileException("Unable to write to " + FFileName + ": \"" + std::string(ident) +
                                "\" in section \"" + std::string(section) +
                                "\" cannot be stored in an INI file");
    const std::string line = std::string(ident) + "=" + std::string(value);
    const auto range = FindSection(section);
    if (!range) {
        FLines.push_back("[" + std::string(section) + "]");
        FLines.push_back(line);
        return;
    }
    if (const auto index = FindKey(*range, ident)) {
        FLines[*index] = line;
        return;
    }
    // After the section's last line that is not blank, so blank lines before the next
    // section stay where they are.
    std::size_t insertAt = range->End;
    while (insertAt > range->Header + 1 && Trim(FLines[insertAt - 1]).empty()) --insertAt;
    // For the lines "[a]", "x=1", "", "[b]" with range {0, 3}, insertAt goes from 3 to 2 and "y=2"
    // lands before the blank line; a section of only blank lines gets the key right after its
    // header.
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

std::string TIniFile::Content() const {
    std::string content = FByteOrderMark ? std::string(Utf8ByteOrderMark) : std::string();
    for (const auto& line : FLines) content.append(line).append(FLineBreak);
    return content;
}

void TIniFile::UpdateFile() {
    // fail always throws, so the steps after a failed one are skipped. The temporary file's
    // destructor then unlinks it, and the old file stays as it was, since only the rename replaces
    // it.
    const auto fail = [this](int error) {
        throw EIniFileException("Unable to write to " + FFileName + ": " + std::strerror(error));
    };
    TTemporaryFile file(FFileName);
    if (!file.Opened()) fail(errno);
    if (!file.WriteAll(Content())) fail(errno ? errno : EIO);
    if (!file.Close()) fail(errno);
    if (!file.RenameTo(FFileName)) fail(errno);
    SyncFolderOf(FFileName);
}

}  // namespace zelvanto::platform::win
