// The add-ins the host loads, as EA finds them: the current user's list of add-ins in the
// registry, each entry named after its add-in and holding the ProgID of its add-in class.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace modelhost {

class AddinInstallError : public zelvanto::platform::Exception {
  public:
    using Exception::Exception;
};

// Below HKEY_CURRENT_USER: one key per add-in, its default value the ProgID.
inline constexpr std::string_view AddinListKey = "Software\\Sparx Systems\\EAAddins64";

struct AddinEntry {
    std::string name;
    std::string progId;
    friend bool operator==(const AddinEntry&, const AddinEntry&) = default;
};

// The listed add-ins, sorted by name; an entry without a ProgID is left out.
std::vector<AddinEntry> ListedAddins();
// Adds the entry to the list, replacing one of the same name.
void ListAddin(const AddinEntry& entry);

// Registers the add-in library for the current user through its own DllInstall ("user")
// and lists its add-in class (the class it registers that is no control). Answers the
// entries listed; raises AddinInstallError with the reason when that fails.
std::vector<AddinEntry> InstallAddin(const std::filesystem::path& library);

}  // namespace modelhost
