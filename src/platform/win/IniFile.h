// An INI file read and written the way the Windows profile functions do it.
//
// Sections and keys compare without regard to case; of duplicate sections or keys the first
// wins. A value is read trimmed of surrounding blanks and without one pair of surrounding
// matching quotes. Writing a key replaces its value in place, or appends the key to its section
// (the section is appended when missing); comments, blank lines and unknown keys stay as they
// are. Writes are kept in memory until UpdateFile writes the whole file at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvanto::platform::win {

class TIniFile {
  public:
    // Reads the file when it exists; a missing file reads as empty.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view ident,
                           std::string_view defaultValue) const;
    // A text beginning with "0x" is hexadecimal; any text that is not an integer gives the default.
    std::int32_t ReadInteger(std::string_view section, std::string_view ident,
                             std::int32_t defaultValue) const;
    // An integer, non-zero meaning true; any other text gives the default.
    bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;

    // Raises EIniFileException for a section, key or value that would break the file's lines.
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view ident, bool value);  // "1" or "0"

    // Writes the whole file to a new file beside it (mode 0600) and renames that over the old
    // one, so a refused write leaves the old file as it was. Raises EIniFileException naming
    // the file.
    void UpdateFile();

  private:
    struct TSectionRange {
        std::size_t Header;  // index of the "[name]" line
        std::size_t End;     // one past its last line
    };

    std::optional<TSectionRange> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const TSectionRange& range, std::string_view ident) const;
    std::optional<std::string> RawValue(std::string_view section, std::string_view ident) const;
    void Load();
    std::string Content() const;

    std::string FFileName;
    std::vector<std::string> FLines;
    std::string FLineBreak = "\r\n";
    bool FByteOrderMark = false;
};

}  // namespace zelvanto::platform::win
