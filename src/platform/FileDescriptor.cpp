#include "platform/FileDescriptor.h"

#include <unistd.h>

#include <utility>

namespace zelvanto::platform {

TFileDescriptor::~TFileDescriptor() {
    if (FDescriptor >= 0) close(FDescriptor);
}

bool TFileDescriptor::Close() {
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

}  // namespace zelvanto::platform
