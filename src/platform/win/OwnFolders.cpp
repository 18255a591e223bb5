/*
 * Works on open folder descriptors rather than paths wherever it can: a folder is opened once, its
 * last step never through a link, and checked with fstat on that same descriptor; its entries are
 * then made, examined and removed relative to it. CreateFolderChain makes missing folders by path;
 * MakePrivateFolder and OpenOwnFolder then check ownership against the effective user and narrow
 * the mode. Removal recurses through RemoveEntry and RemoveEntries, emptying each folder through
 * its descriptor before removing it.
 */
#include "platform/win/OwnFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace zelvanto::platform::win {

namespace fs = std::filesystem;

namespace {

// O_DIRECTORY makes an open fail for anything but a folder; O_CLOEXEC keeps the descriptor out of
// programs started by exec.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

std::string SystemError() {
    return std::strerror(errno);
}

// The effective user id is the one that owns what this process creates.
bool IsOwn(const struct stat& info) {
    return info.st_uid == geteuid();
}

// Opens the entry `name` of the open folder `parent` as a folder, never through a link.
TFolderHandle OpenEntryFolder(const TFolderHandle& parent, const std::string& name) {
    // O_NOFOLLOW fails with ELOOP on a link and O_DIRECTORY with ENOTDIR on a file; RemoveEntry
    // reads that errno right after this call.
    const int fd = openat(parent.Descriptor(), name.c_str(), FolderFlags | O_NOFOLLOW);
    return fd < 0 ? TFolderHandle() : TFolderHandle(fd, parent.Path() / name);
}

// The names in the open folder, read through a descriptor of its own.
std::vector<std::string> EntryNames(const TFolderHandle& folder) {
    std::vector<std::string> names;
    // fdopendir takes over this second descriptor and closedir closes it, leaving `folder` open;
    // an unreadable folder gives no names, so nothing in it is removed.
    const int fd = openat(folder.Descriptor(), ".", FolderFlags);
    if (fd < 0) return names;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    return names;
}

void RemoveEntries(const TFolderHandle& folder, const TKeepEntry& keep, bool foldersOnly);

// One entry of an open folder. A folder is opened once, without following a link, and
// emptied through that descriptor; a swap of its name afterwards cannot redirect what is
// removed inside it. The final unlinkat never follows a link either: it removes the entry
// itself, and a folder only when it is empty.
void RemoveEntry(const TFolderHandle& parent, const std::string& name, const TKeepEntry& keep,
                 bool foldersOnly) {
    const fs::path path = parent.Path() / name;
    if (TFolderHandle folder = OpenEntryFolder(parent, name); folder.Descriptor() >= 0) {
        struct stat info {};
        // Another user's folder is left whole. Its contents are emptied even when keep names the
        // folder itself, and AT_REMOVEDIR fails while anything is left inside.
        if (fstat(folder.Descriptor(), &info) != 0 || !IsOwn(info)) return;
        RemoveEntries(folder, keep, false);
        if (!keep || !keep(path)) unlinkat(parent.Descriptor(), name.c_str(), AT_REMOVEDIR);
        return;
    }
    // Only ENOTDIR or ELOOP mean an entry that is not a folder; a missing or unreadable entry
    // stays, and so does every non-folder when foldersOnly is set.
    if (foldersOnly || (errno != ENOTDIR && errno != ELOOP)) return;
    if (keep && keep(path)) return;
    struct stat info {};
    if (fstatat(parent.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Only this user's own entries that are neither links nor folders are unlinked; a folder may
    // have appeared since the open failed.
    if (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode) || !IsOwn(info)) return;
    unlinkat(parent.Descriptor(), name.c_str(), 0);
}

void RemoveEntries(const TFolderHandle& folder, const TKeepEntry& keep, bool foldersOnly) {
    for (const std::string& name : EntryNames(folder)) RemoveEntry(folder, name, keep, foldersOnly);
}

TFolderHandle OpenFolder(const fs::path& folder) {
    const int fd = open(folder.c_str(), FolderFlags);
    return fd < 0 ? TFolderHandle() : TFolderHandle(fd, folder);
}

// The folder a path names, without a trailing separator.
fs::path WithoutTrailingSeparator(const fs::path& folder) {
    // "a/b/" has no file name and becomes "a/b"; "a/b" stays as it is.
    return folder.has_filename() ? folder : folder.parent_path();
}

// The open parent of `folder` ("." for a bare name).
TFolderHandle OpenParent(const fs::path& folder) {
    const fs::path parent = folder.parent_path();
    return OpenFolder(parent.empty() ? fs::path(".") : parent);
}

void NarrowToOwner(const TFolderHandle& folder, const struct stat& info) {
    // Acts only when a group or other bit is set, and the mode then becomes exactly 0700.
    if ((info.st_mode & 0077) != 0 && fchmod(folder.Descriptor(), 0700) != 0)
        throw EFolderException("Cannot close the folder " + Quoted(folder.Path()) +
                               " to other users: " + SystemError());
}

}  // namespace

TFolderHandle::TFolderHandle(int descriptor, fs::path path)
    : FDescriptor(descriptor), FPath(std::move(path)) {}

void CreateFolderChain(const fs::path& folder) {
    fs::path current;
    // For "/a/b" the loop tries "/", "/a" and "/a/b". EEXIST is accepted whatever stands there, a
    // file or a link too, so callers check by opening afterwards.
    for (const auto& part : folder) {
        current /= part;
        if (mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            throw EFolderException("Unable to create the folder " + Quoted(current) + ": " +
                                   SystemError());
    }
}

bool MakePrivateFolder(const fs::path& folder) {
    CreateFolderChain(folder);
    const TFolderHandle handle = OpenFolder(folder);
    struct stat info {};
    // fstat on the open descriptor checks the folder that a link leads to.
    if (handle.Descriptor() < 0 || fstat(handle.Descriptor(), &info) != 0)
        throw EFolderException("Unable to open the folder " + Quoted(folder) + ": " +
                               SystemError());
    if (!IsOwn(info)) return false;
    NarrowToOwner(handle, info);
    return true;
}

TFolderHandle OpenOwnFolder(const fs::path& path) {
    const fs::path folder = WithoutTrailingSeparator(path);
    const TFolderHandle parent = OpenParent(folder);
    if (parent.Descriptor() < 0)
        throw EFolderException("Cannot use the folder " + Quoted(folder.parent_path()) + ": " +
                               SystemError());
    const std::string name = folder.filename().string();
    if (mkdirat(parent.Descriptor(), name.c_str(), 0700) != 0 && errno != EEXIST)
        throw EFolderException("Cannot create the folder " + Quoted(folder) + ": " + SystemError());
    TFolderHandle handle = OpenEntryFolder(parent, name);
    struct stat info {};
    // Ownership is checked on the descriptor that is returned, so the check and every later use
    // refer to one folder.
    if (handle.Descriptor() < 0 || fstat(handle.Descriptor(), &info) != 0 || !IsOwn(info))
        throw EFolderException("The folder " + Quoted(folder) +
                               " is not a folder of this user's own (a link, a file or another "
                               "user's folder stands in its place)");
    NarrowToOwner(handle, info);
    return handle;
}

void RemoveFolderTree(const fs::path& path, const TKeepEntry& keep) {
    const fs::path folder = WithoutTrailingSeparator(path);
    const TFolderHandle parent = OpenParent(folder);
    // A parent that cannot be opened means nothing is removed.
    if (parent.Descriptor() < 0) return;
    // foldersOnly at the top leaves a file or a link standing in the folder's place.
    RemoveEntry(parent, folder.filename().string(), keep, true);
}

void RemoveSubFolders(const TFolderHandle& folder, const TKeepEntry& keep) {
    // RemoveEntry passes false inside each sub-folder, so files there go; only this level keeps
    // its files.
    RemoveEntries(folder, keep, true);
}

}  // namespace zelvanto::platform::win
