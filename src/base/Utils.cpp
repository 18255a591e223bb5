/*
 * Wraps platform calls for folder paths and version numbers, and adds text helpers that work on
 * their input alone. GetRoamingFolderPath joins the roaming application-data folder and a fixed
 * relative path with one slash between them. IsEmptyOrNull unwraps by-reference variants before
 * testing them.
 */
#include "base/Utils.h"

#include "platform/ea/Calls.h"
#include "platform/win/Folders.h"

namespace zelvanto {

namespace {

constexpr std::string_view PerUserFolder = "TessivarSolutions/EAZelvantoAddin";

}  // namespace

std::string GetSpecialFolderPath(int CSIDLFolder) {
    return platform::win::GetSpecialFolderPath(CSIDLFolder);
}

std::string GetRoamingFolderPath() {
    std::string folder = GetSpecialFolderPath(platform::win::CSIDL_APPDATA);
    // An empty folder lookup yields a path that starts at "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder.append(PerUserFolder);
}

std::string IncludeTrailingSlash(std::string_view S) {
    std::string result(S);
    if (result.empty() || result.back() != '/') result += '/';
    return result;
}

std::vector<std::string> SplitString(std::string_view aSeparator, std::string_view aString,
                                     int aMax) {
    std::vector<std::string> pieces;
    // aMax of 0 means no limit. A negative aMax gives nothing.
    if (aString.empty() || aMax < 0) return pieces;
    if (aSeparator.empty()) return {std::string(aString)};
    std::size_t start = 0;
    // SplitString(",", "a,,b", 0) gives "a", "", "b". With aMax 2 it returns "a", "" and drops
    // "b".
    for (auto at = aString.find(aSeparator); at != std::string_view::npos;
         at = aString.find(aSeparator, start)) {
        pieces.emplace_back(aString.substr(start, at - start));
        if (aMax > 0 && pieces.size() == static_cast<std::size_t>(aMax)) return pieces;
        start = at + aSeparator.size();
    }
    // The text after the last separator is always a piece, so "a," gives "a" and "".
    pieces.emplace_back(aString.substr(start));
    return pieces;
}

bool GetModuleVersion(platform::win::HMODULE Instance, int& iMajor, int& iMinor, int& iRelease,
                      int& iBuild) {
    platform::win::TFileVersion version;
    // The four fields are copied whether or not a version was found.
    const bool found = platform::win::GetModuleFileVersion(Instance, version);
    iMajor = version.Major;
    iMinor = version.Minor;
    iRelease = version.Release;
    iBuild = version.Build;
    return found;
}

std::string GetAppVersionStr() {
    const platform::win::TFileVersion version = platform::win::GetProgramFileVersion();
    return std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
           std::to_string(version.Release) + "." + std::to_string(version.Build);
}

std::string GetEAEditionName(int EAEdition) {
    switch (EAEdition) {
        case -1:
            return "Lite";
        case 0:
            return "Desktop";
        case 1:
            return "Professional";
        case 2:
            return "Corporate";
        case 3:
            return "Business";
        case 4:
            return "SystemEng";
        case 5:
            return "Ultimate";
        default:
            return "Unknown";
    }
}

std::string GetNodeText(const platform::xml::TXmlNode& Node, std::string_view defaultText) {
    return Node ? Node.Text() : std::string(defaultText);
}

bool IsEmptyOrNull(const platform::com::Variant& Value) {
    using namespace platform::com;
    const VARIANT& value = Value.Deref();
    // A by-reference variant holds a pointer to its value. The flag is masked off for the switch,
    // and each case dereferences the pointer.
    const bool byReference = (value.vt & VT_BYREF) != 0;
    switch (value.vt & ~VT_BYREF) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_BSTR:
            // SysStringLen of a null BSTR is 0, so a null string counts as empty too.
            return SysStringLen(byReference ? *value.pbstrVal : value.bstrVal) == 0;
        // A null object reference is an empty value (a collection's lookup that found nothing).
        case VT_DISPATCH:
            return (byReference ? *value.ppdispVal : value.pdispVal) == nullptr;
        case VT_UNKNOWN:
            return (byReference ? *value.ppunkVal : value.punkVal) == nullptr;
        default:
            // Numbers and booleans never count as empty, even when they are zero or false.
            return false;
    }
}

std::string GetEAEdition(platform::ea::IDualRepository* Repository) {
    return GetEAEditionName(platform::ea::EAEdition(Repository));
}

std::string URLEncode(std::string_view Value) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    static constexpr std::string_view Unchanged = "!$'()*-.@_";
    std::string encoded;
    encoded.reserve(Value.size());
    for (const char c : Value) {
        // The unsigned byte keeps characters above 0x7F from giving negative values when split
        // into hex digits.
        const auto byte = static_cast<unsigned char>(c);
        const bool asciiLetterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // For example, "a b/é" becomes "a+b%2F%C3%A9", with each UTF-8 byte encoded separately.
        if (asciiLetterOrDigit || Unchanged.find(c) != std::string_view::npos) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace zelvanto
