/*
 * Allocates BSTRs with malloc: each block holds a 32-bit byte count, then the code units, then a
 * zero unit, and the BSTR points just past the count. SysFreeString and SysStringLen step back
 * from that pointer, so they rely on it coming from SysAllocStringLen. Bstr owns one such pointer:
 * it copies on copy, swaps on assignment and frees in its destructor.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Text.h"

namespace zelvanto::platform::com {

// Layout: a 32-bit byte count, then the code units, then a terminating zero unit.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) {
    // For length 3 this is 4 + 4 * 2 = 12 bytes: the count, three units and the terminator.
    const std::size_t bytes = sizeof(std::uint32_t) + (std::size_t{length} + 1) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block) throw std::bad_alloc();
    // The prefix counts bytes, not units; SysStringLen divides by sizeof(OLECHAR) to get the
    // length back.
    const std::uint32_t byteCount = length * sizeof(OLECHAR);
    std::memcpy(block, &byteCount, sizeof byteCount);
    auto* units = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
    // A null text still yields `length` units, all zero.
    if (text)
        std::memcpy(units, text, std::size_t{length} * sizeof(OLECHAR));
    else
        std::memset(units, 0, std::size_t{length} * sizeof(OLECHAR));
    units[length] = 0;
    return units;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    std::uint32_t length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    // Steps back past the prefix to the address malloc returned.
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

std::uint32_t SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t byteCount;
    std::memcpy(&byteCount, reinterpret_cast<unsigned char*>(text) - sizeof byteCount,
                sizeof byteCount);
    return byteCount / sizeof(OLECHAR);
}

Bstr::Bstr(std::u16string_view text)
    : value_(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}

Bstr::Bstr(std::string_view utf8) : Bstr(std::u16string_view(Utf8ToUtf16(utf8))) {}

// Copies Length() units rather than stopping at a zero, so zero units inside the text are kept.
Bstr::Bstr(const Bstr& other)
    : value_(other.value_ ? SysAllocStringLen(other.value_, other.Length()) : nullptr) {}

// `other` is taken by value, so the old text leaves in `other` and is freed when `other` is
// destroyed.
Bstr& Bstr::operator=(Bstr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

Bstr Bstr::Attach(BSTR value) {
    Bstr b;
    b.value_ = value;
    return b;
}

BSTR Bstr::Detach() noexcept {
    return std::exchange(value_, nullptr);
}

// Freeing first keeps the previous text from leaking when a callee overwrites the slot.
BSTR* Bstr::Out() {
    SysFreeString(std::exchange(value_, nullptr));
    return &value_;
}

std::u16string Bstr::ToU16() const {
    return BstrToU16(value_);
}
std::string Bstr::ToUtf8() const {
    return BstrToUtf8(value_);
}

std::u16string BstrToU16(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}
std::string BstrToUtf8(BSTR text) {
    return Utf16ToUtf8(BstrToU16(text));
}

}  // namespace zelvanto::platform::com
