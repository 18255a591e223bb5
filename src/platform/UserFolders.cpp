#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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

// Why someone else could have put or changed the entry that `info` describes; empty text when
// nobody could. `aboveOwn`: a folder above the user's own, which may also be root's, and
// which may be writable by others when it is a sticky folder of root's (only an entry's owner
// may then rename or remove it).
std::string ForeignReason(const struct stat& info, bool aboveOwn) {
    const bool roots = aboveOwn && info.st_uid == 0;
    if (info.st_uid != geteuid() && !roots) return "it belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
    if (roots && (info.st_mode & S_ISVTX) != 0) return "";
    return "other users may write to it";
}

using TOutcome = TOwnFileOpening::TOutcome;
using TEntry = TOwnFileOpening::TEntry;

TOwnFileOpening Ended(TOutcome outcome, TEntry entry, std::filesystem::path path,
                      std::string reason) {
    TOwnFileOpening opening;
    opening.Outcome = outcome;
    opening.Entry = entry;
    opening.Path = std::move(path);
    opening.Reason = std::move(reason);
    return opening;
}

// An entry that could not be opened: missing, or failed with the system's reason.
TOwnFileOpening NotOpened(TEntry entry, std::filesystem::path path, int error) {
    if (error == ENOENT || error == ENOTDIR) return Ended(TOutcome::Missing, entry, path, "");
    return Ended(TOutcome::Failed, entry, std::move(path), std::strerror(error));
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
    return ForeignReason(info, false);
}

TOwnFileOpening OpenOwnFile(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(folder.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) return NotOpened(TEntry::Folder, folder, errno);
    const std::filesystem::path own(resolved.get());

    // Down from the root, each folder opened inside the one checked before it.
    const std::vector<std::filesystem::path> names(std::next(own.begin()), own.end());
    const auto entryAt = [&](std::size_t depth) {
        return depth == names.size() ? TEntry::Folder : TEntry::FolderAbove;
    };
    std::filesystem::path walked = "/";
    TFileDescriptor current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.IsOpen()) return NotOpened(entryAt(0), walked, errno);
    for (std::size_t depth = 0;; ++depth) {
        struct stat info {};
        if (fstat(current.Get(), &info) != 0) return NotOpened(entryAt(depth), walked, errno);
        if (std::string reason = ForeignReason(info, depth < names.size()); !reason.empty())
            return Ended(TOutcome::Refused, entryAt(depth), walked, std::move(reason));
        if (depth == names.size()) break;
        walked /= names[depth];
        const int next = openat(current.Get(), names[depth].c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return NotOpened(entryAt(depth + 1), walked, errno);
        current = TFileDescriptor(next);
    }

    // Without blocking on a planted pipe; a regular file reads the same either way.
    const std::filesystem::path path = own / file.filename();
    TFileDescriptor opened(openat(current.Get(), file.filename().c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.IsOpen()) {
        if (errno == ELOOP) return Ended(TOutcome::Refused, TEntry::File, path, "it is a link");
        return NotOpened(TEntry::File, path, errno);
    }
    struct stat info {};
    if (fstat(opened.Get(), &info) != 0) return NotOpened(TEntry::File, path, errno);
    if (!S_ISREG(info.st_mode))
        return Ended(TOutcome::Refused, TEntry::File, path, "it is no regular file");
    if (std::string reason = ForeignReason(info, false); !reason.empty())
        return Ended(TOutcome::Refused, TEntry::File, path, std::move(reason));
    TOwnFileOpening opening = Ended(TOutcome::Opened, TEntry::File, path, "");
    opening.File = std::move(opened);
    return opening;
}

}  // namespace zelvanto::platform
