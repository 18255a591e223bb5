// The files and folders that running jobs use. A file that a job holds open can be deleted
// on this platform, so the model-close clean-up asks here before it removes anything.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace zelvanto {

class TJobPathRegistry {
  public:
    // The process-wide registry.
    static TJobPathRegistry& Instance();

    void Add(const std::filesystem::path& path);
    // Removes one registration of the path (a path may be registered more than once).
    void Remove(const std::filesystem::path& path);
    // True when `path` is a registered path, lies inside one, or holds one, so removing it
    // would remove a running job's file.
    bool IsInUse(const std::filesystem::path& path) const;

  private:
    mutable std::mutex FLock;
    std::vector<std::filesystem::path> FPaths;
};

// Keeps a path registered for as long as it lives.
class TJobPathLease {
  public:
    TJobPathLease() = default;
    explicit TJobPathLease(std::filesystem::path path);
    ~TJobPathLease();
    TJobPathLease(TJobPathLease&& other) noexcept;
    TJobPathLease& operator=(TJobPathLease&& other) noexcept;
    TJobPathLease(const TJobPathLease&) = delete;
    TJobPathLease& operator=(const TJobPathLease&) = delete;

  private:
    void Release();
    std::filesystem::path FPath;
};

// Inside the model-close clean-up: true when `path` may be removed.
inline bool MayRemoveJobPath(const std::filesystem::path& path) {
    return !TJobPathRegistry::Instance().IsInUse(path);
}

}  // namespace zelvanto
