// Conversions between the add-in's UTF-8 text and UTF-16 code units, in one place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvanto::platform {

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Latin-1 (ISO 8859-1) bytes to UTF-8: every byte is one character.
std::string Latin1ToUtf8(std::string_view bytes);

// Upper/lower case of ASCII and Latin-1 letters, code unit by code unit.
std::u16string UpperCase(std::u16string_view text);
std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);
bool SameText(std::string_view a, std::string_view b);            // case-insensitive equality
bool ContainsText(std::string_view text, std::string_view part);  // case-insensitive

}  // namespace zelvanto::platform

namespace zelvanto::platform {

// Integer text as the Windows class library's strict conversion reads it: leading blanks,
// an optional sign, then decimal digits or hexadecimal digits after "$" or "0x"; nothing may
// follow. Out of the 32-bit range is not an integer.
bool TryStrToInt(std::string_view text, std::int32_t& value);
// A signed 64-bit decimal integer, or nothing when the text is not one.
std::optional<std::int64_t> TryStrToInt64(std::string_view text);
// The text without blanks and control characters (code points up to U+0020) at both ends.
std::string Trim(std::string_view text);
// Only the ASCII letters A to Z turned into a to z.
std::string AsciiLowerCase(std::string_view text);
// "True" or "False" in any case, or a number (non-zero is true).
bool TryStrToBool(std::string_view text, bool& value);

}  // namespace zelvanto::platform

namespace zelvanto::platform {

// Windows-1252 bytes (the ANSI code page of Western Windows) to UTF-8; the five bytes that
// code page leaves undefined stand for the code points of the same value.
std::string Windows1252ToUtf8(std::string_view bytes);
// True when every byte sequence of `bytes` is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Text whose encoding nothing declares: bytes that are well-formed UTF-8 as they are, any
// other bytes read as Windows-1252 (the ANSI code page older files and services wrote).
std::string Utf8OrWindows1252ToUtf8(std::string_view bytes);

}  // namespace zelvanto::platform
