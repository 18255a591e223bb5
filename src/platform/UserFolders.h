// The user's own folders: the home folder and the XDG base folders under it, found without
// taking a shared folder for a missing HOME, and whether a path is the user's alone.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace zelvanto::platform
