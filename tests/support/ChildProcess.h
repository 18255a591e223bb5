// Running a piece of a test in a child process, for what would end or damage the test program:
// a fatal signal, a crash inside a signal handler.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace zelvanto::testing {

// Runs `body` in a child process that leaves no core file; answers its wait status. A child
// still running after `limit` is killed, and its status then says SIGKILL.
inline int StatusOfChild(const std::function<void()>& body,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        body();
        ::_exit(0);
    }
    int status = -1;
    if (child < 0) {
        ADD_FAILURE() << "no child process";
        return status;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) {
            ADD_FAILURE() << "cannot wait for the child process";
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the child process still ran after " << limit.count() << " ms";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        const timespec step{0, 10'000'000};
        ::nanosleep(&step, nullptr);
    }
    return status;
}

// "exit status 3", "signal 11 (Segmentation fault)": for a failure message.
inline std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) +
               ")";
    return "wait status " + std::to_string(status);
}

}  // namespace zelvanto::testing
