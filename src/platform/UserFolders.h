// The user's own folders: the home folder and the XDG base folders under it, found without
// taking a shared folder for a missing HOME, whether a path is the user's alone, and a file
// opened only when nobody else could have put or changed it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"

namespace zelvanto::platform {

// $HOME when it is set, else the home folder of the user's account entry; empty text when
// neither names one.
std::string HomeFolder();

// The variable's value when it is an absolute path, without a trailing separator; else empty
// text.
std::string AbsoluteFolderFrom(const char* variable);

// An XDG base folder without a trailing separator: the variable's value when it is an absolute
// path (relative values are ignored, as the XDG base-directory rules require), else `fallback`
// under the home folder; empty text when there is no home folder.
std::string XdgBaseFolder(const char* variable, const char* fallback);

// An account entry: its name, user, primary group and home folder.
struct TAccount {
    std::string Name;
    uid_t User = 0;
    gid_t PrimaryGroup = 0;
    std::string Home;
};

// A group entry: its name and the accounts its member list names.
struct TGroup {
    std::string Name;
    std::vector<std::string> Members;
};

// The id map of the initial user namespace, as /proc/self/uid_map reads there: every id shows
// as itself.
inline constexpr const char* InitialIdMap = "         0          0 4294967295\n";

// The account and group look-ups that tell the user's private group.
struct TAccountLookups {
    // The entry of a user's account; none when there is none or the look-up failed.
    std::function<std::optional<TAccount>(uid_t)> Account;
    // The entry of a group; none when there is none or the look-up failed.
    std::function<std::optional<TGroup>(gid_t)> Group;
    // Gives the accounts listed to `visit` in turn while it answers true; false when the list
    // could not be read to its end (or to where `visit` stopped it).
    std::function<bool(const std::function<bool(const TAccount&)>& visit)> EachAccount;
    // The maps of user and group ids of the user namespace that the look-ups answer in, as
    // /proc/self/uid_map and gid_map read.
    std::string UserIdMap = InitialIdMap;
    std::string GroupIdMap = InitialIdMap;
};

// The system's look-ups: getpwuid_r, getgrgid_r and the walk of getpwent_r, with this process's
// id maps.
TAccountLookups SystemAccountLookups();

// The user's primary group when nobody else is in it, as systems that give each user a group
// of their own set it up (and OpenSSH's strict modes allow): the group bears the user's name,
// its member list names nobody but the user, and no listed account but the user's has it as
// primary group. The name matters where a directory answers look-ups but lists no accounts (as
// LDAP and sssd do by default): a shared primary group such as "users" is told by it. None when
// a look-up fails or the list cannot be read to its end, and where the id maps show the user's
// id or group under another number than it has outside (mapped to root, as `unshare -r` and
// rootless containers do), or cannot be read: the names there are the namespace's, so a group
// named as the user proves nothing.
std::optional<gid_t> PrivateGroupOf(uid_t user,
                                    const TAccountLookups& lookups = SystemAccountLookups());

// Whose entries count as the user's or as root's, and which group's write is harmless, for
// one check (found once per check: the group lookups may be slow).
struct TOwnershipRules {
    uid_t User = 0;
    // The user's private group (PrivateGroupOf): its write is the user's own.
    std::optional<gid_t> PrivateGroup;
    // In a user namespace whose map leaves out root's ids (as sandboxes and rootless
    // containers that map only the user do), root's folders show as the overflow user: that
    // user then counts as root for the folders above the user's own and for links.
    std::optional<uid_t> RootStandIn;
};

// The rules for the user running the process, looked up now.
TOwnershipRules OwnershipRulesOfThisProcess();

// The overflow user when a process whose user namespace has the map `uidMap` (as
// /proc/self/uid_map reads) sees root's entries as that user's: the map leaves root's id
// out and does not map the overflow user either, so nothing but an unmapped owner shows as
// it. None for the initial namespace ("0 0 4294967295") and for a map that cannot be read.
std::optional<uid_t> RootStandInOf(std::string_view uidMap, uid_t overflowUser);

// Where an entry lies on the path that is checked.
enum class TEntryPlace {
    Own,    // the file or its own folder: must be the user's
    Above,  // a folder above the file's own: the user's or root's
    Link    // a link on the path: the user's or root's (a link's own mode means nothing)
};

// The owner, group and mode of an entry, as fstat says them.
struct TEntryFacts {
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;
};

// Why someone else could have put or changed the entry: "it belongs to another user" or
// "other users may write to it"; empty text when nobody could. Others' write is harmless in
// a sticky folder of root's only (as /tmp: only an entry's owner may rename or remove it),
// the group's write where the group is the user's private group.
std::string ForeignReason(const TOwnershipRules& rules, const TEntryFacts& entry,
                          TEntryPlace place);

// Why someone else could have put or changed what `path` names (a link is followed), as the
// file's own folder is judged; empty text when it is this user's and writable by nobody
// else, or when it does not exist.
std::string ForeignWriteReason(const std::filesystem::path& path);

// What OpenOwnFile found.
struct TOwnFileOpening {
    enum class TOutcome { Opened, Missing, Refused, Failed };
    // Where the refused or failed entry lies.
    enum class TEntry { File, Folder, FolderAbove, Link };

    TOutcome Outcome = TOutcome::Missing;
    TFileDescriptor Folder;            // the file's own folder, checked, when it was reached
    std::filesystem::path FolderPath;  // that folder as the walk reached it
    TFileDescriptor File;              // open for reading when Opened
    TEntry Entry = TEntry::File;
    std::filesystem::path Path;  // the refused or failed entry
    std::string Reason;          // why: as ForeignReason says it, or the system's error
};

// What becomes of a missing folder on the way to a file.
enum class TMissingFolder { Missing, Made };

// Opens `file` for reading only when no other user could have put or changed it. The path is
// walked as given, from the root down: each folder is opened inside the one checked before
// it without following a link (as a folder first, so that an automount point on the path is
// mounted), and checked through its descriptor; a link on the way is checked (its owner),
// read through its own descriptor and walked in turn, so the folder that holds a link is
// checked as any other. Folders above the file's own folder must belong to
// this user or to root and be writable by nobody else (a sticky folder of root's, as /tmp,
// aside); the file's own folder and the file must be this user's and writable by nobody else,
// and the file a regular file that is no link. A file or folder that does not exist is
// Missing; with TMissingFolder::Made a missing folder is made (mode 0755) in its checked
// parent instead. The file's own folder stays open in `Folder`, so what is written beside
// the file afterwards goes where the check looked.
TOwnFileOpening OpenOwnFile(const std::filesystem::path& file,
                            TMissingFolder missing = TMissingFolder::Missing,
                            const TOwnershipRules& rules = OwnershipRulesOfThisProcess());

// Opens the file `name` in `folder` (a file's own folder that OpenOwnFile checked, reached as
// `folderPath`) and checks it as OpenOwnFile does; `Folder` stays closed.
TOwnFileOpening OpenOwnFileIn(const TFileDescriptor& folder,
                              const std::filesystem::path& folderPath,
                              const std::filesystem::path& name, const TOwnershipRules& rules);

}  // namespace zelvanto::platform
