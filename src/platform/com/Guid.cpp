/*
 * Formats GUIDs as upper-case braced text, parses that text and raises on malformed input, and
 * makes random GUIDs. The fields are filled big-endian from the same byte order TryParseGuid uses,
 * so GuidToString and StringToGuid round-trip.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <random>

#include "platform/Exception.h"

namespace zelvanto::platform::com {

std::string GuidToString(const GUID& g) {
    // The braced text is 38 characters, and the buffer adds room for the terminator.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

GUID StringToGuid(std::string_view text) {
    const auto g = TryParseGuid(text);
    if (!g) throw Exception("Invalid GUID text: \"" + std::string(text) + "\"");
    return *g;
}

GUID CreateGuid() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> byte(0, 255);
    std::array<std::uint8_t, 16> b{};
    for (auto& x : b) x = static_cast<std::uint8_t>(byte(device));
    // Sets version 4 in the high nibble of byte 6 and the two variant bits 10 at the top of byte
    // 8. The bytes then fill the fields big-endian, as TryParseGuid does.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    GUID g;
    g.Data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
              (std::uint32_t{b[2]} << 8) | b[3];
    g.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
    return g;
}

}  // namespace zelvanto::platform::com
