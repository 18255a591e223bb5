#include "platform/UserFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace zelvanto::platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Runs a reentrant account or group lookup (getpwuid_r and its kin) with a buffer that grows
// while the entry does not fit; answers 0 when it found an entry, else the lookup's error:
// ENOENT where it found none and said no error (as at the end of the accounts' list).
template <typename TFound, typename TLookup>
int LookUp(TLookup lookup, TFound& entry, std::vector<char>& buffer) {
    if (buffer.empty()) {
        const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
        buffer.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    }
    for (;;) {
        TFound* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && !found ? ENOENT : error;
    }
}

TAccount AccountFrom(const passwd& entry) {
    return TAccount{entry.pw_name ? entry.pw_name : "", entry.pw_uid, entry.pw_gid,
                    entry.pw_dir ? entry.pw_dir : ""};
}

std::optional<TAccount> SystemAccount(uid_t user) {
    passwd entry{};
    std::vector<char> buffer;
    const auto lookup = [user](passwd* into, char* data, std::size_t size, passwd** found) {
        return getpwuid_r(user, into, data, size, found);
    };
    if (LookUp(lookup, entry, buffer) != 0) return std::nullopt;
    return AccountFrom(entry);
}

std::optional<TGroup> SystemGroup(gid_t group) {
    struct group entry {};
    std::vector<char> buffer;
    const auto lookup = [group](struct group* into, char* data, std::size_t size,
                                struct group** found) {
        return getgrgid_r(group, into, data, size, found);
    };
    if (LookUp(lookup, entry, buffer) != 0) return std::nullopt;
    TGroup found{entry.gr_name ? entry.gr_name : "", {}};
    for (char** member = entry.gr_mem; member && *member; ++member)
        found.Members.emplace_back(*member);
    return found;
}

// Walks the accounts that getpwent_r lists. Its cursor is one for the whole process, so two
// walks on two threads take turns, lest either see only part of the accounts. Any error but
// the end of the list (ENOENT, or none found) leaves the list unread to its end.
bool EachSystemAccount(const std::function<bool(const TAccount&)>& visit) {
    static std::mutex cursorInUse;
    const std::lock_guard<std::mutex> turn(cursorInUse);
    std::vector<char> buffer;
    passwd entry{};
    int error = 0;
    bool more = true;
    setpwent();
    while (more && (error = LookUp(getpwent_r, entry, buffer)) == 0)
        more = visit(AccountFrom(entry));
    endpwent();
    return error == 0 || error == ENOENT;
}

// The home folder that the account entry of the user running the process names.
std::string AccountHomeFolder() {
    const std::optional<TAccount> account = SystemAccount(geteuid());
    return account ? account->Home : "";
}

// True when the member list of `group` names nobody but `name`.
bool ListsNobodyElse(const TGroup& group, const std::string& name) {
    return std::ranges::all_of(group.Members,
                               [&name](const std::string& member) { return member == name; });
}

// True when the accounts' list can be read and no account but `user`'s in it has `group` as
// its primary group.
bool NoOtherAccountHasAsPrimary(gid_t group, uid_t user, const TAccountLookups& lookups) {
    bool nobodyElse = true;
    const bool read = lookups.EachAccount([&](const TAccount& account) {
        nobodyElse = account.PrimaryGroup != group || account.User == user;
        return nobodyElse;
    });
    return read && nobodyElse;
}

