// The INI file reader on arbitrary file contents: reading keys, writing one, writing the file
// and reading it again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "platform/win/IniFile.h"
#include "platform/win/WinError.h"

using zelvanto::fuzz::Check;
using zelvanto::fuzz::Escaped;
using zelvanto::platform::win::EIniFileException;
using zelvanto::platform::win::TIniFile;

namespace {

// Section and key names as the settings store uses them, in other cases too.
constexpr std::string_view Sections[] = {"Zelvanto", "OAuth2", "zelvanto", "OAUTH2", "a"};
constexpr std::string_view Keys[] = {
    "zelvantoURL", "password", "ZELVANTOURL", "port", "useOAuth2", "timeOutInSeconds", "k"};

// A value as it reads back: without surrounding blanks and one pair of matching quotes.
std::string AsRead(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Everything the settings store reads of a file, as one text to compare.
std::string ReadAll(const TIniFile& ini) {
    std::string all;
    for (const std::string_view section : Sections) {
        all += ini.SectionExists(section) ? "S" : "-";
        for (const std::string_view key : Keys) {
            all += ini.ValueExists(section, key) ? "V" : "-";
            all += ini.ReadString(section, key, "<default>");
            all += '|';
            all += std::to_string(ini.ReadInteger(section, key, -7));
            all += ini.ReadBool(section, key, true) ? "T" : "F";
            all += '\n';
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string_view section = input.PickValueInArray(Sections);
    const std::string_view key = input.PickValueInArray(Keys);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string fileName = zelvanto::fuzz::ScratchFolder() + "/settings.ini";
    zelvanto::fuzz::WriteFile(fileName, content);
    TIniFile ini(fileName);
    const std::string before = ReadAll(ini);

    // Writing the file unchanged keeps everything it reads.
    ini.UpdateFile();
    Check(ReadAll(TIniFile(fileName)) == before, "an unchanged file reads the same when written",
          Escaped(content));

    try {
        ini.WriteString(section, key, value);
    } catch (const EIniFileException&) {
        Check(HasLineBreak(value), "only a value with a line break is refused", Escaped(value));
        return 0;
    }
    Check(!HasLineBreak(value), "a value with a line break is refused", Escaped(value));
    Check(ini.ValueExists(section, key), "a written key exists", Escaped(content));
    Check(ini.ReadString(section, key, "<default>") == AsRead(value), "a written value reads back",
          Escaped(content) + " / " + Escaped(value));

    const std::string written = ReadAll(ini);
    ini.UpdateFile();
    Check(ReadAll(TIniFile(fileName)) == written, "the written file reads as the object did",
          Escaped(content) + " / " + Escaped(value));
    return 0;
}
