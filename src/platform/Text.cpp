/*
 * Converts text between UTF-8, UTF-16, Latin-1 and Windows-1252, and parses integers and booleans.
 * UTF-8 is decoded by DecodeUtf8 and written by AppendUtf8, with malformed input turned into
 * U+FFFD. The case functions work on UTF-16 units and change only ASCII and Latin-1 letters, so
 * SameText and ContainsText ignore case for those letters alone.
 */
#include "platform/Text.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelvanto::platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence starting at text[i]; advances i.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte's high bits give the number of continuation bytes and the lowest code point
    // that length may carry; a stray continuation byte or a lead of 0xF8 and up returns U+FFFD
    // with that one byte consumed.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        return Replacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size()) return Replacement;
        const auto c = static_cast<unsigned char>(text[i]);
        // A byte that is not a continuation is left unconsumed, so it starts the next sequence:
        // "\xC3A" yields U+FFFD, then "A".
        if ((c & 0xC0) != 0x80) return Replacement;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    // Rejects overlong forms such as C0 80 (0 is below 0x80), values past U+10FFFF, and surrogate
    // halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Replacement;
    return cp;
}

// Encodes in one to four bytes by range: U+00E9 is below 0x800, so it gives C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each letter moves 32 down; ß (0xDF) lies below the range and stays unchanged.
char16_t UpperUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Latin-1 lower-case letters, except the division sign and y with diaeresis.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}

char16_t LowerUnit(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = DecodeUtf8(text, i);
        // Code points above U+FFFF split into a surrogate pair: U+1F600 gives v = 0xF600, then
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate joins only a directly following low one; any other surrogate unit
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = Replacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::u16string UpperCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = UpperUnit(c);
    return out;
}

std::string UpperCase(std::string_view utf8) {
    // Going through UTF-16 also turns malformed UTF-8 into U+FFFD, so the result may differ from
    // the input beyond letter case.
    return Utf16ToUtf8(UpperCase(Utf8ToUtf16(utf8)));
}

std::string LowerCase(std::string_view utf8) {
    std::u16string text = Utf8ToUtf16(utf8);
    for (auto& c : text) c = LowerUnit(c);
    return Utf16ToUtf8(text);
}

bool SameText(std::string_view a, std::string_view b) {
    return UpperCase(Utf8ToUtf16(a)) == UpperCase(Utf8ToUtf16(b));
}

bool ContainsText(std::string_view text, std::string_view part) {
    return UpperCase(Utf8ToUtf16(text)).find(UpperCase(Utf8ToUtf16(part))) != std::u16string::npos;
}

}  // namespace zelvanto::platform

namespace zelvanto::platform {

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16, ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16, i += 2;
    }
    // No digits after the sign or prefix, as in "", "-" or "0x", is not a number.
    if (i == text.size()) return false;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        // Stopping once the value passes 32 bits keeps the next multiply inside 64 bits, however
        // many digits follow.
        if (magnitude > 0xFFFFFFFFull) return false;
    }
    if (base == 16) {
        // Hexadecimal texts cover the whole 32-bit pattern, as the class library reads them.
        const auto bits = static_cast<std::uint32_t>(magnitude);
        // Hex keeps the bit pattern: "$FFFFFFFF" gives -1, and so does "-$1" through 0u - 1.
        value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
        return true;
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

bool TryStrToBool(std::string_view text, bool& value) {
    if (SameText(text, "True")) return value = true, true;
    if (SameText(text, "False")) return value = false, true;
    std::int32_t number = 0;
    if (TryStrToInt(text, number)) return value = number != 0, true;
    // Any other number, such as "0.5", counts too.
    const std::string copy(text);
    char* end = nullptr;
    const double real = std::strtod(copy.c_str(), &end);
    // The character check keeps out text that strtod would still take, such as "inf", "nan" or
    // leading blanks, and the end check refuses anything left over: "1e3" is true and "0.0" is
    // false.
    if (copy.empty() || copy.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    if (end != copy.c_str() + copy.size()) return false;
    value = real != 0.0;
    return true;
}

}  // namespace zelvanto::platform

namespace zelvanto::platform {

std::string Windows1252ToUtf8(std::string_view bytes) {
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes 0x80 to 0x9F index the table; every other byte is its own code point, as in
        // Latin-1.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII, eight bytes at a time: most documents are mostly ASCII.
        std::uint64_t eight = 0;
        // memcpy reads the eight bytes without needing alignment; when fewer than eight remain or
        // any byte has its high bit set, the loop decodes one sequence instead.
        if (i + 8 <= bytes.size() &&
            (std::memcpy(&eight, bytes.data() + i, 8), (eight & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = DecodeUtf8(bytes, i);
        // A replacement character is only valid when it was written out as its own three bytes.
        if (cp == Replacement && bytes.substr(start, i - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

std::string Utf8OrWindows1252ToUtf8(std::string_view bytes) {
    // One bad sequence makes the whole text read as Windows-1252: "caf\xE9" fails at its last byte
    // and becomes "café".
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

std::optional<std::int64_t> TryStrToInt64(std::string_view text) {
    const std::string copy(text);
    if (copy.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    // strtoll skips leading white space itself, so a leading space is refused here; out-of-range
    // values set errno and are refused, and "12a" fails because end stops at "a".
    if (errno || *end != '\0' || copy.front() == ' ') return std::nullopt;
    return value;
}

std::string Trim(std::string_view text) {
    // Every byte up to 0x20 counts as blank, tabs and newlines included; the unsigned cast keeps
    // bytes 0x80 and up, so UTF-8 sequences survive.
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string AsciiLowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace zelvanto::platform
