/*
 * Converts between braced GUID text and EA's XML ids in both directions, swapping the braces for a
 * prefix and hyphens for underscores.
 */
#include "GuidText.h"

#include <algorithm>

namespace modelhost {

namespace {

std::string WithPrefix(std::string_view prefix, std::string_view guid) {
    // Braces are stripped only when both are present: "{AB-CD}" becomes "AB-CD", while "AB-CD" is
    // used as it is.
    if (guid.size() >= 2 && guid.front() == '{' && guid.back() == '}')
        guid = guid.substr(1, guid.size() - 2);
    std::string xml(prefix);
    xml += guid;
    // Replacing from after the prefix changes only the GUID's hyphens: "AB-CD" gives "EAID_AB_CD".
    std::replace(xml.begin() + static_cast<std::ptrdiff_t>(prefix.size()), xml.end(), '-', '_');
    return xml;
}

}  // namespace

std::string GuidToXml(std::string_view guid) {
    return WithPrefix("EAID_", guid);
}

std::string GuidToXmlPackage(std::string_view guid) {
    return WithPrefix("EAPK_", guid);
}

std::string XmlToGuid(std::string_view xmlGuid) {
    for (std::string_view prefix : {std::string_view("EAID_"), std::string_view("EAPK_")}) {
        // Braces are always added back, even for an id made from an unbraced GUID.
        if (xmlGuid.substr(0, prefix.size()) != prefix) continue;
        std::string guid = "{";
        guid += xmlGuid.substr(prefix.size());
        std::replace(guid.begin(), guid.end(), '_', '-');
        guid += '}';
        return guid;
    }
    return std::string(xmlGuid);
}

}  // namespace modelhost
