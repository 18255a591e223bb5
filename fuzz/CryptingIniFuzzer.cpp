// The INI value cipher: DecryptV1 on arbitrary text, the EncryptV1/DecryptV1 round trip on
// arbitrary code units, and enciphered values written to and read back from a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "platform/Text.h"
#include "service/CryptingIni.h"

using namespace zelvanto;
using fuzz::Check;
using fuzz::Escaped;

namespace {

std::string Units(const std::u16string& s) {
    return Escaped(std::string_view(reinterpret_cast<const char*>(s.data()), s.size() * 2));
}

std::u16string HexByte(unsigned byte) {
    return AsHexString({static_cast<std::uint8_t>(byte)});
}

void CheckDecryptAnything(const std::string& text, std::uint16_t key) {
    const std::u16string s = platform::Utf8ToUtf16(text);
    try {
        const std::u16string plain = DecryptV1(s, key);
        Check(plain.size() == s.size() / 6, "one character for every six", Escaped(text));
    } catch (const EConvertError&) {
        // A group that is not an integer text.
    }
}

void CheckRoundTrip(const std::u16string& s, std::uint16_t key) {
    const std::u16string cipher = EncryptV1(s, key);
    Check(cipher.size() == s.size() * 6, "six characters for every code unit", Units(s));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::u16string_view unit = std::u16string_view(cipher).substr(i * 6, 6);
        Check(unit[0] == u'$' && unit[3] == u'$', "groups of \"$\" and two digits", Units(s));
        // The high byte stands as it is; for text up to U+00FF that is "$00".
        Check(unit.substr(3) == HexByte(s[i] >> 8), "the high byte is kept", Units(s));
    }
    Check(DecryptV1(cipher, key) == s, "DecryptV1 inverts EncryptV1", Units(s));
}

// A value written enciphered to a file reads back as it was, through a new reader too.
void CheckThroughFile(const std::string& value, std::uint16_t key) {
    if (!platform::IsValidUtf8(value)) return;
    const std::string fileName = fuzz::ScratchFolder() + "/crypting.ini";
    fuzz::WriteFile(fileName, "");
    TCryptingIni ini(fileName);
    ini.UseInternalVersion(key);
    ini.WriteEncryptedString("Zelvanto", "password", value);
    Check(ini.ReadEncryptedString("Zelvanto", "password", "") == value,
          "an enciphered value reads back", Escaped(value));
    ini.UpdateFile();
    TCryptingIni reread(fileName);
    reread.UseInternalVersion(key);
    Check(reread.ReadEncryptedString("Zelvanto", "password", "") == value,
          "an enciphered value reads back from the file", Escaped(value));
    Check(reread.ReadEncryptedString("Zelvanto", "missing", value) == value,
          "a missing key reads as the default", Escaped(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto key = input.ConsumeIntegral<std::uint16_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    CheckDecryptAnything(text, key);

    std::u16string units;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                       static_cast<unsigned char>(text[i + 1]) << 8);
    CheckRoundTrip(units, key);
    std::u16string latin1;
    for (const char c : text) latin1 += static_cast<char16_t>(static_cast<unsigned char>(c));
    CheckRoundTrip(latin1, key);

    CheckThroughFile(text, key);
    return 0;
}
