// BSTR: a length-prefixed UTF-16 text allocated by the COM allocator; null means empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvanto::platform::com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);

// Owns one BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text);
    explicit Bstr(std::string_view utf8);
    explicit Bstr(const char* utf8) : Bstr(std::string_view(utf8)) {}
    Bstr(const Bstr& other);
    Bstr(Bstr&& other) noexcept : value_(other.Detach()) {}
    Bstr& operator=(Bstr other) noexcept;
    ~Bstr() { SysFreeString(value_); }

    // Takes ownership of a BSTR handed out by a callee.
    static Bstr Attach(BSTR value);
    BSTR Detach() noexcept;
    BSTR Get() const { return value_; }
    // Frees the held text and hands out its slot for an out-parameter.
    BSTR* Out();

    std::uint32_t Length() const { return SysStringLen(value_); }
    std::u16string ToU16() const;
    std::string ToUtf8() const;

  private:
    BSTR value_ = nullptr;
};

std::u16string BstrToU16(BSTR text);
std::string BstrToUtf8(BSTR text);

}  // namespace zelvanto::platform::com
