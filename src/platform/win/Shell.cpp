/*
 * Carries out shell requests without waiting for them. ShellExecute copies the installed handler
 * under the lock and runs it, or falls back to the desktop handler. The desktop handler starts an
 * executable file directly with its single argument and hands anything else to the opener. Spawn
 * starts the child with posix_spawnp, and a detached thread reaps it once it ends. FindProgram
 * walks PATH the way posix_spawnp does, so a caller can tell beforehand whether a name resolves.
 */
#include "platform/win/Shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Exception.h"

extern char** environ;

namespace zelvanto::platform::win {

namespace {

// Only a regular file that the current user may execute counts: a folder with execute permission
// is refused, and a missing file fails at stat.
bool IsProgram(const std::string& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(file.c_str(), X_OK) == 0;
}

// Starts the program with its arguments and reaps it in the background.
void Spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // argv[0] is both the name posix_spawnp looks up on PATH and the child's first argument.
    // posix_spawnp returns its error number instead of setting errno, hence strerror(error).
    const int error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        throw Exception("Could not start \"" + arguments[0] + "\": " + std::strerror(error));
    // The detached thread blocks in waitpid until the child ends, so the caller returns at once
    // and the finished child is still reaped.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

void DesktopHandler(const TShellRequest& request) {
    if (IsProgram(request.file)) {
        std::vector<std::string> arguments{request.file};
        // The parameters go over as one argument, never split on spaces.
        if (!request.parameters.empty()) arguments.push_back(request.parameters);
        Spawn(arguments);
    } else {
        // A file that is not an executable goes to the opener, and its parameters are dropped.
        Spawn({ShellOpener(), request.file});
    }
}

struct Handler {
    std::mutex lock;
    TShellHandler handler;
};

Handler& Current() {
    static Handler current;
    return current;
}

}  // namespace

std::string ShellOpener() {
    const char* opener = std::getenv("ZELVANTO_SHELL_OPENER");
    return opener && *opener ? opener : "xdg-open";
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsProgram(name) ? name : std::string();
    // As posix_spawnp searches: the system's default folders without PATH, and an empty
    // entry for the current folder.
    const char* variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/bin:/usr/bin";
    std::size_t start = 0;
    // The `<=` also visits an empty entry after a trailing colon: "/usr/bin:" tries
    // "/usr/bin/name", then "./name". When no colon remains, end is clamped to the size, start
    // becomes size + 1, and the loop stops.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsProgram(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

void ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters) {
    TShellHandler handler;
    {
        // The handler is copied under the lock and called outside it. A handler may therefore call
        // SetShellHandler without deadlocking, and a concurrent replacement does not disturb a
        // running request.
        std::lock_guard guard(Current().lock);
        handler = Current().handler;
    }
    const TShellRequest request{verb, file, parameters};
    if (handler)
        handler(request);
    else
        DesktopHandler(request);
}

TShellHandler SetShellHandler(TShellHandler handler) {
    std::lock_guard guard(Current().lock);
    return std::exchange(Current().handler, std::move(handler));
}

}  // namespace zelvanto::platform::win
