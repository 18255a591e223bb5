// The per-user folders that the Windows shell names: special folders and the temporary folder.
#pragma once

#include <string>

namespace zelvanto::platform::win {

// Special-folder ids (CSIDL) that the add-in asks for.
inline constexpr int CSIDL_APPDATA = 26;

// The folder's current path without a trailing separator; an empty text for an id that
// cannot be resolved. Roaming application data is $XDG_CONFIG_HOME, else ~/.config.
std::string GetSpecialFolderPath(int csidl);

// The user's own temporary folder, as on Windows, without a trailing separator: $TMPDIR when
// it is set to an absolute path of a folder that no other user may write to; else "tmp" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), created with mode 0700. Never a shared
// folder such as /tmp itself. Raises EFolderException when that folder cannot be used (a link
// or another user's folder in its place).
std::string GetTempDirectory();

}  // namespace zelvanto::platform::win
