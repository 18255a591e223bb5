// The registry of this platform: the hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each
// a file of keys and values. The machine's file lies under a configurable folder, the
// user's under $XDG_CONFIG_HOME (else ~/.config, the home folder taken from the user's account
// entry when HOME is unset); ZELVANTO_REGISTRY_ROOT moves both (tests do so). The user's hive
// names libraries that hosts load, so it is used only when it and its folder are the user's
// own and writable by nobody else, and every folder above them the user's or root's and
// writable by nobody else (root's sticky folders, as /tmp, aside); it is checked as opened.
// Key paths use "\" and compare without regard to case, as on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Exception.h"
#include "platform/UserFolders.h"

namespace zelvanto::platform::com {

enum class RegistryHive { CurrentUser, LocalMachine };

// A value: text (REG_SZ) or a 32-bit number (REG_DWORD).
using RegistryValue = std::variant<std::string, std::uint32_t>;

class RegistryException : public Exception {
  public:
    using Exception::Exception;
};

// The keys and values of one hive file, held in memory.
class Registry {
  public:
    // Where a hive's file lives. Raises RegistryException for the user's hive when no home
    // folder can be found.
    static std::filesystem::path HiveFile(RegistryHive hive);

    // Reads a hive file; a missing file is an empty hive. Raises RegistryException when
    // the file cannot be read or is not a hive file (it is then left as it is).
    static Registry LoadFile(const std::filesystem::path& file);
    // Reads a hive; raises RegistryException also for a user's hive, its folder or a folder
    // above them that belongs to another user or that others may write to.
    static Registry Load(RegistryHive hive);

    // Runs `change` on the hive under an exclusive lock and writes the result back
    // atomically (a new file renamed over the old one), so two processes that change the same
    // hive do not lose each other's entries. Refuses a user's hive as Load does; the lock,
    // the new file and the rename are made in the hive's folder as it was checked, so a link
    // on its path that changes meanwhile cannot send the write elsewhere.
    static void Edit(RegistryHive hive, const std::function<void(Registry&)>& change);
    static void EditFile(const std::filesystem::path& file,
                         const std::function<void(Registry&)>& change);

    bool KeyExists(std::string_view key) const;
    // Creates the key and every missing key above it.
    void CreateKey(std::string_view key);
    // Sets a value ("" is the key's default value), creating the key when needed.
    void SetValue(std::string_view key, std::string_view name, RegistryValue value);
    std::optional<RegistryValue> GetValue(std::string_view key, std::string_view name) const;
    // A text value; nullopt when it is missing or not text.
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    void DeleteValue(std::string_view key, std::string_view name);
    // Deletes the key with all keys below it; false when there was no such key.
    bool DeleteKey(std::string_view key);
    // Names of the keys directly below `key`, in stored spelling, sorted without case.
    std::vector<std::string> SubKeyNames(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;
    // Every key's full path, sorted without case.
    std::vector<std::string> KeyPaths() const;
    bool Empty() const { return keys_.empty(); }

  private:
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct Key {
        std::string path;  // as first written
        std::map<std::string, RegistryValue, CaseLess> values;
    };

    // Reads the hive of `file` from the hive that `open` answers opened: a missing one is
    // empty, one that is not a regular file is refused.
    static Registry LoadOpened(const std::filesystem::path& file, TFileDescriptor opened);
    // The user's hive: read only when nobody else could have put or changed it (OpenOwnFile).
    static Registry LoadOwnFile(const std::filesystem::path& file);
    // The hive of `file` from its open descriptor; an empty hive when it is not open.
    static Registry Read(const std::filesystem::path& file, const TFileDescriptor& opened);
    // Edits the hive `file` that lies in the open `folder`: the lock, the reading (`load`,
    // given the folder) and the writing all go through that folder's descriptor.
    static void EditIn(const TFileDescriptor& folder, const std::filesystem::path& file,
                       const std::function<Registry(const TFileDescriptor&)>& load,
                       const std::function<void(Registry&)>& change);
    // Writes the hive to a new file in `folder` that is renamed over its file there.
    void WriteIn(const TFileDescriptor& folder) const;

    Key* Find(std::string_view key);
    const Key* Find(std::string_view key) const;
    void Parse(std::string_view text);
    std::string Serialize() const;

    std::filesystem::path file_;
    std::map<std::string, Key, CaseLess> keys_;
};

// The classes view that a COM client reads (HKEY_CLASSES_ROOT): the user's
// "Software\Classes" over the machine's. `key` is relative to "Software\Classes".
std::optional<std::string> ReadClassesString(std::string_view key, std::string_view name);

inline constexpr std::string_view ClassesKey = "Software\\Classes";

}  // namespace zelvanto::platform::com
