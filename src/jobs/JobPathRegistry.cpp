/*
 * Tracks, under one mutex, the paths that running jobs hold, so the clean-up can ask whether
 * removing a path would touch one. Each path is stored absolute and lexically normal, without
 * resolving links, and compared component by component in both directions. TJobPathLease adds its
 * path when built and removes one registration when destroyed or overwritten by a move; a
 * moved-from or default lease holds an empty path and removes nothing.
 */
#include "jobs/JobPathRegistry.h"

#include <algorithm>

namespace zelvanto {

namespace {

std::filesystem::path Normal(const std::filesystem::path& path) {
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();  // drop a trailing "/"
    return normal;
}

// True when `inner` is `outer` or lies below it.
bool Within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // Matches whole components: /a/b contains /a/b/c but not /a/bc, and an inner path shorter than
    // outer leaves outer unfinished, giving false.
    auto [outerEnd, innerAt] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

}  // namespace

TJobPathRegistry& TJobPathRegistry::Instance() {
    static TJobPathRegistry registry;
    return registry;
}

void TJobPathRegistry::Add(const std::filesystem::path& path) {
    std::lock_guard guard(FLock);
    FPaths.push_back(Normal(path));
}

void TJobPathRegistry::Remove(const std::filesystem::path& path) {
    std::lock_guard guard(FLock);
    // Erases only the first equal entry, so a lease undoes just its own Add.
    if (const auto found = std::find(FPaths.begin(), FPaths.end(), Normal(path));
        found != FPaths.end())
        FPaths.erase(found);
}

bool TJobPathRegistry::IsInUse(const std::filesystem::path& path) const {
    const std::filesystem::path asked = Normal(path);
    std::lock_guard guard(FLock);
    return std::any_of(FPaths.begin(), FPaths.end(), [&](const std::filesystem::path& held) {
        return Within(asked, held) || Within(held, asked);
    });
}

TJobPathLease::TJobPathLease(std::filesystem::path path) : FPath(std::move(path)) {
    TJobPathRegistry::Instance().Add(FPath);
}

TJobPathLease::~TJobPathLease() {
    Release();
}

TJobPathLease::TJobPathLease(TJobPathLease&& other) noexcept : FPath(std::move(other.FPath)) {
    other.FPath.clear();
}

TJobPathLease& TJobPathLease::operator=(TJobPathLease&& other) noexcept {
    if (this != &other) {
        Release();
        FPath = std::move(other.FPath);
        other.FPath.clear();
    }
    return *this;
}

void TJobPathLease::Release() {
    if (FPath.empty()) return;
    TJobPathRegistry::Instance().Remove(FPath);
    FPath.clear();
}

}  // namespace zelvanto
