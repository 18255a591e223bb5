#include "platform/win/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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

std::string RoamingAppData() {
    // Relative values are ignored, as the XDG base-directory rules require.
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/') return configHome;
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    return WithoutTrailingSeparator(home) + "/.config";
}

}  // namespace

std::string GetSpecialFolderPath(int csidl) {
    if (csidl == CSIDL_APPDATA) return WithoutTrailingSeparator(RoamingAppData());
    return "";
}

std::string GetTempDirectory() {
    const std::string tmp = Environment("TMPDIR");
    return WithoutTrailingSeparator(tmp.empty() ? std::string("/tmp") : tmp);
}

}  // namespace zelvanto::platform::win
