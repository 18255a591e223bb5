// The user's own folders: the home folder and the XDG base folders under it, found without
// taking a shared folder for a missing HOME, whether a path is the user's alone, and a file
// opened only when nobody else could have put or changed it.
#pragma once

#include <filesystem>
#include <string>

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

// Why someone else could have put or changed what `path` names (a link is followed): "it
// belongs to another user" or "other users may write to it"; empty text when it is this user's
// and writable by nobody else, or when it does not exist.
std::string ForeignWriteReason(const std::filesystem::path& path);

// What OpenOwnFile found.
struct TOwnFileOpening {
    enum class TOutcome { Opened, Missing, Refused, Failed };
    // Where the refused or failed entry lies.
    enum class TEntry { File, Folder, FolderAbove };

    TOutcome Outcome = TOutcome::Missing;
    TFileDescriptor File;  // open for reading when Opened
    TEntry Entry = TEntry::File;
    std::filesystem::path Path;  // the refused or failed entry
    std::string Reason;          // why: as ForeignWriteReason says it, or the system's error
};

// Opens `file` for reading only when no other user could have put or changed it. The folders
// from the root down to the file's own are opened one by one without following a link (along
// the path resolved once beforehand) and each is checked through its descriptor, so a folder
// swapped after a check is never used: those above the file's own folder must belong to this
// user or to root and be writable by nobody else (a sticky folder of root's, as /tmp, aside);
// the file's own folder and the file must be this user's and writable by nobody else, and the
// file a regular file that is no link. A file or folder that does not exist is Missing.
TOwnFileOpening OpenOwnFile(const std::filesystem::path& file);

}  // namespace zelvanto::platform
