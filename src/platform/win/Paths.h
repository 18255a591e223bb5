// Stored Windows path texts (the settings file is shared with Windows users) turned into
// file-system paths here.
#pragma once

#include <string>
#include <string_view>

namespace zelvanto::platform::win {

// Every "%appdata%", in any case, replaced by the roaming application-data folder.
std::string ExpandAppData(std::string_view stored);

// ExpandAppData, then every backslash becomes "/".
std::string StoredPathToFileSystem(std::string_view stored);

}  // namespace zelvanto::platform::win
