/*
 * Table-driven tests pin down the shared helpers from base/Utils.h: string splitting with a piece
 * limit, edition names, trailing slashes, folder paths under an isolated configuration home,
 * module versions through the dynamic loader, XML node text with a fallback, emptiness of COM
 * variants including by-reference ones, and URL encoding. Each table test loops over its rows and
 * streams the row's inputs into the failure message, so a failing row names itself. The folder and
 * own-module version tests compare against the isolated environment and the build settings.
 */
#include "base/Utils.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "BuildSettings.h"
#include "platform/win/Folders.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

using platform::com::Variant;
using Pieces = std::vector<std::string>;

// One row of the split table: the separator, the input, the piece limit passed as the third
// argument, and the expected pieces in order.
struct SplitCase {
    const char* separator;
    const char* text;
    int max;
    Pieces pieces;
};

// The rows fix the contract. An empty input gives no pieces. An empty separator returns the whole
// text as one piece, and a trailing separator gives a trailing empty piece. Matching runs left to
// right without overlap: "a:::b" on "::" gives "a" and ":b". Matching is case-sensitive. A max of
// 0, or one above the piece count, means no limit. A positive max keeps only the first max pieces
// and drops the rest. A negative max gives nothing. Multibyte text passes through unchanged.
TEST(UtilsTest, SplitString) {
    const SplitCase cases[] = {
        {",", "a,,b,", 0, {"a", "", "b", ""}},
        {",", "", 0, {}},
        {"", "a,b", 0, {"a,b"}},
        {"", "", 0, {}},
        {"::", "a:::b", 0, {"a", ":b"}},
        {"::", "::::", 0, {"", "", ""}},
        {",", "a,b,c", 1, {"a"}},
        {",", "a,b,c", 2, {"a", "b"}},
        {",", "a,b,c", 3, {"a", "b", "c"}},
        {",", "a,b,c", 9, {"a", "b", "c"}},
        {",", "a,b,c", -1, {}},
        {",", "abc", 1, {"abc"}},
        {",", ",", 0, {"", ""}},
        {",", " a , b ", 0, {" a ", " b "}},
        {"X", "axbXc", 0, {"axb", "c"}},
        {"/", "https://host/files/result.zip", 0, {"https:", "", "host", "files", "result.zip"}},
        {",", "café,ünï", 0, {"café", "ünï"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.separator, c.text, c.max), c.pieces)
            << "'" << c.separator << "' in '" << c.text << "' max " << c.max;
}

// Editions -1 to 5 have their own names. Anything outside that range on either side maps to
// "Unknown", as the rows -2, 6 and 100 check.
TEST(UtilsTest, EditionNames) {
    const std::pair<int, const char*> cases[] = {
        {-2, "Unknown"}, {-1, "Lite"},     {0, "Desktop"},  {1, "Professional"}, {2, "Corporate"},
        {3, "Business"}, {4, "SystemEng"}, {5, "Ultimate"}, {6, "Unknown"},      {100, "Unknown"},
    };
    for (const auto& [edition, name] : cases) EXPECT_EQ(GetEAEditionName(edition), name) << edition;
}

// Only a trailing forward slash counts. A backslash-terminated path still gets "/" appended, an
// empty string becomes "/", and a text already ending in a slash, even a double one, is returned
// as is.
TEST(UtilsTest, IncludeTrailingSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"},
        {"https://host", "https://host/"},
        {"https://host/", "https://host/"},
        {"C:\\temp\\", "C:\\temp\\/"},
        {"/", "/"},
        {"a//", "a//"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IncludeTrailingSlash(text), expected) << text;
}

// The roaming path is the configuration home joined with two fixed folder names, and CSIDL_APPDATA
// resolves to that home itself. The last check fails if looking the path up creates the folder.
TEST(UtilsTest, RoamingFolderPathIsUnderTheRoamingFolderAndNotCreated) {
    const auto expected =
        testing::IsolatedEnvironment::ConfigHome() / "TessivarSolutions" / "EAZelvantoAddin";
    EXPECT_EQ(GetRoamingFolderPath(), expected.string());
    EXPECT_EQ(GetSpecialFolderPath(platform::win::CSIDL_APPDATA),
              testing::IsolatedEnvironment::ConfigHome().string());
    EXPECT_FALSE(std::filesystem::exists(expected));
}

TEST(UtilsTest, OwnModuleVersionIsTheBuildVersion) {
    // Seeding each output with -1 shows that a successful lookup writes all four of them. A
    // nullptr module asks for the calling module's own version, which must equal the four build
    // constants.
    int major = -1, minor = -1, release = -1, build = -1;
    ASSERT_TRUE(GetModuleVersion(nullptr, major, minor, release, build));
    EXPECT_EQ(major, build::VersionMajor);
    EXPECT_EQ(minor, build::VersionMinor);
    EXPECT_EQ(release, build::VersionRelease);
    EXPECT_EQ(build, build::VersionBuild);
}

TEST(UtilsTest, ModuleWithoutVersionGivesFalseAndZeros) {
    // dlopen(nullptr) gives a handle to the main program, which carries no version. The lookup
    // must fail and still reset all four outputs from -1 to 0. The handle is closed at the end.
    void* self = dlopen(nullptr, RTLD_NOW);
    int major = -1, minor = -1, release = -1, build = -1;
    EXPECT_FALSE(GetModuleVersion(self, major, minor, release, build));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(release, 0);
    EXPECT_EQ(build, 0);
    dlclose(self);
}

TEST(UtilsTest, AppVersionStrIsTheHostProgramsVersion) {
    // The version that the test program declares as the host program.
    EXPECT_EQ(GetAppVersionStr(), "16.1.0.1628");
}

TEST(UtilsTest, GetNodeTextGivesTextOrDefault) {
    // A found node gives its text with surrounding spaces trimmed: " check" with spaces becomes
    // "check". An empty element gives "" rather than the default. Only a query that finds no node
    // falls back to the default.
    platform::xml::TXmlDocument document;
    ASSERT_TRUE(document.Load("<runtype><name> check </name><desc/></runtype>"));
    EXPECT_EQ(GetNodeText(document.SelectSingleNode("//name"), "default"), "check");
    EXPECT_EQ(GetNodeText(document.SelectSingleNode("//desc"), "default"), "");
    EXPECT_EQ(GetNodeText(document.SelectSingleNode("//project"), ""), "");
    EXPECT_EQ(GetNodeText(document.SelectSingleNode("//project"), "default"), "default");
}

// Empty or null means unassigned, null, an empty string, a null object, or a reference whose
// target is one of these. A blank string, integer zero and false are values and count as
// non-empty. The by-reference rows point at the locals declared above, so those locals must
// outlive the table.
TEST(UtilsTest, IsEmptyOrNull) {
    platform::com::BSTR emptyText = nullptr;
    platform::com::Bstr someText("x");
    // RefBstr needs the address of a BSTR slot, so the wrapped string's raw pointer is copied into
    // a local whose address can be taken. someText keeps the string alive while the table is used.
    platform::com::BSTR someTextSlot = someText.Get();
    platform::com::IDispatch* noObject = nullptr;
    Variant emptyVariant;
    const std::pair<const char*, std::pair<Variant, bool>> cases[] = {
        {"unassigned", {Variant(), true}},
        {"null", {Variant::Null(), true}},
        {"empty string", {Variant::FromString(""), true}},
        {"string", {Variant::FromString("x"), false}},
        {"blank string", {Variant::FromString(" "), false}},
        {"zero", {Variant::FromI4(0), false}},
        {"false", {Variant::FromBool(false), false}},
        {"null object", {Variant::FromDispatch(nullptr), true}},
        {"reference to empty string", {Variant::RefBstr(&emptyText), true}},
        {"reference to string", {Variant::RefBstr(&someTextSlot), false}},
        {"reference to null object", {Variant::RefDispatch(&noObject), true}},
        {"reference to unassigned",
         {Variant::RefVariant(const_cast<platform::com::VARIANT*>(&emptyVariant.Get())), true}},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(IsEmptyOrNull(value.first), value.second) << name;
}

// Letters, digits and the characters ! $ ' ( ) * - . @ _ pass unchanged, and a space becomes "+".
// Every other byte becomes % followed by two uppercase hex digits, including ~ and each byte of a
// multibyte UTF-8 sequence.
TEST(UtilsTest, URLEncodeKeepsOnlyItsSafeCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b+c&d/\xC3\xA9", "a+b%2Bc%26d%2F%C3%A9"},
        {"jan.de-vries@example.org", "jan.de-vries@example.org"},
        {"!$'()*-.@_", "!$'()*-.@_"},
        {"AZaz09", "AZaz09"},
        {"~", "%7E"},
        {"=?#%", "%3D%3F%23%25"},
        {"\t\r\n", "%09%0D%0A"},
        // A character beyond the basic plane (a surrogate pair in UTF-16) is one code point.
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"", ""},
    };
    for (const auto& [value, encoded] : cases) EXPECT_EQ(URLEncode(value), encoded) << value;
}

}  // namespace
}  // namespace zelvanto
