#include "platform/win/Paths.h"

#include "platform/win/Folders.h"

namespace zelvanto::platform::win {

namespace {

constexpr std::string_view AppDataVariable = "%appdata%";

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The variable is ASCII and UTF-8 never uses ASCII bytes inside a longer sequence, so a
// byte-wise ASCII comparison ignoring case finds exactly the occurrences.
bool VariableAt(std::string_view text, std::size_t at) {
    if (at + AppDataVariable.size() > text.size()) return false;
    for (std::size_t k = 0; k < AppDataVariable.size(); ++k)
        if (AsciiLower(text[at + k]) != AppDataVariable[k]) return false;
    return true;
}

}  // namespace

std::string ExpandAppData(std::string_view stored) {
    std::string result;
    std::string folder;
    bool folderKnown = false;
    for (std::size_t i = 0; i < stored.size();) {
        if (!VariableAt(stored, i)) {
            result += stored[i++];
            continue;
        }
        if (!folderKnown) folder = GetSpecialFolderPath(CSIDL_APPDATA), folderKnown = true;
        result += folder;
        i += AppDataVariable.size();
    }
    return result;
}

std::string StoredPathToFileSystem(std::string_view stored) {
    std::string path = ExpandAppData(stored);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace zelvanto::platform::win
