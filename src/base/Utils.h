// Free routines that several units of the add-in share: folder paths, version texts, a text
// splitter, small XML and variant helpers and the names of EA's editions. None keeps state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Variant.h"
#include "platform/ea/Interfaces.h"
#include "platform/win/Version.h"
#include "platform/xml/XmlDocument.h"

namespace zelvanto {

// The special folder's current path without a trailing separator; empty when it cannot be
// resolved (platform::win::CSIDL_APPDATA is the roaming application-data folder).
std::string GetSpecialFolderPath(int CSIDLFolder);

// The per-user folder TessivarSolutions/EAZelvantoAddin under the roaming application-data
// folder; not created here.
std::string GetRoamingFolderPath();

// `S` with "/" appended unless it already ends with "/"; an empty text gives "/".
std::string IncludeTrailingSlash(std::string_view S);

// Splits at every non-overlapping occurrence of `aSeparator` (exact comparison), keeping empty
// pieces. An empty `aString` or a negative `aMax` gives no pieces; an empty separator gives the
// whole text. `aMax` above 0 stops once that many pieces are complete (the rest is dropped).
std::vector<std::string> SplitString(std::string_view aSeparator, std::string_view aString,
                                     int aMax);

// The file version of a module (null: the add-in's own). False, with four zeros, when the
// module carries no version.
bool GetModuleVersion(platform::win::HMODULE Instance, int& iMajor, int& iMinor, int& iRelease,
                      int& iBuild);

// The host program's file version as "major.minor.release.build"; raises when the host's
// version cannot be read.
std::string GetAppVersionStr();

// The name of EA's edition number: -1 "Lite", 0 "Desktop" ... 5 "Ultimate", else "Unknown".
std::string GetEAEditionName(int EAEdition);
// The name of the edition that the repository reports.
std::string GetEAEdition(platform::ea::IDualRepository* Repository);

// The node's text when a node is given, else `defaultText`.
std::string GetNodeText(const platform::xml::TXmlNode& Node, std::string_view defaultText);

// True for an unassigned, empty or null variant (a null object reference counts as empty) and
// for a string that is empty.
bool IsEmptyOrNull(const platform::com::Variant& Value);

// A query value as the service's account requests and help pages expect it: letters, digits
// and !$'()*-.@_ unchanged, a blank as "+", every other byte of the UTF-8 text as %XX
// (upper-case hexadecimal).
std::string URLEncode(std::string_view Value);

}  // namespace zelvanto
