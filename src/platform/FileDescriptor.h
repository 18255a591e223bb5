// An open file descriptor of a file or folder, closed with the object.
#pragma once

#include <string>
#include <string_view>

namespace zelvanto::platform {

class TFileDescriptor {
  public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int descriptor) : FDescriptor(descriptor) {}
    ~TFileDescriptor();
    TFileDescriptor(TFileDescriptor&& other) noexcept;
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FDescriptor; }
    bool IsOpen() const { return FDescriptor >= 0; }
    // Closes the descriptor now, for a writer that must know whether the close failed (a
    // late write error); false with errno set when it did. It is closed either way.
    bool Close();

  private:
    int FDescriptor = -1;
};

// Writes all of `text` to `descriptor`, making a write again that a signal interrupted (EINTR);
// false when a write fails, errno saying why. Async-signal-safe: crash records go through it.
bool WriteWhole(int descriptor, std::string_view text) noexcept;
// Reads what is left of `descriptor` to its end into `text`, making a read again that a signal
// interrupted; false when a read fails, errno saying why.
bool ReadWhole(int descriptor, std::string& text);

}  // namespace zelvanto::platform
