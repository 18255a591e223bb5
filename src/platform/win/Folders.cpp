#include "platform/win/Folders.h"

#include "platform/UserFolders.h"
#include "platform/win/OwnFolders.h"

namespace zelvanto::platform::win {

namespace {

std::string RoamingAppData() {
    return XdgBaseFolder("XDG_CONFIG_HOME", ".config");
}

// "tmp" in the user's cache folder, created with mode 0700 and used only as the user's own.
std::string CacheTempFolder() {
    const std::string cache = XdgBaseFolder("XDG_CACHE_HOME", ".cache");
    if (cache.empty())
        throw EFolderException(
            "The user's temporary folder cannot be found: neither TMPDIR nor HOME is set");
    CreateFolderChain(cache);
    return OpenOwnFolder(cache + "/tmp").Path().string();
}

}  // namespace

std::string GetSpecialFolderPath(int csidl) {
    if (csidl == CSIDL_APPDATA) return RoamingAppData();
    return "";
}

std::string GetTempDirectory() {
    const std::string tmp = AbsoluteFolderFrom("TMPDIR");
    // a folder that other users may write to (such as /tmp) or that is not this user's is no
    // temporary folder of the user's own
    if (!tmp.empty() && ForeignWriteReason(tmp).empty()) return tmp;
    return CacheTempFolder();
}

}  // namespace zelvanto::platform::win
