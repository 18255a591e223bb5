// Helpers shared by the fuzz targets: property checks that abort (libFuzzer records the input
// as a crash) and a private folder for targets that parse files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace zelvanto::fuzz {

[[noreturn]] inline void Fail(std::string_view property, std::string_view detail = {}) {
    std::fprintf(stderr, "Broken property: %.*s\n", static_cast<int>(property.size()),
                 property.data());
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline void Check(bool holds, std::string_view property, std::string_view detail = {}) {
    if (!holds) Fail(property, detail);
}

// A folder of this process's own under $TMPDIR (else /tmp), made on first use.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvanto-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) Fail("a scratch folder can be made", pattern);
        return pattern;
    }();
    return folder;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) Fail("the input file can be written", path);
}

// Text for a failure message: bytes outside printable ASCII as \xNN.
inline std::string Escaped(std::string_view bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += Digits[byte >> 4];
            out += Digits[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace zelvanto::fuzz
