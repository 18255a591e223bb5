/*
 * Owns one POSIX descriptor, with -1 meaning none, and closes it when destroyed or overwritten; a
 * move leaves -1 behind, so the moved-from object closes nothing. The helpers loop over read and
 * write until all bytes have moved, repeating calls that EINTR interrupted.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

#include <utility>

namespace zelvanto::platform {

TFileDescriptor::~TFileDescriptor() {
    if (FDescriptor >= 0) close(FDescriptor);
}

bool TFileDescriptor::Close() {
    // Sets -1 before closing, so the destructor skips the descriptor even when close failed; on an
    // empty object close(-1) fails with EBADF.
    return close(std::exchange(FDescriptor, -1)) == 0;
}

TFileDescriptor::TFileDescriptor(TFileDescriptor&& other) noexcept
    : FDescriptor(std::exchange(other.FDescriptor, -1)) {}

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
        if (FDescriptor >= 0) close(FDescriptor);
        FDescriptor = std::exchange(other.FDescriptor, -1);
    }
    return *this;
}

bool WriteWhole(int descriptor, std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t written = write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        if (written == 0) {
            errno = EIO;  // nothing taken where something should have been
            return false;
        }
        // A short write drops only what went out: writing 10 of 25 bytes leaves 15 for the next
        // call.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReadWhole(int descriptor, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace zelvanto::platform
