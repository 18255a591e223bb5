// GUID text parsing on arbitrary bytes: what parses prints back to a text that parses equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/com/Guid.h"

using namespace zelvanto::platform::com;
using zelvanto::fuzz::Check;
using zelvanto::fuzz::Escaped;

namespace {

bool StringToGuidRaises(std::string_view text) {
    try {
        StringToGuid(text);
        return false;
    } catch (const zelvanto::platform::Exception&) {
        return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto guid = TryParseGuid(text);
    Check(StringToGuidRaises(text) == !guid, "StringToGuid raises exactly for malformed texts",
          Escaped(text));
    if (!guid) return 0;

    const std::string printed = GuidToString(*guid);
    Check(printed.size() == 38, "a GUID prints as 38 characters", printed);
    Check(TryParseGuid(printed) == guid, "a printed GUID parses back equal", Escaped(text));
    Check(printed == zelvanto::platform::UpperCase(printed), "a GUID prints in upper case",
          printed);
    // The printed digits are the input's, braces added when it had none.
    const std::string_view inner = text.size() == 38 ? text.substr(1, 36) : text;
    Check(zelvanto::platform::SameText(printed.substr(1, 36), inner),
          "a GUID prints the digits it was parsed from", Escaped(text));
    return 0;
}
