#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zelvanto::platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The home folder that the account entry of the user running the process names.
std::string AccountHomeFolder() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found || !entry.pw_dir) return "";
        return entry.pw_dir;
    }
}

}  // namespace

std::string HomeFolder() {
    const std::string home = Environment("HOME");
    return home.empty() ? AccountHomeFolder() : home;
}

std::string AbsoluteFolderFrom(const char* variable) {
    const std::string value = Environment(variable);
    return !value.empty() && value.front() == '/' ? WithoutTrailingSeparator(value) : "";
}

std::string XdgBaseFolder(const char* variable, const char* fallback) {
    if (std::string value = AbsoluteFolderFrom(variable); !value.empty()) return value;
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    return WithoutTrailingSeparator(home) + "/" + fallback;
}

std::string ForeignWriteReason(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "";
    if (info.st_uid != geteuid()) return "it belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users may write to it";
    return "";
}

}  // namespace zelvanto::platform
