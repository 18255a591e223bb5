// The text conversions that the INI layer and the settings store read values with.
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace zelvanto::platform {
namespace {

TEST(ConversionTest, StrictIntegerConversion) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // The cases cover decimal with a sign or leading blanks, hex with a "$" or "0x" prefix, and
    // the exact int32 bounds. Trailing blanks, exponents, stray characters and values wider than
    // 32 bits are refused. "0xFFFFFFFF" gives -1, so hex text is read as a 32-bit pattern, while
    // decimal "2147483648" is refused as an overflow.
    const Case cases[] = {
        {"0", true, 0},
        {"600", true, 600},
        {"+3", true, 3},
        {"-3", true, -3},
        {"  42", true, 42},
        {"$1F", true, 31},
        {"0x1F", true, 31},
        {"0xFFFFFFFF", true, -1},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1e3", false, 0},
        {"12x", false, 0},
        {"0x1G", false, 0},
        {"0x100000000", false, 0},
        {"ten", false, 0},
    };
    for (const auto& c : cases) {
        // The sentinel 12345 means a reported success must really write the value. On failure the
        // value is not checked, so the test accepts a converter that leaves it alone and one that
        // changes it.
        std::int32_t value = 12345;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ConversionTest, BooleanConversion) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    // Besides True and False in any case, any number converts by being nonzero: "-1" and "0.5"
    // give true and "0.0" gives false. "nan", "yes", empty text and a trailing blank are refused.
    const Case cases[] = {{"True", true, true},   {"true", true, true},   {"TRUE", true, true},
                          {"False", true, false}, {"fAlSe", true, false}, {"1", true, true},
                          {"-1", true, true},     {"0", true, false},     {"0.5", true, true},
                          {"0.0", true, false},   {"yes", false, false},  {"", false, false},
                          {"nan", false, false},  {"1 ", false, false}};
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value means a pass cannot come from a
        // variable that was never written.
        bool value = !c.value;
        EXPECT_EQ(TryStrToBool(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ConversionTest, Windows1252ToUtf8) {
    EXPECT_EQ(Windows1252ToUtf8("abc"), "abc");
    EXPECT_EQ(Windows1252ToUtf8("\x80\x9F\xE9\xFF"), "€Ÿéÿ");
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D"),
              "\xC2\x81\xC2\x8D");  // undefined bytes keep their value
}

TEST(ConversionTest, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("café € \xF0\x9F\x98\x80 \xEF\xBF\xBD"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));      // cut short
    // long runs of ASCII around a fault, at every offset within eight bytes
    for (std::size_t before = 0; before < 17; ++before) {
        // Lengths 0 through 16 place each probe after zero, one and two full eight-byte runs of
        // ASCII, and at every position in between.
        const std::string ascii(before, 'a');
        // The nine trailing ASCII bytes keep the bad byte from being last, so detection cannot
        // depend on reaching the end of input. The third probe then puts a lone lead byte at the
        // very end.
        EXPECT_FALSE(IsValidUtf8(ascii + "\xFF" + std::string(9, 'b'))) << before;
        EXPECT_TRUE(IsValidUtf8(ascii + "\xC3\xA9" + std::string(9, 'b'))) << before;
        EXPECT_FALSE(IsValidUtf8(ascii + "\xC3")) << before;
    }
}

}  // namespace
}  // namespace zelvanto::platform
