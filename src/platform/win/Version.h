// Version information of modules and of the host program, and the operating system's name.
#pragma once

#include <string>

namespace zelvanto::platform::win {

struct TFileVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};

// A module handle as dlopen hands it out; null means the add-in's own module.
using HMODULE = void*;

// The add-in's own version is the build's project version. Another module declares its
// version by exporting the C symbol `const char ModuleFileVersion[]` ("major.minor.release.build").
// False, with four zeros, when the module declares none or declares it malformed.
bool GetModuleFileVersion(HMODULE module, TFileVersion& version);

// The host program declares its version by exporting the C symbol
// `const char ProgramFileVersion[]` ("major.minor.release.build"). Raises EVersionInfoError
// when the symbol is missing or malformed.
TFileVersion GetProgramFileVersion();

// "major.minor.release.build" read into `version`; false for any other text.
bool ParseFileVersion(const char* text, TFileVersion& version);

// PRETTY_NAME of the os-release file (for example "Debian GNU/Linux 12 (bookworm)"); NAME when
// there is no PRETTY_NAME, else "Linux".
std::string GetOsProductName(const std::string& osReleasePath = "/etc/os-release");

}  // namespace zelvanto::platform::win
