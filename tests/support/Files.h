// Reading and writing a whole file, as the tests check what the code wrote.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zelvanto::testing {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Removes `path`, with everything in it, when made and again when gone: a test that holds one
// starts without what an earlier test of the same process wrote there, and leaves nothing.
class ScopedRemoval {
  public:
    explicit ScopedRemoval(std::filesystem::path path) : FPath(std::move(path)) { Remove(); }
    ~ScopedRemoval() { Remove(); }
    ScopedRemoval(const ScopedRemoval&) = delete;
    ScopedRemoval& operator=(const ScopedRemoval&) = delete;

  private:
    void Remove() const {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    std::filesystem::path FPath;
};

// A file-size limit, like a full disk that refuses writes even for root, for as long as the
// object lives. Only the soft limit is lowered, so the old one can be given back for the tests
// that follow in the same process; SIGXFSZ is ignored meanwhile, so writes fail with EFBIG.
class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        const rlimit limit{bytes, FOld.rlim_max};
        FActive = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool Active() const { return FActive; }

  private:
    void (*FOldHandler)(int);
    rlimit FOld{};
    bool FActive = false;
};

// The uid and gid of "nobody", an owner no test process runs as.
inline constexpr uid_t AnotherUser = 65534;
inline constexpr gid_t AnotherGroup = 65534;

// Hands `path` (not following a link) to AnotherUser. Only root can: answers false elsewhere,
// and the caller skips its test with a message.
inline bool GiveToAnotherUser(const std::filesystem::path& path) {
    return geteuid() == 0 && lchown(path.c_str(), AnotherUser, AnotherGroup) == 0;
}

inline constexpr const char* NeedsRootToGiveAway =
    "only root can make a folder of another user here";

// The permission bits of `path` itself (a link is not followed).
inline unsigned ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

}  // namespace zelvanto::testing
