/*
 * Stores INI values enciphered as text. EncryptV1 enciphers each UTF-16 code unit's low byte with
 * a running key and turns the bytes into "$XX" groups through AsHexString. DecryptV1 parses the
 * groups back through MoveHexString2Dest and undoes the exclusive-or, stepping the key through
 * NextKey in the same way. UseInternalVersion selects both routines together, and the read and
 * write methods of TCryptingIni pass values through them. Without a selected cipher, both methods
 * fall back to plain strings.
 */
#include "service/CryptingIni.h"

#include "BuildSettings.h"
#include "platform/Text.h"

namespace zelvanto {

namespace {

constexpr std::size_t GroupLength = 3;
constexpr std::size_t GroupsPerUnit = 2;

std::uint16_t NextKey(std::uint16_t codeUnit, std::uint16_t key) {
    // Widened first: the product does not fit a 32-bit signed int.
    const std::uint32_t sum = static_cast<std::uint32_t>(codeUnit) + key;
    // The cast keeps the low 16 bits of the result.
    return static_cast<std::uint16_t>(sum * build::IniCipherMultiplier + build::IniCipherAddend);
}

char16_t HexDigit(unsigned value) {
    // Expects 0 to 15. For example, 10 gives 'A'.
    return static_cast<char16_t>(value < 10 ? u'0' + value : u'A' + value - 10);
}

}  // namespace

std::u16string AsHexString(const std::vector<std::uint8_t>& bytes) {
    std::u16string text;
    // Three characters per byte. For example, 0x5A becomes "$5A".
    text.reserve(bytes.size() * GroupLength);
    for (const std::uint8_t byte : bytes) {
        text += u'$';
        text += HexDigit(byte >> 4);
        text += HexDigit(byte & 0x0F);
    }
    return text;
}

std::vector<std::uint8_t> MoveHexString2Dest(std::u16string_view text, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Group k is characters 3k to 3k+2 of `text`.
        const std::string group = platform::Utf16ToUtf8(text.substr(k * GroupLength, GroupLength));
        std::int32_t value = 0;
        if (!platform::TryStrToInt(group, value))
            throw EConvertError("'" + group + "' is not a valid integer value");
        // Only the low 8 bits are kept, so any integer text yields some byte.
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return bytes;
}

std::u16string EncryptV1(const std::u16string& s, std::uint16_t Key) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(s.size() * GroupsPerUnit);
    std::uint16_t key = Key;
    for (const char16_t c : s) {
        // Only the low byte is enciphered, with the key's high byte. For example, Key 0x1200 and
        // 'A' (0x41) give 0x41 ^ 0x12 = 0x53, so the output is "$53$00".
        const auto low = static_cast<std::uint8_t>((c & 0xFF) ^ (key >> 8));
        const auto high = static_cast<std::uint8_t>(c >> 8);
        bytes.push_back(low);
        bytes.push_back(high);
        // The key steps on the cipher code unit, not on the plain character, so DecryptV1 can step
        // it the same way from what it reads.
        key = NextKey(static_cast<std::uint16_t>(high << 8 | low), key);
    }
    return AsHexString(bytes);
}

std::u16string DecryptV1(const std::u16string& s, std::uint16_t Key) {
    // Six characters make one code unit. For example, 14 characters give 2 units, and the last 2
    // characters are ignored.
    const std::size_t units = s.size() / (GroupLength * GroupsPerUnit);
    const std::vector<std::uint8_t> bytes = MoveHexString2Dest(s, units * GroupsPerUnit);
    std::u16string plain;
    plain.reserve(units);
    std::uint16_t key = Key;
    for (std::size_t i = 0; i < units; ++i) {
        const auto codeUnit = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        plain += static_cast<char16_t>((codeUnit & 0xFF00) | ((codeUnit & 0xFF) ^ (key >> 8)));
        key = NextKey(codeUnit, key);
    }
    return plain;
}

void TCryptingIni::UseInternalVersion(std::uint16_t aKey) {
    FKey = aKey;
    FEncryptProc = EncryptV1;
    FDecryptProc = DecryptV1;
}

void TCryptingIni::WriteEncryptedString(std::string_view Section, std::string_view Ident,
                                        std::string_view Value) {
    // With no cipher selected, the value is stored as it is.
    if (!FEncryptProc) return WriteString(Section, Ident, Value);
    WriteString(Section, Ident,
                platform::Utf16ToUtf8(FEncryptProc(platform::Utf8ToUtf16(Value), FKey)));
}

std::string TCryptingIni::ReadEncryptedString(std::string_view Section, std::string_view Ident,
                                              std::string_view Default) const {
    // Only FDecryptProc is checked, but the next line also calls FEncryptProc. This works because
    // UseInternalVersion sets both together.
    if (!FDecryptProc) return ReadString(Section, Ident, Default);
    // The default goes through the cipher too, so a missing key yields `Default` itself.
    const std::string defaultText =
        platform::Utf16ToUtf8(FEncryptProc(platform::Utf8ToUtf16(Default), FKey));
    const std::string stored = ReadString(Section, Ident, defaultText);
    return platform::Utf16ToUtf8(FDecryptProc(platform::Utf8ToUtf16(stored), FKey));
}

}  // namespace zelvanto
