/*
 * Reads version numbers from exported C strings and the operating system's name from an os-release
 * file. GetModuleFileVersion and GetProgramFileVersion both look up a symbol with dlsym and pass
 * its text to ParseFileVersion. ParseFileVersion accepts exactly four dot-separated decimal parts,
 * each at most 65535. A module reports failure through its result, while the host program raises
 * EVersionInfoError. The add-in's own module is answered from the build settings without a lookup.
 */
#include "platform/win/Version.h"

#include <dlfcn.h>

#include <fstream>

#include "BuildSettings.h"
#include "platform/Text.h"
#include "platform/win/WinError.h"

namespace zelvanto::platform::win {

namespace {

constexpr const char* ModuleVersionSymbol = "ModuleFileVersion";
constexpr const char* ProgramVersionSymbol = "ProgramFileVersion";

TFileVersion OwnVersion() {
    return {build::VersionMajor, build::VersionMinor, build::VersionRelease, build::VersionBuild};
}

bool ReadNumber(std::string_view part, int& number) {
    // Only digits are accepted, and this check runs before conversion, so a sign or a space is
    // refused whatever TryStrToInt allows; "65536" then fails the 16-bit limit.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    std::int32_t value = 0;
    if (!TryStrToInt(part, value) || value > 0xFFFF) return false;  // each part is one 16-bit word
    number = value;
    return true;
}

// An os-release value: the text after "=", without one pair of surrounding quotes.
std::string OsReleaseValue(std::string_view text) {
    // Quotes come off only when both ends hold the same quote: 'x' gives x, while "x' stays as it
    // is.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

}  // namespace

bool ParseFileVersion(const char* text, TFileVersion& version) {
    if (!text) return false;
    std::string_view rest(text);
    int parts[4] = {};
    for (int k = 0; k < 4; ++k) {
        const auto dot = rest.find('.');
        // Each of the first three parts must be followed by a dot, and the fourth must not be:
        // "1.2.3" fails at the third part, and "1.2.3.4.5" fails at the fourth because a dot
        // remains.
        if ((k < 3) == (dot == std::string_view::npos)) return false;
        if (!ReadNumber(rest.substr(0, dot), parts[k])) return false;
        rest = k < 3 ? rest.substr(dot + 1) : std::string_view();
    }
    // `version` is assigned only after all four parts parse, so a failure leaves the caller's
    // value untouched.
    version = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

bool GetModuleFileVersion(HMODULE module, TFileVersion& version) {
    if (!module) {
        version = OwnVersion();
        return true;
    }
    // Zeroed first, so a missing or malformed symbol leaves four zeros; the text is parsed into a
    // separate value.
    version = {};
    const auto* declared = static_cast<const char*>(dlsym(module, ModuleVersionSymbol));
    TFileVersion read;
    if (!ParseFileVersion(declared, read)) return false;
    version = read;
    return true;
}

TFileVersion GetProgramFileVersion() {
    // RTLD_DEFAULT searches the global symbol scope, where the host program's exported symbol is
    // visible.
    const auto* declared = static_cast<const char*>(dlsym(RTLD_DEFAULT, ProgramVersionSymbol));
    if (!declared)
        throw EVersionInfoError(
            "The host program's version information cannot be read: it declares no " +
            std::string(ProgramVersionSymbol));
    TFileVersion version;
    if (!ParseFileVersion(declared, version))
        throw EVersionInfoError("The host program's version information is malformed: \"" +
                                std::string(declared) + "\"");
    return version;
}

std::string GetOsProductName(const std::string& osReleasePath) {
    std::ifstream file(osReleasePath);
    std::string line;
    std::string name;
    while (std::getline(file, line)) {
        // rfind at position 0 tests for a prefix. A non-empty PRETTY_NAME returns at once; an
        // empty one is ignored. The last NAME line seen is kept. A file that cannot be opened
        // yields no lines, and so gives "Linux".
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            const std::string pretty = OsReleaseValue(std::string_view(line).substr(12));
            if (!pretty.empty()) return pretty;
        } else if (line.rfind("NAME=", 0) == 0) {
            name = OsReleaseValue(std::string_view(line).substr(5));
        }
    }
    return name.empty() ? "Linux" : name;
}

}  // namespace zelvanto::platform::win
