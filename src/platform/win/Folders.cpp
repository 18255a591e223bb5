#include "platform/win/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win/OwnFolders.h"

namespace zelvanto::platform::win {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

// An XDG base folder: the variable's value, else `fallback` under the home folder. Relative
// values are ignored, as the XDG base-directory rules require.
std::string BaseFolder(const char* variable, const char* fallback) {
    const std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/') return value;
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    return WithoutTrailingSeparator(home) + "/" + fallback;
}

std::string RoamingAppData() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

// A folder that other users may write to (such as /tmp) or that is not this user's.
bool IsShared(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return false;
    return info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// "tmp" in the user's cache folder, created with mode 0700 and used only as the user's own.
std::string CacheTempFolder() {
    const std::string cache = BaseFolder("XDG_CACHE_HOME", ".cache");
    if (cache.empty())
        throw EFolderException(
            "The user's temporary folder cannot be found: neither TMPDIR nor HOME is set");
    CreateFolderChain(cache);
    return OpenOwnFolder(WithoutTrailingSeparator(cache) + "/tmp").Path().string();
}

}  // namespace

std::string GetSpecialFolderPath(int csidl) {
    if (csidl == CSIDL_APPDATA) return WithoutTrailingSeparator(RoamingAppData());
    return "";
}

std::string GetTempDirectory() {
    const std::string tmp = WithoutTrailingSeparator(Environment("TMPDIR"));
    if (!tmp.empty() && tmp.front() == '/' && !IsShared(tmp)) return tmp;
    return CacheTempFolder();
}

}  // namespace zelvanto::platform::win
