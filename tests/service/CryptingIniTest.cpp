#include "service/CryptingIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "BuildSettings.h"
#include "platform/Text.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"

namespace zelvanto {
namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

constexpr std::uint16_t Key = build::IniCipherKey;

std::string Encrypt(const std::string& utf8) {
    return Utf16ToUtf8(EncryptV1(Utf8ToUtf16(utf8), Key));
}
std::string Decrypt(const std::string& stored) {
    return Utf16ToUtf8(DecryptV1(Utf8ToUtf16(stored), Key));
}

// The groups of a stored text, three characters each.
std::vector<std::string> Groups(const std::string& stored) {
    std::vector<std::string> groups;
    for (std::size_t i = 0; i + 3 <= stored.size(); i += 3) groups.push_back(stored.substr(i, 3));
    return groups;
}

TEST(CryptingIniTest, RoundTrips) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"ASCII", "s3cr3t password!"},
        {"Latin-1", "äöüß ÿ \xC2\x80 \xC2\xA0"},
        {"control characters", std::string("a\0b\tc", 5)},
        {"above U+00FF", "€ 漢字 Ωμέγα"},
        {"outside the basic plane", "😀 𝄞"},
        {"long", std::string(5000, 'x') + "€"},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Decrypt(Encrypt(value)), value) << name;
}

TEST(CryptingIniTest, EmptyValueStaysEmpty) {
    EXPECT_EQ(Encrypt(""), "");
    EXPECT_EQ(Decrypt(""), "");
}

TEST(CryptingIniTest, StoredFormIsSixCharactersPerCharacterWithZeroHighBytes) {
    const std::string value = "password with Latin-1: é";
    const std::string stored = Encrypt(value);
    const std::u16string units = Utf8ToUtf16(value);
    ASSERT_EQ(stored.size(), 6 * units.size());
    const auto groups = Groups(stored);
    const std::regex group("\\$[0-9A-F]{2}");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_TRUE(std::regex_match(groups[i], group)) << groups[i];
        if (i % 2 == 1) {
            EXPECT_EQ(groups[i], "$00");
        }
    }
}

TEST(CryptingIniTest, FirstCipherByteIsTheCharacterXorTheKeysHighByte) {
    const auto stored = Encrypt("A");
    char expected[7];
    std::snprintf(expected, sizeof expected, "$%02X$00", 0x41 ^ (Key >> 8));
    EXPECT_EQ(stored, expected);
}

TEST(CryptingIniTest, CharacterAboveU00FFKeepsItsHighByte) {
    const std::string stored = Encrypt("€");  // U+20AC
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored.substr(3), "$20");
    EXPECT_EQ(Decrypt(stored), "€");
}

TEST(CryptingIniTest, IdenticalValuesGiveIdenticalTextsAndTheKeyRuns) {
    EXPECT_EQ(Encrypt("same value"), Encrypt("same value"));
    // The running key changes per character, so repeated characters are enciphered differently.
    const auto groups = Groups(Encrypt("aaaa"));
    EXPECT_FALSE(groups[0] == groups[2] && groups[2] == groups[4] && groups[4] == groups[6]);
    EXPECT_NE(EncryptV1(u"value", Key), EncryptV1(u"value", static_cast<std::uint16_t>(Key + 1)));
}

TEST(CryptingIniTest, GroupsInOtherIntegerFormsAreReadAsThatInteger) {
    const std::string stored = Encrypt("A");
    const int cipherByte = 0x41 ^ (Key >> 8);
    EXPECT_EQ(Decrypt(std::to_string(cipherByte) + "$00"), "A");  // decimal digits
    EXPECT_EQ(Decrypt(stored + "$7"), "A");                       // a trailing part is ignored
    EXPECT_EQ(Decrypt(stored.substr(0, 5)), "");                  // no whole group
}

TEST(CryptingIniTest, MalformedGroupsRaiseConvertError) {
    const char* cases[] = {"$G1$00", "$7A$0Z", "abcdef", "$7A   ", "12 $00", "$-0$00"};
    for (const char* stored : cases) EXPECT_THROW(Decrypt(stored), EConvertError) << stored;
}

TEST(CryptingIniTest, HexHelpers) {
    EXPECT_EQ(AsHexString({0x00, 0x0F, 0xA5, 0xFF}), u"$00$0F$A5$FF");
    EXPECT_EQ(MoveHexString2Dest(u"$00$0F$A5$FF", 4),
              (std::vector<std::uint8_t>{0x00, 0x0F, 0xA5, 0xFF}));
    EXPECT_EQ(MoveHexString2Dest(u"256-01", 2),
              (std::vector<std::uint8_t>{0x00, 0xFF}));  // low 8 bits
}

// Each test starts without the file and leaves none behind.
class CryptingIniFileTest : public ::testing::Test {
  protected:
    CryptingIniFileTest() { std::filesystem::remove(Path()); }
    ~CryptingIniFileTest() override {
        std::error_code ignored;
        std::filesystem::remove(Path(), ignored);
    }
    std::string Path() const {
        return (testing::IsolatedEnvironment::Root() / "crypt.ini").string();
    }
    std::string FileContent() const { return testing::ReadWholeFile(Path()); }
};

TEST_F(CryptingIniFileTest, EncryptedValuesSurviveTheFile) {
    const std::string longValue(3000, 'p');
    {
        TCryptingIni ini(Path());
        ini.UseInternalVersion(Key);
        ini.WriteEncryptedString("s", "password", "geheim €");
        ini.WriteEncryptedString("s", "empty", "");
        ini.WriteEncryptedString("s", "long", longValue);
        ini.UpdateFile();
    }
    EXPECT_EQ(FileContent().find("geheim"), std::string::npos);
    EXPECT_NE(FileContent().find("empty=\r\n"), std::string::npos);
    TCryptingIni ini(Path());
    ini.UseInternalVersion(Key);
    EXPECT_EQ(ini.ReadEncryptedString("s", "password", ""), "geheim €");
    EXPECT_EQ(ini.ReadEncryptedString("s", "empty", "x"), "");
    EXPECT_EQ(ini.ReadEncryptedString("s", "long", ""), longValue);
    EXPECT_EQ(ini.ReadString("s", "password", "").size(), 6u * 8);
}

TEST_F(CryptingIniFileTest, MissingKeyYieldsTheDefault) {
    TCryptingIni ini(Path());
    ini.UseInternalVersion(Key);
    EXPECT_EQ(ini.ReadEncryptedString("s", "missing", ""), "");
    EXPECT_EQ(ini.ReadEncryptedString("s", "missing", "défaut"), "défaut");
    EXPECT_EQ(ini.ReadEncryptedString("s", "missing", "€uro"), "€uro");
}

TEST_F(CryptingIniFileTest, WithoutCipherValuesArePlain) {
    TCryptingIni ini(Path());
    ini.WriteEncryptedString("s", "k", "plain");
    EXPECT_EQ(ini.ReadString("s", "k", ""), "plain");
    EXPECT_EQ(ini.ReadEncryptedString("s", "k", ""), "plain");
    EXPECT_EQ(ini.ReadEncryptedString("s", "missing", "d"), "d");
}

TEST_F(CryptingIniFileTest, MalformedStoredValueRaises) {
    std::ofstream(Path()) << "[s]\nk=not hex at all\n";
    TCryptingIni ini(Path());
    ini.UseInternalVersion(Key);
    EXPECT_THROW(ini.ReadEncryptedString("s", "k", ""), EConvertError);
}

}  // namespace
}  // namespace zelvanto