// The text of a small file such as those under /proc; empty text when it cannot be read.
std::string SmallFileText(const char* path) {
    const TFileDescriptor file(open(path, O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return "";
    std::string text;
    return ReadWhole(file.Get(), text) ? text : "";
}

// A line of a user namespace's id map: `Count` ids from `Inside` show inside as those from
// `Outside` are outside.
struct TIdRange {
    unsigned long long Inside = 0;
    unsigned long long Outside = 0;
    unsigned long long Count = 0;
    bool Covers(unsigned long long id) const { return Inside <= id && id - Inside < Count; }
};

// The lines of an id map (as /proc/self/uid_map reads); none when it holds none or cannot be
// read.
std::optional<std::vector<TIdRange>> IdRangesOf(std::string_view map) {
    std::istringstream lines{std::string(map)};
    std::vector<TIdRange> ranges;
    for (TIdRange range; lines >> range.Inside >> range.Outside >> range.Count;)
        ranges.push_back(range);
    if (ranges.empty() || !lines.eof()) return std::nullopt;
    return ranges;
}

// True when the id map shows `id` under the number it has outside the namespace.
bool ShowsAsItself(std::string_view map, unsigned long long id) {
    const std::optional<std::vector<TIdRange>> ranges = IdRangesOf(map);
    return ranges && std::ranges::any_of(*ranges, [id](const TIdRange& range) {
               return range.Covers(id) && range.Outside == range.Inside;
           });
}

std::optional<uid_t> RootStandInOfThisProcess() {
    const std::string overflow = SmallFileText("/proc/sys/kernel/overflowuid");
    char* end = nullptr;
    const unsigned long user = std::strtoul(overflow.c_str(), &end, 10);
    if (overflow.empty() || end == overflow.c_str() || user > 0xFFFFFFFEul) return std::nullopt;
    return RootStandInOf(SmallFileText("/proc/self/uid_map"), static_cast<uid_t>(user));
}

TEntryFacts FactsOf(const struct stat& info) {
    return TEntryFacts{info.st_uid, info.st_gid, info.st_mode};
}

using TOutcome = TOwnFileOpening::TOutcome;
using TEntry = TOwnFileOpening::TEntry;

TOwnFileOpening Ended(TOutcome outcome, TEntry entry, std::filesystem::path path,
                      std::string reason) {
    TOwnFileOpening opening;
    opening.Outcome = outcome;
    opening.Entry = entry;
    opening.Path = std::move(path);
    opening.Reason = std::move(reason);
    return opening;
}

// An entry that could not be opened: missing (unless missing folders were to be made), or
// failed with the system's reason.
TOwnFileOpening NotOpened(TEntry entry, std::filesystem::path path, int error,
                          TMissingFolder missing = TMissingFolder::Missing) {
    if ((error == ENOENT || error == ENOTDIR) && missing == TMissingFolder::Missing)
        return Ended(TOutcome::Missing, entry, std::move(path), "");
    return Ended(TOutcome::Failed, entry, std::move(path), std::strerror(error));
}

// Links followed on one path at most, as the kernel's own limit.
constexpr int MaxLinks = 40;

// A folder reached by the walk, checked, with the path it was reached by.
struct TWalkedFolder {
    TFileDescriptor Descriptor;
    std::filesystem::path Path;
};

// The names of `path` below its root, in order.
std::deque<std::string> NamesOf(const std::filesystem::path& path) {
    std::deque<std::string> names;
    for (const auto& part : path.relative_path())
        if (!part.empty()) names.push_back(part.string());
    return names;
}

// What the link that `descriptor` holds (opened with O_PATH | O_NOFOLLOW) points to.
std::optional<std::string> LinkTarget(int descriptor) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlinkat(descriptor, "", target.data(), target.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) == target.size()) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The entry `name` of `folder` itself, a link not followed. It is opened as a folder first,
// which mounts an automount point not yet mounted there (an O_PATH open that may yield a link
// does not, and would see the empty point); a link or a file answers that with ENOTDIR and is
// then opened as it is.
TFileDescriptor OpenStep(const TFileDescriptor& folder, const std::string& name) {
    constexpr int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    TFileDescriptor entry(openat(folder.Get(), name.c_str(), flags | O_DIRECTORY));
    if (entry.IsOpen() || errno != ENOTDIR) return entry;
    return TFileDescriptor(openat(folder.Get(), name.c_str(), flags));
}

// The entry `name` of `folder` as OpenStep opens it; a missing one made as a folder when
// `missing` says so.
TFileDescriptor OpenEntry(const TFileDescriptor& folder, const std::string& name,
                          TMissingFolder missing) {
    TFileDescriptor entry = OpenStep(folder, name);
    if (entry.IsOpen() || errno != ENOENT || missing != TMissingFolder::Made) return entry;
    if (mkdirat(folder.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) return entry;
    return OpenStep(folder, name);
}

// Walks the absolute path `folder` as given, from the root down, checking each folder and
// link on it; answers the file's own folder open and checked, or why it is not.
TOwnFileOpening WalkToOwnFolder(const std::filesystem::path& folder, TMissingFolder missing,
                                const TOwnershipRules& rules) {
    std::deque<std::string> pending = NamesOf(folder);
    const auto entryNow = [&] { return pending.empty() ? TEntry::Folder : TEntry::FolderAbove; };
    std::vector<TWalkedFolder> walked;
    walked.push_back({TFileDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/"});
    if (!walked.back().Descriptor.IsOpen()) return NotOpened(entryNow(), "/", errno);
    // Each folder is checked as it is entered, by the rule of where it lies then; the last
    // one as the file's own folder once the walk ends.
    const auto refusal = [&](const TWalkedFolder& reached) -> std::optional<TOwnFileOpening> {
        struct stat info {};
        if (fstat(reached.Descriptor.Get(), &info) != 0)
            return NotOpened(entryNow(), reached.Path, errno);
        const TEntryPlace place = pending.empty() ? TEntryPlace::Own : TEntryPlace::Above;
        if (std::string reason = ForeignReason(rules, FactsOf(info), place); !reason.empty())
            return Ended(TOutcome::Refused, entryNow(), reached.Path, std::move(reason));
        return std::nullopt;
    };
    if (!pending.empty())
        if (auto refused = refusal(walked.back())) return std::move(*refused);
    for (int links = 0; !pending.empty();) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (walked.size() > 1) walked.pop_back();
            continue;
        }
        const std::filesystem::path path = walked.back().Path / name;
        TFileDescriptor entry = OpenEntry(walked.back().Descriptor, name, missing);
        if (!entry.IsOpen()) return NotOpened(entryNow(), path, errno, missing);
        struct stat info {};
        if (fstat(entry.Get(), &info) != 0) return NotOpened(entryNow(), path, errno);
        if (S_ISLNK(info.st_mode)) {
            if (std::string reason = ForeignReason(rules, FactsOf(info), TEntryPlace::Link);
                !reason.empty())
                return Ended(TOutcome::Refused, TEntry::Link, path, std::move(reason));
            const std::optional<std::string> target = LinkTarget(entry.Get());
            if (!target) return Ended(TOutcome::Failed, TEntry::Link, path, std::strerror(errno));
            if (++links > MaxLinks) return NotOpened(TEntry::Link, path, ELOOP);
            const std::deque<std::string> names = NamesOf(*target);
            pending.insert(pending.begin(), names.begin(), names.end());
            if (target->starts_with('/')) walked.resize(1);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) return NotOpened(entryNow(), path, ENOTDIR, missing);
        walked.push_back({std::move(entry), path});
        if (!pending.empty())
            if (auto refused = refusal(walked.back())) return std::move(*refused);
    }
    if (auto refused = refusal(walked.back())) return std::move(*refused);
    TOwnFileOpening opening = Ended(TOutcome::Opened, TEntry::Folder, walked.back().Path, "");
    opening.Folder = std::move(walked.back().Descriptor);
    opening.FolderPath = std::move(walked.back().Path);
    return opening;
}

}  // namespace

std::string HomeFolder() {
    const std::string home = Environment("HOME");
    return home.empty() ? AccountHomeFolder() : home;
}

std::string AbsoluteFolderFrom(const char* variable) {
    const std::string value = Environment(variable);
    return !value.empty() && value.front() == '/' ? WithoutTrailingSeparator(value) : "";
}

std::string XdgBaseFolder(const char* variable, const char* fallback) {
    if (std::string value = AbsoluteFolderFrom(variable); !value.empty()) return value;
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    return WithoutTrailingSeparator(home) + "/" + fallback;
}

std::optional<uid_t> RootStandInOf(std::string_view uidMap, uid_t overflowUser) {
    const std::optional<std::vector<TIdRange>> ranges = IdRangesOf(uidMap);
    if (!ranges) return std::nullopt;
    // root's own id mapped shows root's entries as root's; the overflow user mapped, an entry
    // shown as its may be that user's own
    const bool eitherMapped = std::ranges::any_of(*ranges, [overflowUser](const TIdRange& range) {
        return (range.Outside == 0 && range.Count > 0) || range.Covers(overflowUser);
    });
    return eitherMapped ? std::nullopt : std::optional<uid_t>(overflowUser);
}

TAccountLookups SystemAccountLookups() {
    return TAccountLookups{SystemAccount, SystemGroup, EachSystemAccount,
                           SmallFileText("/proc/self/uid_map"),
                           SmallFileText("/proc/self/gid_map")};
}

std::optional<gid_t> PrivateGroupOf(uid_t user, const TAccountLookups& lookups) {
    const std::optional<TAccount> account = lookups.Account(user);
    if (!account || account->Name.empty()) return std::nullopt;
    if (!ShowsAsItself(lookups.UserIdMap, user) ||
        !ShowsAsItself(lookups.GroupIdMap, account->PrimaryGroup))
        return std::nullopt;
    const std::optional<TGroup> group = lookups.Group(account->PrimaryGroup);
    if (!group || group->Name != account->Name || !ListsNobodyElse(*group, account->Name))
        return std::nullopt;
    if (!NoOtherAccountHasAsPrimary(account->PrimaryGroup, user, lookups)) return std::nullopt;
    return account->PrimaryGroup;
}

TOwnershipRules OwnershipRulesOfThisProcess() {
    TOwnershipRules rules;
    rules.User = geteuid();
    rules.PrivateGroup = PrivateGroupOf(rules.User);
    rules.RootStandIn = RootStandInOfThisProcess();
    return rules;
}

std::string ForeignReason(const TOwnershipRules& rules, const TEntryFacts& entry,
                          TEntryPlace place) {
    const bool roots =
        place != TEntryPlace::Own && (entry.Owner == 0 || entry.Owner == rules.RootStandIn);
    if (entry.Owner != rules.User && !roots) return "it belongs to another user";
    if (place == TEntryPlace::Link) return "";
    const bool privateGroup = rules.PrivateGroup && *rules.PrivateGroup == entry.Group;
    const bool groupWrites = (entry.Mode & S_IWGRP) != 0 && !privateGroup;
    if (!groupWrites && (entry.Mode & S_IWOTH) == 0) return "";
    if (roots && (entry.Mode & S_ISVTX) != 0) return "";
    return "other users may write to it";
}

std::string ForeignWriteReason(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "";
    // the group lookups only where the group's write is in question
    TOwnershipRules rules;
    rules.User = geteuid();
    if ((info.st_mode & S_IWGRP) != 0) rules = OwnershipRulesOfThisProcess();
    return ForeignReason(rules, FactsOf(info), TEntryPlace::Own);
}

TOwnFileOpening OpenOwnFile(const std::filesystem::path& file, TMissingFolder missing,
                            const TOwnershipRules& rules) {
    const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(parent, error);
    if (error) return Ended(TOutcome::Failed, TEntry::Folder, parent, error.message());
    TOwnFileOpening reached = WalkToOwnFolder(folder, missing, rules);
    if (reached.Outcome != TOutcome::Opened) return reached;
    TOwnFileOpening opening =
        OpenOwnFileIn(reached.Folder, reached.FolderPath, file.filename(), rules);
    opening.Folder = std::move(reached.Folder);
    opening.FolderPath = std::move(reached.FolderPath);
    return opening;
}

TOwnFileOpening OpenOwnFileIn(const TFileDescriptor& folder,
                              const std::filesystem::path& folderPath,
                              const std::filesystem::path& name, const TOwnershipRules& rules) {
    // Without blocking on a planted pipe; a regular file reads the same either way.
    const std::filesystem::path path = folderPath / name;
    TFileDescriptor opened(openat(folder.Get(), name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.IsOpen()) {
        if (errno == ELOOP) return Ended(TOutcome::Refused, TEntry::File, path, "it is a link");
        return NotOpened(TEntry::File, path, errno);
    }
    struct stat info {};
    if (fstat(opened.Get(), &info) != 0) return NotOpened(TEntry::File, path, errno);
    if (!S_ISREG(info.st_mode))
        return Ended(TOutcome::Refused, TEntry::File, path, "it is no regular file");
    if (std::string reason = ForeignReason(rules, FactsOf(info), TEntryPlace::Own); !reason.empty())
        return Ended(TOutcome::Refused, TEntry::File, path, std::move(reason));
    TOwnFileOpening opening = Ended(TOutcome::Opened, TEntry::File, path, "");
    opening.File = std::move(opened);
    return opening;
}

}  // namespace zelvanto::platform
