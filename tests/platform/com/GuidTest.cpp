/*
 * Tests the text and binary forms of GUIDs: parsing with or without braces and in either case,
 * printing in braced upper case, refusing malformed text, building constants at compile time with
 * MakeGuid, and random creation.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/com/Guid.h"

using namespace zelvanto::platform::com;

TEST(Guid, BracedTextRoundTripsInUpperCase) {
    const std::string text = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    EXPECT_EQ(GuidToString(StringToGuid(text)), text);
    EXPECT_EQ(GuidToString(StringToGuid("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}")), text);
    EXPECT_EQ(StringToGuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), StringToGuid(text));
}

TEST(Guid, MalformedTextsAreRefused) {
    for (const char* bad :
         {"", "{}", "{3F2504E0-4F89-11D3-9A0C-0305E82C330}",
          "{3F2504E0_4F89-11D3-9A0C-0305E82C3301}", "{3F2504E0-4F89-11D3-9A0C-0305E82C330G}",
          "(3F2504E0-4F89-11D3-9A0C-0305E82C3301)"}) {
        // TryParseGuid's result tests false for a bad text, while StringToGuid throws instead.
        EXPECT_FALSE(TryParseGuid(bad)) << bad;
        EXPECT_THROW(StringToGuid(bad), zelvanto::platform::Exception) << bad;
    }
}

TEST(Guid, CompileTimeConstantsMatchTheirText) {
    constexpr GUID dispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    // MakeGuid runs at compile time, so its fields can be checked by static_assert.
    static_assert(dispatch.Data1 == 0x00020400 && dispatch.Data4[0] == 0xC0);
    EXPECT_EQ(GuidToString(dispatch), "{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, CreatedGuidsAreVersionFourAndDistinct) {
    const GUID a = CreateGuid(), b = CreateGuid();
    EXPECT_NE(a, b);
    // The top four bits of Data3 hold the version, 4 for random GUIDs, and the top two bits of
    // Data4[0] hold the variant, binary 10.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}
