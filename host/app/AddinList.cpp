/*
 * Installs add-in libraries and keeps the current user's registry list of add-ins. InstallAddin
 * resolves the library path and calls the library's own DllInstall. It then scans the user's class
 * registrations for classes whose in-process server is that same file and that are not controls,
 * and lists one entry per such ProgID. ListedAddins reads the list back, and ListAddin writes a
 * single entry. Reads load the current-user hive with Registry::Load; writes go through
 * Registry::Edit with a callback.
 */
#include "AddinList.h"

#include <dlfcn.h>

#include <memory>

#include "platform/com/ErrorInfo.h"
#include "platform/com/Registry.h"
#include "platform/com/Unknown.h"

namespace modelhost {

namespace com = zelvanto::platform::com;
namespace fs = std::filesystem;

namespace {

using InstallFunction = com::HRESULT (*)(std::int32_t, const char16_t*);

// Makes dlclose run whenever the handle leaves scope, including when an exception is thrown after
// dlopen. The library stays loaded only while DllInstall runs.
struct LibraryCloser {
    void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// For an entry named "Zelvanto" this gives AddinListKey followed by "\Zelvanto".
std::string KeyOf(const AddinEntry& entry) {
    return std::string(AddinListKey) + "\\" + entry.name;
}

// Runs the library's DllInstall for the current user; raises with its reason.
void RegisterForUser(const fs::path& library) {
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // with dlerror's text rather than later. RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    LibraryHandle handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        // dlerror can answer null, hence the fallback text.
        const char* reason = ::dlerror();
        throw AddinInstallError("The add-in library \"" + library.string() +
                                "\" cannot be loaded: " + (reason ? reason : "unknown reason"));
    }
    auto install = reinterpret_cast<InstallFunction>(::dlsym(handle.get(), "DllInstall"));
    if (!install)
        throw AddinInstallError("\"" + library.string() +
                                "\" is no add-in library: it has no DllInstall");
    // Discards any pending error info first, so the info taken after a failure belongs to this
    // call and not to an earlier one.
    com::TakeErrorInfo();
    // By the DllInstall convention, 1 asks for installation and "user" is the command line that
    // selects per-user registration.
    const com::HRESULT result = install(1, u"user");
    if (com::Failed(result)) {
        const auto info = com::TakeErrorInfo();
        throw AddinInstallError("The add-in library \"" + library.string() +
                                "\" failed to register itself (" +
                                (info ? info->description : com::HResultText(result)) + ")");
    }
}

// Compares file identity, so different spellings or links of one file match. The error_code
// overload answers false instead of throwing when either path is missing.
bool SameFile(const std::string& registered, const fs::path& library) {
    std::error_code ec;
    return fs::equivalent(registered, library, ec);
}

// The ProgIDs of the classes in the user's registry served by `library` that are no controls.
std::vector<std::string> AddinClassesOf(const fs::path& library) {
    // A class counts only if it has both a server and a non-empty ProgID, its server is the
    // installed file, and it has no Control subkey.
    const com::Registry registry = com::Registry::Load(com::RegistryHive::CurrentUser);
    const std::string classes = std::string(com::ClassesKey) + "\\CLSID";
    std::vector<std::string> progIds;
    for (const std::string& clsid : registry.SubKeyNames(classes)) {
        const std::string key = classes + "\\" + clsid;
        const auto server = registry.GetString(key + "\\InprocServer32", "");
        const auto progId = registry.GetString(key + "\\ProgID", "");
        if (!server || !progId || progId->empty() || !SameFile(*server, library)) continue;
        if (registry.KeyExists(key + "\\Control")) continue;
        progIds.push_back(*progId);
    }
    return progIds;
}

// EA names an add-in after its library: the ProgID's part before the point.
std::string NameOf(const std::string& progId, bool alone) {
    // With a single class, "Pkg.Main" is named "Pkg". With several classes the full ProgIDs are
    // kept so their names cannot collide. A ProgID without a point stays whole.
    const auto point = progId.find('.');
    return alone && point != std::string::npos ? progId.substr(0, point) : progId;
}

}  // namespace

std::vector<AddinEntry> ListedAddins() {
    const com::Registry registry = com::Registry::Load(com::RegistryHive::CurrentUser);
    std::vector<AddinEntry> entries;
    // value_or("") makes a missing default value and an empty one both skip the entry.
    for (const std::string& name : registry.SubKeyNames(AddinListKey)) {
        const auto progId =
            registry.GetString(std::string(AddinListKey) + "\\" + name, "").value_or("");
        if (!progId.empty()) entries.push_back({name, progId});
    }
    return entries;
}

void ListAddin(const AddinEntry& entry) {
    com::Registry::Edit(com::RegistryHive::CurrentUser, [&](com::Registry& registry) {
        // The empty value name writes the key's default value, overwriting an entry of the same
        // name.
        registry.SetValue(KeyOf(entry), "", entry.progId);
    });
}

std::vector<AddinEntry> InstallAddin(const fs::path& library) {
    std::error_code ec;
    // Making the path absolute and resolving links and ".." gives the path that SameFile later
    // compares with each InprocServer32 value. The error message still shows the path as given.
    const fs::path path = fs::weakly_canonical(fs::absolute(library), ec);
    if (ec || !fs::is_regular_file(path, ec))
        throw AddinInstallError("The add-in library \"" + library.string() + "\" does not exist");
    RegisterForUser(path);
    // Runs after registration so the classes just registered are found. Any earlier registrations
    // of the same file are found too.
    const std::vector<std::string> progIds = AddinClassesOf(path);
    if (progIds.empty())
        throw AddinInstallError("\"" + path.string() +
                                "\" registered no add-in class (only controls or nothing)");
    std::vector<AddinEntry> entries;
    for (const std::string& progId : progIds) {
        // Each entry is listed as soon as it is built, so if ListAddin throws part-way, the
        // earlier entries stay listed.
        entries.push_back({NameOf(progId, progIds.size() == 1), progId});
        ListAddin(entries.back());
    }
    return entries;
}

}  // namespace modelhost
