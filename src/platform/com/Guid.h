// GUIDs (interface, class and library ids) and their braced text form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvanto::platform::com {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

namespace detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); nullopt when malformed.
constexpr std::optional<GUID> TryParseGuid(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        if (pos == 8 || pos == 13 || pos == 18 || pos == 23) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
        const int hi = detail::HexDigit(text[pos]);
        const int lo = detail::HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
        pos += 2;
    }
    GUID g;
    g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
    return g;
}

// For compile-time constants: an ill-formed text fails to compile.
consteval GUID MakeGuid(std::string_view text) {
    const auto g = TryParseGuid(text);
    if (!g) throw "malformed GUID text";
    return *g;
}

// Upper-case braced form, as the registry and the type library show it.
std::string GuidToString(const GUID& guid);
// Raises platform::Exception for a malformed text.
GUID StringToGuid(std::string_view text);
// A new random GUID (version 4).
GUID CreateGuid();

inline constexpr GUID GUID_NULL{};

}  // namespace zelvanto::platform::com

template <>
struct std::hash<zelvanto::platform::com::GUID> {
    std::size_t operator()(const zelvanto::platform::com::GUID& g) const noexcept {
        std::size_t h = g.Data1 ^ (std::size_t{g.Data2} << 32) ^ (std::size_t{g.Data3} << 48);
        for (auto b : g.Data4) h = h * 131 + b;
        return h;
    }
};
