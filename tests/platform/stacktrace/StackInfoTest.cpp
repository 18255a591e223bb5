/*
 * Checks that a code address maps back to its function, source file and line, and how a stack
 * frame is formatted. KnownCaller calls ReturnAddressHere, which gives back the address just after
 * that call, so the expected line is known in advance. The tests look that address up with
 * GetLocationInfo, format it with FormatStackFrame, and then cover null and hex-padding edge
 * cases.
 */
#include "platform/stacktrace/StackInfo.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelvanto::platform::stacktrace {
namespace {

// noinline keeps this a real call, so the return address lies inside KnownCaller.
[[gnu::noinline]] void* ReturnAddressHere() {
    return __builtin_return_address(0);
}

// Two lines below this one is the call to ReturnAddressHere, which is the line that the return
// address should map to.
constexpr int kCallLine = __LINE__ + 2;
[[gnu::noinline]] void* KnownCaller() {
    void* address = ReturnAddressHere();
    // A statement after the call keeps the compiler from turning it into a tail jump, which would
    // hand back the test's own return address instead.
    asm volatile("");
    return address;
}

TEST(StackInfoTest, LocationOfAReturnAddressNamesItsFunctionFileAndLine) {
    void* address = KnownCaller();
    const TLocationInfo info = GetLocationInfo(address);
    EXPECT_NE(info.ProcedureName.find("KnownCaller"), std::string::npos) << info.ProcedureName;
    EXPECT_EQ(info.SourceName, "StackInfoTest.cpp");
    EXPECT_EQ(info.UnitName, "StackInfoTest");
    EXPECT_EQ(info.LineNumber, kCallLine);
    EXPECT_TRUE(info.HasProcedure);
    EXPECT_GT(info.OffsetFromProcName, 0u);
    // the first line of code, or the line of the opening brace where the build keeps a prologue
    EXPECT_TRUE(info.LineOffsetFromProcStart == 0 || info.LineOffsetFromProcStart == 1)
        << info.LineOffsetFromProcStart;
}

TEST(StackInfoTest, FrameLineHasAddressProcedureLineAndOffsetsWithoutModule) {
    // The expected shape is "[16 hex digits] StackInfoTest.…KnownCaller… (Line N,
    // "StackInfoTest.cpp" + 0 or 1) + $hex offset". The second check makes sure the executable's
    // name is left out.
    const std::string line = FormatStackFrame(KnownCaller());
    const std::regex format(R"(\[[0-9A-F]{16}\] StackInfoTest\..*KnownCaller.* \(Line )" +
                            std::to_string(kCallLine) +
                            R"(, "StackInfoTest\.cpp" \+ [01]\) \+ \$[0-9A-F]+)");
    EXPECT_TRUE(std::regex_match(line, format)) << line;
    EXPECT_EQ(line.find("test_platform_stacktrace"), std::string::npos) << line;
}

TEST(StackInfoTest, NullAddressTellsNothing) {
    const TLocationInfo info = GetLocationInfo(nullptr);
    EXPECT_EQ(info.ProcedureName, "");
    EXPECT_EQ(info.SourceName, "");
    EXPECT_EQ(info.LineNumber, 0);
    EXPECT_EQ(FormatStackFrame(nullptr), "[0000000000000000]");
}

TEST(StackInfoTest, HexAddressHasSixteenUpperCaseDigits) {
    // 0xabcdef12345 has 11 hex digits, so five leading zeros pad it to 16 and the letters come out
    // in upper case.
    EXPECT_EQ(HexAddress(reinterpret_cast<void*>(0xabcdef12345ULL)), "00000ABCDEF12345");
}

}  // namespace
}  // namespace zelvanto::platform::stacktrace
