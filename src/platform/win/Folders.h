// The per-user folders that the Windows shell names: special folders and the temporary folder.
#pragma once

#include <string>

namespace zelvanto::platform::win {

// Special-folder ids (CSIDL) that the add-in asks for.
inline constexpr int CSIDL_APPDATA = 26;

// The folder's current path without a trailing separator; an empty text for an id that
// cannot be resolved. Roaming application data is $XDG_CONFIG_HOME, else ~/.config.
std::string GetSpecialFolderPath(int csidl);

// The user's temporary folder ($TMPDIR, else /tmp), without a trailing separator.
std::string GetTempDirectory();

}  // namespace zelvanto::platform::win
