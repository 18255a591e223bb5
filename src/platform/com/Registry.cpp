/*
 * Keeps one hive in memory as a map of keys ordered without regard to case, each key with its own
 * case-insensitive map of values. Parse turns the hive's line-based text into that map, and
 * Serialize writes it back in the same form. Loading opens the machine's hive by path and the
 * user's through OpenOwnFile, refusing the latter with a readable reason when it is not usable; a
 * missing file reads as an empty hive. Editing takes a lock file in the hive's opened folder,
 * loads through that folder's descriptor, runs the change and renames a new file over the old one,
 * all under the lock. ReadClassesString reads the classes view from the user's hive, else from the
 * machine's.
 */
#include "platform/com/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileDescriptor.h"
#include "platform/RandomName.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

#ifndef ZELVANTO_MACHINE_REGISTRY_DIR
#define ZELVANTO_MACHINE_REGISTRY_DIR "/etc/zelvanto"
#endif

namespace zelvanto::platform::com {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view HiveHeader = "; Zelvanto registry hive";

// "a\\b\" and "\a\b" both become "a\b".
std::string NormalizeKey(std::string_view key) {
    std::string result;
    std::size_t start = 0;
    // The loop runs while start <= size, so the last segment, after the final backslash or in a
    // key without one, is still taken. Empty segments from doubled, leading or trailing
    // backslashes are skipped. For example "\a\\b\" has the segments "", "a", "", "b" and "",
    // which give "a\b".
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        if (end > start) {
            if (!result.empty()) result += '\\';
            result.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

std::string ParentKey(const std::string& key) {
    // A top-level key such as "Software" has the root "" as its parent. That ends the walk in
    // CreateKey and marks top-level keys in SubKeyNames.
    const auto slash = key.rfind('\\');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string Quote(std::string_view text) {
    // Escapes backslash, quote, newline and carriage return, so every value stays on one line and
    // Unquote reads it back unchanged. Other characters, control ones included, are written as
    // they are.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text starting at `pos` (on the opening quote); advances past it.
std::optional<std::string> Unquote(std::string_view line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= line.size()) return std::nullopt;
            c = line[pos];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Creates the missing folders of `folder` with mode 0755 whatever the umask: a user's hive in
// a folder that others may write to would be refused.
void CreateFolders(const fs::path& folder, std::error_code& error) {
    std::error_code ignored;
    error.clear();
    // Failures of is_directory are ignored: a folder that cannot be examined is treated as
    // missing, and mkdir then reports why. Parents are made first through the recursion.
    if (folder.empty() || fs::is_directory(folder, ignored)) return;
    CreateFolders(folder.parent_path(), error);
    // An error from a parent is passed up unchanged, and nothing below that parent is tried.
    if (error || ::mkdir(folder.c_str(), 0755) == 0) return;
    const int reason = errno;
    // EEXIST from a folder that another process made meanwhile counts as success. EEXIST from
    // anything that is not a folder is reported as ENOTDIR.
    if (reason == EEXIST && fs::is_directory(folder, ignored)) return;  // made meanwhile
    error = std::error_code(reason == EEXIST ? ENOTDIR : reason, std::generic_category());
}

// Why the user's hive is not read, for the user who must mend it.
std::string RefusalOf(const fs::path& file, const TOwnFileOpening& opening) {
    using TEntry = TOwnFileOpening::TEntry;
    const std::string quotedFile = "\"" + file.string() + "\"";
    const std::string quotedPath = "\"" + opening.Path.string() + "\"";
    // A failed opening names the hive file itself when the failing entry was the file, and
    // otherwise the entry on its path. A refusal names a link or a folder above in its own
    // wording; any other refused entry is the hive file or its own folder.
    if (opening.Outcome == TOwnFileOpening::TOutcome::Failed) {
        if (opening.Entry == TEntry::File)
            return "Cannot read the registry file " + quotedFile + ": " + opening.Reason;
        return "Cannot reach the registry file " + quotedFile + " through " + quotedPath + ": " +
               opening.Reason;
    }
    if (opening.Entry == TEntry::FolderAbove || opening.Entry == TEntry::Link)
        return "The registry file " + quotedFile + " is not used, because of the " +
               (opening.Entry == TEntry::Link ? "link " + quotedPath + " on its path: "
                                              : "folder " + quotedPath + " above it: ") +
               opening.Reason + ". Keep the registry in folders that only you or root may change";
    return std::string("The registry ") + (opening.Entry == TEntry::File ? "file" : "folder") +
           " " + quotedPath + " is not used: " + opening.Reason +
           ". Make it yours and writable only by you, or remove it";
}

// Raises the refusal of a user's hive, its folder or an entry on its path.
void ThrowUnlessUsable(const fs::path& file, const TOwnFileOpening& opening) {
    using TOutcome = TOwnFileOpening::TOutcome;
    // Any other outcome passes, and the caller goes on to Read. Read uses the descriptor only when
    // it is open and otherwise answers an empty hive.
    if (opening.Outcome == TOutcome::Refused || opening.Outcome == TOutcome::Failed)
        throw RegistryException(RefusalOf(file, opening));
}

// The whole content of an open file.
std::string ReadAll(const fs::path& file, int descriptor) {
    std::string text;
    // The reason is taken from errno as the failed read left it.
    if (!ReadWhole(descriptor, text))
        throw RegistryException("Cannot read the registry file \"" + file.string() +
                                "\": " + std::strerror(errno));
    return text;
}

// Holds an exclusive lock on a lock file beside the hive, in the hive's open folder, while it
// lives.
class HiveLock {
  public:
    HiveLock(const TFileDescriptor& folder, const fs::path& file) {
        // The lock file is "<hive file name>.lock", for example "HKEY_CURRENT_USER.reg.lock". It
        // is opened relative to the folder's descriptor and with O_NOFOLLOW, so a link at that
        // name is not followed and the lock lies in the folder that was checked.
        const std::string lockName = file.filename().string() + ".lock";
        fd_ = TFileDescriptor(::openat(folder.Get(), lockName.c_str(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd_.IsOpen())
            throw RegistryException("Cannot lock the registry file \"" + file.string() +
                                    "\": " + std::strerror(errno));
        // Waits for the lock, retrying when a signal interrupts the wait. The lock belongs to
        // fd_'s open file and ends when fd_ is closed, which happens when the HiveLock is
        // destroyed.
        while (::flock(fd_.Get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

  private:
    TFileDescriptor fd_;
};

}  // namespace

bool Registry::CaseLess::operator()(const std::string& a, const std::string& b) const {
    // Both sides are converted and upper-cased on every comparison, so "Software" and "SOFTWARE"
    // are one key. Every map keyed with this uses one order, that of the upper-cased UTF-16 code
    // units.
    return UpperCase(Utf8ToUtf16(a)) < UpperCase(Utf8ToUtf16(b));
}

fs::path Registry::HiveFile(RegistryHive hive) {
    const std::string fileName =
        hive == RegistryHive::CurrentUser ? "HKEY_CURRENT_USER.reg" : "HKEY_LOCAL_MACHINE.reg";
    // An empty ZELVANTO_REGISTRY_ROOT is ignored. A set one holds both hives: for example,
    // "/tmp/r" gives "/tmp/r/HKEY_LOCAL_MACHINE.reg" for the machine's hive.
    if (const char* root = std::getenv("ZELVANTO_REGISTRY_ROOT"); root && *root)
        return fs::path(root) / fileName;
    if (hive == RegistryHive::LocalMachine)
        return fs::path(ZELVANTO_MACHINE_REGISTRY_DIR) / fileName;
    const std::string config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty())
        throw RegistryException(
            "The user's registry cannot be found: HOME is not set and the user's account names "
            "no home folder");
    // With config "/home/u/.config" this gives "/home/u/.config/zelvanto/HKEY_CURRENT_USER.reg".
    return fs::path(config) / "zelvanto" / fileName;
}

Registry Registry::Load(RegistryHive hive) {
    const fs::path file = HiveFile(hive);
    // Only the user's hive goes through the ownership checks of LoadOwnFile; the machine's hive is
    // opened by path.
    return hive == RegistryHive::CurrentUser ? LoadOwnFile(file) : LoadFile(file);
}

Registry Registry::LoadFile(const fs::path& file) {
    // O_NONBLOCK keeps the open from waiting on a FIFO placed at the path. LoadOpened then refuses
    // anything that is not a regular file.
    return LoadOpened(
        file, TFileDescriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
}

Registry Registry::LoadOpened(const fs::path& file, TFileDescriptor opened) {
    // errno is read here, so it must still be the one that the failed open set. A missing file, or
    // a path through something that is not a folder, reads as an empty hive that remembers its
    // file, so a later write can create it.
    if (!opened.IsOpen() && (errno == ENOENT || errno == ENOTDIR)) return Read(file, opened);
    struct stat info {};
    // Every other failure, and any opened object that is not a regular file, raises without
    // touching the file.
    if (!opened.IsOpen() || ::fstat(opened.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw RegistryException("The registry file \"" + file.string() +
                                "\" is not a readable file");
    return Read(file, opened);
}

Registry Registry::LoadOwnFile(const fs::path& file) {
    // The hive is read from the descriptor the checks were made on, so the file read is the file
    // checked, not whatever the path names afterwards.
    const TOwnFileOpening opening = OpenOwnFile(file);
    ThrowUnlessUsable(file, opening);
    return Read(file, opening.File);
}

Registry Registry::Read(const fs::path& file, const TFileDescriptor& opened) {
    Registry registry;
    registry.file_ = file;
    if (opened.IsOpen()) registry.Parse(ReadAll(file, opened.Get()));
    return registry;
}

void Registry::EditFile(const fs::path& file, const std::function<void(Registry&)>& change) {
    // A bare file name uses the current folder. CreateFolders returns at once for an empty parent.
    // When it fails, no open is tried and the message gives its error instead of errno.
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code error;
    CreateFolders(file.parent_path(), error);
    // O_PATH gives a descriptor that serves only as the base of the openat, flock and renameat
    // calls below.
    const TFileDescriptor folder(error ? -1
                                       : ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen())
        throw RegistryException("Cannot create the registry folder \"" + parent.string() +
                                "\": " + (error ? error.message() : std::strerror(errno)));
    // The hive is reopened by its name inside the folder descriptor, so the read and the later
    // write address the same folder even if the path changes.
    const auto load = [&file](const TFileDescriptor& in) {
        return LoadOpened(file,
                          TFileDescriptor(::openat(in.Get(), file.filename().c_str(),
                                                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
    };
    EditIn(folder, file, load, change);
}

void Registry::Edit(RegistryHive hive, const std::function<void(Registry&)>& change) {
    const fs::path file = HiveFile(hive);
    // Any hive other than the user's is edited by path, without the ownership checks.
    if (hive != RegistryHive::CurrentUser) return EditFile(file, change);
    // A hive that is not used is refused before anything is made beside it; missing folders
    // are made only inside folders already checked.
    const TOwnershipRules rules = OwnershipRulesOfThisProcess();
    const TOwnFileOpening reached = OpenOwnFile(file, TMissingFolder::Made, rules);
    ThrowUnlessUsable(file, reached);
    // Under the lock, the hive is opened and checked again inside the folder reached above. The
    // file may have been replaced between that first opening and the taking of the lock.
    const auto load = [&](const TFileDescriptor& folder) {
        const TOwnFileOpening opening =
            OpenOwnFileIn(folder, reached.FolderPath, file.filename(), rules);
        ThrowUnlessUsable(file, opening);
        return Read(file, opening.File);
    };
    EditIn(reached.Folder, file, load, change);
}

void Registry::EditIn(const TFileDescriptor& folder, const fs::path& file,
                      const std::function<Registry(const TFileDescriptor&)>& load,
                      const std::function<void(Registry&)>& change) {
    // The lock is taken before loading, so another process's edit cannot fall between this load
    // and this write and be lost. An exception from load or change skips WriteIn and leaves the
    // file as it was. The lock ends when this function returns.
    HiveLock lock(folder, file);
    Registry registry = load(folder);
    change(registry);
    registry.WriteIn(folder);
}

void Registry::Parse(std::string_view text) {
    // Line numbers count every line from 1, blank and comment lines included, so a message points
    // at the line as counted in the file.
    std::size_t lineNo = 0;
    Key* current = nullptr;
    const auto fail = [&](const char* what) {
        throw RegistryException("The registry file \"" + file_.string() + "\" is damaged (line " +
                                std::to_string(lineNo) + ": " + what + ")");
    };
    bool headerSeen = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a text that ends in a newline adds no
        // empty line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The header starts with ';', so it is also skipped as a comment. Only blank and comment
        // lines may come before it; anything else is refused as not a registry file.
        if (line.starts_with(HiveHeader)) headerSeen = true;
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) fail("not a registry file");
        if (line.front() == '[') {
            if (line.back() != ']') fail("unterminated key");
            // "[\Software\Classes\]" gives "Software\Classes", while "[\]" normalizes to "" and is
            // refused. A key repeated later in the file merges into the first one and keeps the
            // first spelling.
            const std::string path = NormalizeKey(line.substr(1, line.size() - 2));
            if (path.empty()) fail("empty key");
            // CreateKey also makes every key above, so parents exist even when the file lists only
            // the deepest key.
            CreateKey(path);
            current = Find(path);
            continue;
        }
        if (!current) fail("value outside a key");
        std::string name;
        std::size_t pos = 0;
        // '@' is the default value, stored under the empty name.
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto quoted = Unquote(line, pos);
            if (!quoted) fail("malformed value name");
            name = std::move(*quoted);
        }
        if (pos >= line.size() || line[pos] != '=') fail("missing \"=\"");
        ++pos;
        const std::string_view rest = line.substr(pos);
        // A number is hexadecimal: "dword:0000001f" gives 31. The bound check matters where
        // unsigned long is 64-bit and strtoul accepts more than 32 bits.
        if (rest.starts_with("dword:")) {
            const std::string digits(rest.substr(6));
            char* last = nullptr;
            const unsigned long number = std::strtoul(digits.c_str(), &last, 16);
            if (digits.empty() || *last != '\0' || number > 0xFFFFFFFFul) fail("malformed number");
            // A value name given twice in one key keeps the later value.
            current->values[name] = static_cast<std::uint32_t>(number);
        } else {
            auto value = Unquote(line, pos);
            // Anything after the closing quote, such as a trailing comment, marks the line as
            // damaged.
            if (!value || pos != line.size()) fail("malformed text value");
            current->values[name] = std::move(*value);
        }
    }
}

std::string Registry::Serialize() const {
    // Writes every key, empty ones too, in the map's case-insensitive order. Keys that CreateKey
    // made therefore survive a load and save unchanged.
    std::string out = std::string(HiveHeader) + "\n";
    for (const auto& [upper, key] : keys_) {
        out += "\n[" + key.path + "]\n";
        for (const auto& [name, value] : key.values) {
            out += name.empty() ? std::string("@") : Quote(name);
            out += '=';
            if (const auto* text = std::get_if<std::string>(&value)) {
                out += Quote(*text);
            } else {
                // "dword:" and eight hex digits make 14 characters plus the terminator. Lower-case
                // digits read back through strtoul just as upper-case ones do.
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", std::get<std::uint32_t>(value));
                out += digits;
            }
            out += '\n';
        }
    }
    return out;
}

void Registry::WriteIn(const TFileDescriptor& folder) const {
    const std::string name = file_.filename().string();
    const auto failure = [this](const std::string& reason) {
        return RegistryException("Cannot write the registry file \"" + file_.string() +
                                 "\": " + reason);
    };
    std::string temporary;
    TFileDescriptor out;
    try {
        // Up to eight random names are tried. O_EXCL with O_NOFOLLOW never opens an existing file
        // or link, so only EEXIST moves on to another name, and any other error stops the loop at
        // once.
        for (int tries = 0; !out.IsOpen() && tries < 8; ++tries) {
            temporary = name + "." + RandomFileName(6);
            out = TFileDescriptor(::openat(folder.Get(), temporary.c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                           0600));
            if (!out.IsOpen() && errno != EEXIST) break;
        }
    } catch (const Exception& error) {
        throw failure(error.Message());
    }
    if (!out.IsOpen()) throw failure(std::strerror(errno));
    // fchmod sets 0644 whatever the umask did to the 0600 given at creation. fsync puts the
    // content on disk before the rename makes it the hive. Each step runs only when the earlier
    // ones succeeded.
    bool written = ::fchmod(out.Get(), 0644) == 0 && WriteWhole(out.Get(), Serialize()) &&
                   ::fsync(out.Get()) == 0;
    // Close runs even when writing failed, and a failed close also counts as a failed write.
    written = out.Close() && written;
    // renameat replaces the old hive in one step, so a reader opens either the old file or the new
    // one, never a half-written one. On failure, the reason is kept before unlinkat can change
    // errno, and the new file is removed.
    if (!written || ::renameat(folder.Get(), temporary.c_str(), folder.Get(), name.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlinkat(folder.Get(), temporary.c_str(), 0);
        throw failure(reason);
    }
}

Registry::Key* Registry::Find(std::string_view key) {
    // Normalizing first makes "software\classes\" find the key stored as "Software\Classes".
    auto it = keys_.find(NormalizeKey(key));
    return it == keys_.end() ? nullptr : &it->second;
}

const Registry::Key* Registry::Find(std::string_view key) const {
    auto it = keys_.find(NormalizeKey(key));
    return it == keys_.end() ? nullptr : &it->second;
}

bool Registry::KeyExists(std::string_view key) const {
    return Find(key) != nullptr;
}

void Registry::CreateKey(std::string_view key) {
    // Walks up from the deepest key and stops at the first one that exists, because every stored
    // key already has all its parents. With "A" stored, "a\B\C" adds "a\B\C" and "a\B", spelled as
    // given, while an existing key keeps its spelling.
    for (std::string path = NormalizeKey(key); !path.empty(); path = ParentKey(path)) {
        if (keys_.count(path)) return;
        keys_.emplace(path, Key{path, {}});
    }
}

void Registry::SetValue(std::string_view key, std::string_view name, RegistryValue value) {
    CreateKey(key);
    Key* target = Find(key);
    // Find fails after CreateKey only when the key normalizes to the empty root path, such as ""
    // or "\".
    if (!target) throw RegistryException("Cannot write a value at the registry's root");
    target->values[std::string(name)] = std::move(value);
}

std::optional<RegistryValue> Registry::GetValue(std::string_view key, std::string_view name) const {
    const Key* target = Find(key);
    if (!target) return std::nullopt;
    auto it = target->values.find(std::string(name));
    if (it == target->values.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Registry::GetString(std::string_view key, std::string_view name) const {
    auto value = GetValue(key, name);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
}

void Registry::DeleteValue(std::string_view key, std::string_view name) {
    if (Key* target = Find(key)) target->values.erase(std::string(name));
}

bool Registry::DeleteKey(std::string_view key) {
    const std::string path = NormalizeKey(key);
    if (path.empty() || !keys_.count(path)) return false;
    // The prefix ends in a backslash, so deleting "A\B" also deletes "A\B\C" but not "A\BC". The
    // key above is left in place, and the root "" is never deleted.
    const std::u16string prefix = UpperCase(Utf8ToUtf16(path + "\\"));
    for (auto it = keys_.begin(); it != keys_.end();) {
        const std::u16string upper = UpperCase(Utf8ToUtf16(it->first));
        if (upper.starts_with(prefix) || upper == UpperCase(Utf8ToUtf16(path)))
            it = keys_.erase(it);
        else
            ++it;
    }
    return true;
}

std::vector<std::string> Registry::SubKeyNames(std::string_view key) const {
    const std::string parent = NormalizeKey(key);
    std::vector<std::string> names;
    for (const auto& [path, entry] : keys_) {
        // A key is listed when its parent path matches `key`. For the root "", each top-level
        // key's full path is listed; otherwise only the part after its last backslash is, so with
        // "A\B\C" stored, asking for "A\B" gives "C".
        if (!SameText(ParentKey(path), parent)) continue;
        names.push_back(parent.empty() ? entry.path
                                       : entry.path.substr(entry.path.rfind('\\') + 1));
    }
    return names;
}

std::vector<std::string> Registry::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const Key* target = Find(key))
        for (const auto& [name, value] : target->values) names.push_back(name);
    return names;
}

std::vector<std::string> Registry::KeyPaths() const {
    std::vector<std::string> paths;
    for (const auto& [path, entry] : keys_) paths.push_back(entry.path);
    return paths;
}

std::optional<std::string> ReadClassesString(std::string_view key, std::string_view name) {
    // The user's hive answers whenever it has the key, even when it lacks the value, so the
    // machine's hive is consulted only for keys the user's hive does not have. Both hives are
    // loaded from disk on each call, and a refused user's hive raises rather than falling back.
    const std::string full = std::string(ClassesKey) + "\\" + std::string(key);
    for (auto hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        const Registry registry = Registry::Load(hive);
        if (registry.KeyExists(full)) return registry.GetString(full, name);
    }
    return std::nullopt;
}

}  // namespace zelvanto::platform::com
