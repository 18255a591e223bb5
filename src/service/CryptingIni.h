// The settings store's INI file, which can in addition encipher single values (the secrets of
// the file) with a running-key exclusive-or and store them as groups of "$" and two
// hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/win/IniFile.h"

namespace zelvanto {

// A text that is not the number it should be.
class EConvertError : public platform::Exception {
  public:
    using Exception::Exception;
};

// A cipher routine: a text and a 16-bit key give a text.
using CryptingProc = std::u16string (*)(const std::u16string& s, std::uint16_t Key);

// Each UTF-16 code unit becomes two groups, "$" and two upper-case hexadecimal digits each:
// the cipher byte, then the code unit's high byte as it stands. The running key starts as `Key`
// and goes on with every whole cipher code unit. Text up to U+00FF thus has "$00" as every
// second group.
std::u16string EncryptV1(const std::u16string& s, std::uint16_t Key);
// The inverse of EncryptV1 over the whole six-character groups of `s` (a trailing part is
// ignored). Raises EConvertError for a group that is not an integer text.
std::u16string DecryptV1(const std::u16string& s, std::uint16_t Key);

// Bytes as "$XX" groups, two upper-case hexadecimal digits each.
std::u16string AsHexString(const std::vector<std::uint8_t>& bytes);
// `count` three-character groups of `text` read as integers (any integer text, the low 8 bits
// kept). Raises EConvertError for a group that is not an integer text.
std::vector<std::uint8_t> MoveHexString2Dest(std::u16string_view text, std::size_t count);

class TCryptingIni : public platform::win::TIniFile {
  public:
    using TIniFile::TIniFile;

    // Selects the built-in cipher with `aKey`.
    void UseInternalVersion(std::uint16_t aKey);

    // Writes the enciphered value (the value itself while no cipher is selected).
    void WriteEncryptedString(std::string_view Section, std::string_view Ident,
                              std::string_view Value);
    // The deciphered value, or `Default` when the key is missing. Raises EConvertError for a
    // stored text that is not in the cipher's form.
    std::string ReadEncryptedString(std::string_view Section, std::string_view Ident,
                                    std::string_view Default) const;

  private:
    CryptingProc FEncryptProc = nullptr;
    CryptingProc FDecryptProc = nullptr;
    std::uint16_t FKey = 0;
};

}  // namespace zelvanto
