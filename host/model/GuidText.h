// EA's XML form of a GUID: "EAID_" and the GUID without braces, its "-" written "_".
#pragma once

#include <string>
#include <string_view>

namespace modelhost {

// "{1A2B-...}" -> "EAID_1A2B_..."; letter case is kept.
std::string GuidToXml(std::string_view guid);
// The prefix of XMI ids for packages.
std::string GuidToXmlPackage(std::string_view guid);
// "EAID_1A2B_..." (or "EAPK_...") -> "{1A2B-...}"; any other text is answered unchanged.
std::string XmlToGuid(std::string_view xmlGuid);

}  // namespace modelhost
