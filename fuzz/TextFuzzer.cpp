// The UTF-8/UTF-16 conversions and the integer and Boolean readers on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Text.h"

using namespace zelvanto::platform;
using zelvanto::fuzz::Check;
using zelvanto::fuzz::Escaped;

namespace {

// The bytes as UTF-16 code units, little-endian (an odd last byte is left out).
std::u16string AsCodeUnits(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}

// What UTF-8 can carry of `units`: every unpaired surrogate becomes U+FFFD.
std::u16string WithoutLoneSurrogates(std::u16string units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            units[i] = 0xFFFD;
    }
    return units;
}

void CheckUtf8(std::string_view bytes) {
    const std::u16string units = Utf8ToUtf16(bytes);
    const std::string back = Utf16ToUtf8(units);
    Check(IsValidUtf8(back), "UTF-16 to UTF-8 gives well-formed UTF-8", Escaped(bytes));
    // Well-formed UTF-8 and only that survives the round trip unchanged.
    Check(IsValidUtf8(bytes) == (back == bytes), "the round trip of UTF-8 is the identity",
          Escaped(bytes));
    Check(Utf8ToUtf16(back) == units, "converting again changes nothing", Escaped(bytes));
}

void CheckUtf16(std::string_view bytes) {
    const std::u16string units = AsCodeUnits(bytes);
    const std::string utf8 = Utf16ToUtf8(units);
    Check(IsValidUtf8(utf8), "UTF-16 to UTF-8 gives well-formed UTF-8", Escaped(bytes));
    Check(Utf8ToUtf16(utf8) == WithoutLoneSurrogates(units),
          "the round trip of UTF-16 keeps every code unit but lone surrogates", Escaped(bytes));
}

void CheckSingleByteCodePages(std::string_view bytes) {
    const std::string latin1 = Latin1ToUtf8(bytes);
    Check(IsValidUtf8(latin1), "Latin-1 gives well-formed UTF-8", Escaped(bytes));
    Check(Utf8ToUtf16(latin1).size() == bytes.size(), "Latin-1 is one character a byte",
          Escaped(bytes));
    const std::string ansi = Windows1252ToUtf8(bytes);
    Check(IsValidUtf8(ansi), "windows-1252 gives well-formed UTF-8", Escaped(bytes));
    Check(Utf8ToUtf16(ansi).size() == bytes.size(), "windows-1252 is one character a byte",
          Escaped(bytes));
}

void CheckCase(std::string_view bytes) {
    const std::string upper = UpperCase(bytes);
    const std::string lower = LowerCase(bytes);
    Check(SameText(bytes, upper) && SameText(bytes, lower), "case changes keep the same text",
          Escaped(bytes));
    Check(UpperCase(upper) == upper, "upper case is stable", Escaped(bytes));
    Check(ContainsText(upper, bytes), "a text contains itself in any case", Escaped(bytes));
}

void CheckNumbers(std::string_view bytes) {
    std::int32_t value = 0;
    if (TryStrToInt(bytes, value)) {
        std::int32_t again = 0;
        Check(TryStrToInt(std::to_string(value), again) && again == value,
              "an integer read reads back from its decimal text", Escaped(bytes));
    }
    bool flag = false;
    TryStrToBool(bytes, flag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckUtf8(bytes);
    CheckUtf16(bytes);
    CheckSingleByteCodePages(bytes);
    CheckCase(bytes);
    CheckNumbers(bytes);
    return 0;
}
