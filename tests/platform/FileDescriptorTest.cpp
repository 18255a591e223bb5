#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zelvanto::platform {
namespace {

// The two ends of a pipe, closed with the object.
struct TPipe {
    int Read = -1;
    int Write = -1;
    TPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        Read = ends[0];
        Write = ends[1];
    }
    ~TPipe() {
        ::close(Read);
        ::close(Write);
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    // Fills the pipe to the brim; answers how many bytes it holds. Writes block after.
    std::size_t Fill() const {
        const int flags = ::fcntl(Write, F_GETFL);
        ::fcntl(Write, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'f');
        std::size_t held = 0;
        for (ssize_t n; (n = ::write(Write, block.data(), block.size())) > 0;)
            held += static_cast<std::size_t>(n);
        ::fcntl(Write, F_SETFL, flags);
        return held;
    }

    // Reads up to `count` bytes; with `wait`, until that many came.
    std::string Take(std::size_t count, bool wait) const {
        const int flags = ::fcntl(Read, F_GETFL);
        ::fcntl(Read, F_SETFL, wait ? flags : flags | O_NONBLOCK);
        std::string taken;
        char buffer[65536];
        while (taken.size() < count) {
            const ssize_t n = ::read(Read, buffer, std::min(sizeof buffer, count - taken.size()));
            if (n <= 0) break;
            taken.append(buffer, static_cast<std::size_t>(n));
        }
        ::fcntl(Read, F_SETFL, flags);
        return taken;
    }
};

std::atomic<int> gInterruptions{0};

void CountInterruption(int) {
    gInterruptions.fetch_add(1);
}

// SIGUSR1 handled without SA_RESTART while the object lives: a blocked call it interrupts fails
// with EINTR, as a crash writer's is when the watchdog holds the host's alarm.
class TInterruptingSignal {
  public:
    TInterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = CountInterruption;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &FPrevious);
    }
    ~TInterruptingSignal() { ::sigaction(SIGUSR1, &FPrevious, nullptr); }
    TInterruptingSignal(const TInterruptingSignal&) = delete;
    TInterruptingSignal& operator=(const TInterruptingSignal&) = delete;

  private:
    struct sigaction FPrevious {};
};

// Whether the thread `thread` of this process is inside write(2) (blocked there, for a full
// pipe).
bool IsInWrite(pid_t thread) {
    std::ifstream state("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string number;
    return state >> number && number == std::to_string(SYS_write);
}

TEST(WriteWholeTest, AWriteThatASignalInterruptsIsMadeAgain) {
    const TInterruptingSignal interrupting;
    const TPipe pipe;
    const std::size_t held = pipe.Fill();
    std::atomic<pid_t> writerThread{0};
    bool written = false;
    std::thread writer([&] {
        writerThread = ::gettid();
        written = WriteWhole(pipe.Write, "the record");
    });
    // the signal comes while the write is blocked with nothing written: EINTR
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(writerThread != 0 && IsInWrite(writerThread)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(IsInWrite(writerThread)) << "the write never blocked";
    const int before = gInterruptions.load();
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    while (gInterruptions.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(gInterruptions.load(), before);
    // room in the pipe lets a write that is made again finish; one given up has ended already
    EXPECT_EQ(pipe.Take(held, true).size(), held);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(pipe.Take(64, false), "the record");
}

}  // namespace
}  // namespace zelvanto::platform
