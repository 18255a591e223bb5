/*
 * Implements the value rules: ASCII case-insensitive comparison, ids built from GUIDs into Id's
 * fixed inline buffer, XML name cleaning, multiplicity parsing, key=value style lookup,
 * navigability and package flag filtering. Text that would overrun an Id's capacity is cut. The
 * functions share no state; each result depends only on its arguments.
 */
#include "XmiRules.h"

#include <algorithm>
#include <cstdio>

#include "platform/Text.h"

namespace modelhost::xmi {

namespace {

// Bytes of 0x80 and above pass, so UTF-8 letters stay unchanged in names.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
// Digits, '-' and '.' are allowed only after the first character; anything else, such as ':' or a
// space, is replaced.
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

// Only A–Z are folded, by adding 32; every other byte must match exactly.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Folds A–Z to lower case and compares as unsigned bytes; a prefix sorts first, e.g. "ab" < "abc"
// and "B" > "a".
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const auto y = static_cast<unsigned char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// `n` is clamped to the space left, e.g. with 118 of 120 bytes used, appending 10 copies 2.
Id& Id::Append(std::string_view text) {
    // Ids are made of GUIDs; a longer text (a foreign file's) is cut rather than overrun.
    const std::size_t n = std::min(text.size(), sizeof inline_ - size_);
    std::copy_n(text.data(), n, inline_ + size_);
    size_ += n;
    return *this;
}

namespace {

// Braces are stripped only when both are present; hyphens become underscores, and the body is cut
// at 120 bytes before Append cuts again to the space left after the prefix.
Id WithPrefix(std::string_view prefix, std::string_view guid) {
    if (guid.size() >= 2 && guid.front() == '{' && guid.back() == '}')
        guid = guid.substr(1, guid.size() - 2);
    Id id(prefix);
    char body[120];
    const std::size_t n = std::min(guid.size(), sizeof body);
    for (std::size_t i = 0; i < n; ++i) body[i] = guid[i] == '-' ? '_' : guid[i];
    return id.Append(std::string_view(body, n));
}

}  // namespace

Id ElementId(std::string_view guid) {
    return WithPrefix("EAID_", guid);
}

Id PackageId(std::string_view guid) {
    return WithPrefix("EAPK_", guid);
}

Id ObjectId(std::string_view guid, std::string_view objectType) {
    return SameText(objectType, "Package") ? PackageId(guid) : ElementId(guid);
}

// Drops the first 7 characters, "EAID_" plus two of the GUID, and puts the body after "EAID_src"
// or "EAID_dst"; an id of 7 characters or fewer gives the bare prefix.
Id EndId(std::string_view associationId, bool source) {
    Id id(source ? "EAID_src" : "EAID_dst");
    if (associationId.size() > 7) id.Append(associationId.substr(7));
    return id;
}

// "%06lld" pads to at least six digits, so counter 1 gives "000001". The owner's id is taken from
// character 14, skipping "EAID_", eight GUID characters and their underscore.
Id CountedId(std::string_view prefix, long long counter, std::string_view ownerId) {
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%06lld", counter);
    Id id("EAID_");
    id.Append(prefix).Append(std::string_view(digits, static_cast<std::size_t>(n))).Append("_");
    if (ownerId.size() > 5 + 9) id.Append(ownerId.substr(5 + 9));
    return id;
}

// Keeps only ASCII letters and digits, e.g. "C++" gives "EAC"; an empty or all-punctuation text
// gives "EAnone".
std::string LanguagePrefix(std::string_view genType) {
    std::string language;
    for (char c : genType)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            language += c;
    return "EA" + (language.empty() ? std::string("none") : language);
}

std::string PrimitiveTypeId(std::string_view language, std::string_view typeName) {
    return LanguagePrefix(language) + "_" + XmlName(typeName);
}

// Replaces byte by byte, so the length never changes; an empty name stays empty.
std::string XmlName(std::string_view name) {
    std::string result(name);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto c = static_cast<unsigned char>(result[i]);
        if (!(i == 0 ? IsNameStart(c) : IsNameChar(c))) result[i] = '_';
    }
    return result;
}

std::string Visibility(std::string_view scope) {
    // Any other scope is only lower-cased as ASCII and is not checked.
    if (scope.empty()) return "public";
    return zelvanto::platform::AsciiLowerCase(scope);
}

bool IsUnlimited(std::string_view bound) {
    return bound == "*" || bound == "-1" || SameText(bound, "n");
}

// Traced: "1..*" gives "1" and "-1" with unlimited set; "*" gives "0" and "-1"; "3" gives "3" and
// "3"; " 0 .. 1 " gives "0" and "1". "..5" gives an empty lower bound.
std::optional<Bounds> ParseMultiplicity(std::string_view text) {
    const std::string trimmed = zelvanto::platform::Trim(text);
    if (trimmed.empty()) return std::nullopt;
    Bounds bounds;
    const auto dots = trimmed.find("..");
    if (dots == std::string::npos) {
        if (IsUnlimited(trimmed)) {
            bounds.lower = "0";
            bounds.upper = "-1";
            bounds.upperUnlimited = true;
        } else {
            bounds.lower = bounds.upper = trimmed;
        }
        return bounds;
    }
    bounds.lower = zelvanto::platform::Trim(trimmed.substr(0, dots));
    const std::string upper = zelvanto::platform::Trim(trimmed.substr(dots + 2));
    bounds.upperUnlimited = IsUnlimited(upper);
    bounds.upper = bounds.upperUnlimited ? "-1" : upper;
    return bounds;
}

// Items are split on ';' and the key before the first '=' must match case-sensitively. The first
// match wins, and a missing key gives an empty string.
std::string StyleValue(std::string_view style, std::string_view key) {
    std::size_t pos = 0;
    while (pos < style.size()) {
        const std::size_t end = std::min(style.find(';', pos), style.size());
        const std::string_view item = style.substr(pos, end - pos);
        const std::size_t equals = item.find('=');
        if (equals != std::string_view::npos && item.substr(0, equals) == key)
            return std::string(item.substr(equals + 1));
        pos = end + 1;
    }
    return {};
}

// An explicit style wins. Otherwise "Source -> Destination" makes only the target end navigable,
// and an unknown direction makes neither end navigable.
bool Navigable(std::string_view endStyle, std::string_view direction, bool sourceEnd) {
    const std::string stated = StyleValue(endStyle, "Navigable");
    if (stated == "Navigable") return true;
    if (stated == "Non-Navigable") return false;
    if (SameText(direction, "Bi-Directional")) return true;
    if (SameText(direction, "Source -> Destination")) return !sourceEnd;
    if (SameText(direction, "Destination -> Source")) return sourceEnd;
    return false;
}

// Any code other than 1 or 2, including negative ones, gives "none".
std::string AggregationKind(long long code) {
    return code == 1 ? "shared" : code == 2 ? "composite" : "none";
}

// Drops empty items and those starting "CRC=", and ends each kept item with ';', e.g.
// "CRC=1;isX=1" for a model root gives "isModel=1;isX=1;".
std::string PackageFlags(std::string_view flags, bool modelRoot) {
    std::string kept = modelRoot ? "isModel=1;" : "";
    std::size_t pos = 0;
    while (pos < flags.size()) {
        const std::size_t end = std::min(flags.find(';', pos), flags.size());
        const std::string_view item = flags.substr(pos, end - pos);
        if (!item.empty() && item.substr(0, 4) != "CRC=") {
            kept += item;
            kept += ';';
        }
        pos = end + 1;
    }
    return kept;
}

}  // namespace modelhost::xmi
